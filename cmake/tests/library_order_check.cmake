# Configures small projects built with quarvelin_library and checks that the library order is
# enforced: a library that links one above it, or one in a folder outside the list, stops the
# configuration with a message naming both; libraries in order configure.
# Usage: cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch folder> -P library_order_check.cmake
if(NOT SOURCE_DIR OR NOT WORK_DIR)
  message(FATAL_ERROR "library_order_check.cmake needs SOURCE_DIR and WORK_DIR")
endif()

# configure(<case> <listed folders> <low's line> <high's line> <expected result> <expected text>)
function(configure case folders low_line high_line expect_success expect_text)
  set(root "${WORK_DIR}/${case}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(order_check LANGUAGES CXX)\n"
    "include(\"${SOURCE_DIR}/cmake/quarvelin.cmake\")\n"
    "set(QUARVELIN_LIBRARY_FOLDERS ${folders})\n"
    "add_subdirectory(low)\n"
    "add_subdirectory(high)\n")
  foreach(folder low high)
    file(WRITE "${root}/${folder}/src/${folder}.cpp" "int ${folder}() { return 0; }\n")
  endforeach()
  file(WRITE "${root}/low/CMakeLists.txt" "${low_line}\n")
  file(WRITE "${root}/high/CMakeLists.txt" "${high_line}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${root}" -B "${root}/build"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
  if(expect_success AND NOT result EQUAL 0)
    message(FATAL_ERROR "${case}: the configuration failed:\n${output}")
  endif()
  if(NOT expect_success AND result EQUAL 0)
    message(FATAL_ERROR "${case}: the configuration passed:\n${output}")
  endif()
  if(expect_text AND NOT flat MATCHES "${expect_text}")
    message(FATAL_ERROR "${case}: the output does not say \"${expect_text}\":\n${output}")
  endif()
  message(STATUS "${case}: as expected")
endfunction()

set(low "quarvelin_library(NAME quarvelin_low SOURCES src/low.cpp)")
set(high "quarvelin_library(NAME quarvelin_high SOURCES src/high.cpp DEPENDS quarvelin_low)")

configure(in_order "low high" "${low}" "${high}" TRUE "")
configure(links_above "low high"
  "quarvelin_library(NAME quarvelin_low SOURCES src/low.cpp DEPENDS quarvelin_high)" "${high}"
  FALSE "quarvelin_low \\(low\\) links quarvelin_high, which is not below it")
configure(links_above_privately "low high"
  "quarvelin_library(NAME quarvelin_low SOURCES src/low.cpp PRIVATE_DEPENDS pelorin)" "${high}"
  FALSE "quarvelin_low \\(low\\) links pelorin, which is not below it")
configure(headers_link_above "low high"
  "quarvelin_library(NAME quarvelin_low HEADERS_ONLY DEPENDS quarvelin_high)" "${high}"
  FALSE "quarvelin_low \\(low\\) links quarvelin_high, which is not below it")
configure(folder_not_listed "low" "${low}" "${high}"
  FALSE "quarvelin_high: its folder high is not in QUARVELIN_LIBRARY_FOLDERS")
