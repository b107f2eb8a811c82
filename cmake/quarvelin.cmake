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
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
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

# quarvelin_library(NAME name SOURCES ... [DEPENDS ...] [PRIVATE_DEPENDS ...])
# A static library of the calling folder. Its own include/ is its only public include
# folder and src/ its private one, so a library sees only the headers of what it links.
function(quarvelin_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(NOT L_NAME OR NOT L_SOURCES)
    message(FATAL_ERROR "quarvelin_library needs NAME and SOURCES")
  endif()
  add_library(${L_NAME} STATIC ${L_SOURCES})
  target_include_directories(${L_NAME}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${L_NAME} PUBLIC ${L_DEPENDS} PRIVATE ${L_PRIVATE_DEPENDS})
  set_target_properties(${L_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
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
