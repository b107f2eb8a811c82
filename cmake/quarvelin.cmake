# Helpers shared by the project's CMake files.

# Tests, benchmarks and fuzzers find their fixtures through these two folders.
function(quarvelin_folder_definitions target)
  target_compile_definitions(${target} PRIVATE
    QUARVELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUARVELIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# quarvelin_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest executable whose tests are registered with CTest one by one.
function(quarvelin_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT QUARVELIN_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} quarvelin_testing
                        GTest::gtest GTest::gmock GTest::gtest_main)
  quarvelin_folder_definitions(${T_NAME})
  if(QUARVELIN_SANITIZE)
    target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/support/testing/src/leak_check_before_exit.cpp)
  endif()
  # A parameterised test is named by its suite's name generator alone: the printed parameter
  # would add its raw bytes, which differ from build to build.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${T_LABELS}")
endfunction()

# quarvelin_benchmark(NAME name SOURCES ... LIBS ...)
function(quarvelin_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QUARVELIN_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  quarvelin_folder_definitions(${B_NAME})
endfunction()

# quarvelin_fuzzer(NAME name SOURCES ... LIBS ...): a libFuzzer target, built only with
# QUARVELIN_FUZZ under clang.
function(quarvelin_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT QUARVELIN_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  quarvelin_folder_definitions(${F_NAME})
endfunction()

# quarvelin_library(NAME name SOURCES ... | HEADERS_ONLY [DEPENDS ...] [PRIVATE_DEPENDS ...])
# A static library of the calling folder (with HEADERS_ONLY, one of headers alone). Its own
# include/ is its only public include folder and src/ its private one, so a library sees only
# the headers of what it links.
#
# Dependencies point down: the calling folder must be one of QUARVELIN_LIBRARY_FOLDERS (the
# project's list, bottom up), and each of our libraries it links (quarvelin_* and pelorin)
# must have been made before it, that is in a folder below it or earlier in its own folder.
function(quarvelin_library)
  cmake_parse_arguments(L "HEADERS_ONLY" "NAME" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(NOT L_NAME OR (NOT L_SOURCES AND NOT L_HEADERS_ONLY) OR (L_SOURCES AND L_HEADERS_ONLY))
    message(FATAL_ERROR "quarvelin_library needs NAME and either SOURCES or HEADERS_ONLY")
  endif()
  quarvelin_check_library_order(${L_NAME} ${L_DEPENDS} ${L_PRIVATE_DEPENDS})
  if(L_HEADERS_ONLY)
    if(L_PRIVATE_DEPENDS)
      message(FATAL_ERROR "${L_NAME}: a library of headers alone has no private dependencies")
    endif()
    add_library(${L_NAME} INTERFACE)
    target_include_directories(${L_NAME} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${L_NAME} INTERFACE ${L_DEPENDS})
  else()
    add_library(${L_NAME} STATIC ${L_SOURCES})
    target_include_directories(${L_NAME}
      PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${L_NAME} PUBLIC ${L_DEPENDS} PRIVATE ${L_PRIVATE_DEPENDS})
    set_target_properties(${L_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUARVELIN_LIBRARIES ${L_NAME})
  set_property(GLOBAL PROPERTY QUARVELIN_LIBRARY_FOLDER_OF_${L_NAME} "${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# quarvelin_check_library_order(name dependency...): stops the configuration when the calling
# folder is not in QUARVELIN_LIBRARY_FOLDERS or when `name` would link one of our libraries
# that is not below it.
function(quarvelin_check_library_order name)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT folder IN_LIST QUARVELIN_LIBRARY_FOLDERS)
    message(FATAL_ERROR "${name}: its folder ${folder} is not in QUARVELIN_LIBRARY_FOLDERS; "
                        "add it there at its place from the bottom up")
  endif()
  get_property(made GLOBAL PROPERTY QUARVELIN_LIBRARIES)
  foreach(dependency IN LISTS ARGN)
    if(NOT dependency MATCHES "^(quarvelin_.*|pelorin)$")
      continue()
    endif()
    if(NOT dependency IN_LIST made)
      message(FATAL_ERROR "${name} (${folder}) links ${dependency}, which is not below it: "
                          "a library may link only libraries of the folders before its own in "
                          "QUARVELIN_LIBRARY_FOLDERS, or ones made earlier in its own folder")
    endif()
  endforeach()
endfunction()

# quarvelin_embed(OUTPUT_VAR var NAMESPACE ns FUNCTION name [HEADER header] SOURCES file...)
# Generates a C++ source that defines `std::string_view ns::name()` returning the bytes of
# the files one after the other, regenerated whenever one of them changes; appends its path
# to var.
function(quarvelin_embed)
  cmake_parse_arguments(E "" "OUTPUT_VAR;NAMESPACE;FUNCTION;HEADER" "SOURCES" ${ARGN})
  set(sources)
  foreach(source IN LISTS E_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE)
    list(APPEND sources "${source}")
  endforeach()
  # A list cannot pass through the command line as one argument: "|" stands for ";".
  string(JOIN "|" inputs ${sources})
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${E_FUNCTION}.cpp")
  set(script "${PROJECT_SOURCE_DIR}/cmake/embed.cmake")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUTS=${inputs} -DOUTPUT=${output} -DNAMESPACE=${E_NAMESPACE}
            -DFUNCTION=${E_FUNCTION} -DHEADER=${E_HEADER} -P "${script}"
    DEPENDS ${sources} "${script}"
    COMMENT "Embedding ${E_FUNCTION}"
    VERBATIM)
  set(${E_OUTPUT_VAR} ${${E_OUTPUT_VAR}} "${output}" PARENT_SCOPE)
endfunction()
