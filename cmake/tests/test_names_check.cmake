# Fails when a test registered with CTest carries its printed parameter in its name: a
# parameter without a printer is shown as its raw bytes ("40-byte object <01-01 42-E0 ...>"),
# which differ from build to build. A parameterised suite names its cases with a name
# generator instead.
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build folder> -P test_names_check.cmake
execute_process(COMMAND "${CTEST}" -N WORKING_DIRECTORY "${BUILD_DIR}" OUTPUT_VARIABLE listing
                RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "ctest -N failed in ${BUILD_DIR}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*GetParam\\(\\) =[^\n]*" unreadable "${listing}")
if(unreadable)
  list(JOIN unreadable "\n" unreadable)
  message(FATAL_ERROR "Tests named by their printed parameter (give the suite a name generator):\n${unreadable}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+:" tests "${listing}")
list(LENGTH tests count)
message(STATUS "${count} test names, all readable")
