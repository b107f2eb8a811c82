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
