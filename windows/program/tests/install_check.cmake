# Installs the build into a fresh folder and checks what a desktop needs of it, then checks
# that an install without Dawn's library is refused:
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DLIBDIR=<lib folder name>
#         -DWEBGPU_LIBRARY=<Dawn's library> -P install_check.cmake
if(NOT EXISTS "${WEBGPU_LIBRARY}")
  message(FATAL_ERROR "Dawn's library ${WEBGPU_LIBRARY} is missing: the install cannot be checked")
endif()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path bin/quarvelin-vembo ${LIBDIR}/quarvelin/libwebgpu_wrapper.so
             share/applications/quarvelin-vembo.desktop share/icons/hicolor/scalable/apps/quarvelin-vembo.svg)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "${path} is not installed")
  endif()
endforeach()

# Dawn's library is the one the build uses, and the program looks for it where it lies.
file(SHA256 "${WEBGPU_LIBRARY}" built)
file(SHA256 "${PREFIX}/${LIBDIR}/quarvelin/libwebgpu_wrapper.so" installed)
if(NOT built STREQUAL installed)
  message(FATAL_ERROR "the installed ${LIBDIR}/quarvelin/libwebgpu_wrapper.so differs from ${WEBGPU_LIBRARY}")
endif()
find_program(READELF readelf)
if(READELF)
  execute_process(COMMAND "${READELF}" -d "${PREFIX}/bin/quarvelin-vembo" OUTPUT_VARIABLE dynamic)
  string(FIND "${dynamic}" "[$ORIGIN/../${LIBDIR}/quarvelin]" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed program does not look in ${LIBDIR}/quarvelin:\n${dynamic}")
  endif()
endif()

file(READ "${PREFIX}/share/applications/quarvelin-vembo.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Quarvelin - Vembo" "Exec=quarvelin-vembo"
             "Icon=quarvelin-vembo")
  string(FIND "${entry}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks the line ${line}")
  endif()
endforeach()

# Each icon is a PNG of its folder's size: width and height stand at byte 16 of the file.
foreach(size 16 24 32 48 64 128 256)
  set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/quarvelin-vembo.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "the ${size} pixel icon is not installed")
  endif()
  file(READ "${icon}" header HEX OFFSET 16 LIMIT 8)
  string(SUBSTRING "${header}" 0 8 width_hex)
  string(SUBSTRING "${header}" 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "the ${size} pixel icon is ${width} x ${height}")
  endif()
endforeach()
message(STATUS "installed files are complete")

# Without Dawn's library the install stops with a message and installs nothing of it.
set(bare "${PREFIX}_without_dawn")
file(REMOVE_RECURSE "${bare}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DCMAKE_INSTALL_PREFIX=${bare}
          -DQUARVELIN_WEBGPU_LIBRARY=${bare}/missing/libwebgpu_wrapper.so -P "${BUILD_DIR}/cmake_install.cmake"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
if(result EQUAL 0)
  message(FATAL_ERROR "an install without Dawn's library passed:\n${output}")
endif()
if(NOT flat MATCHES "Dawn's WebGPU library .*/missing/libwebgpu_wrapper.so is missing")
  message(FATAL_ERROR "an install without Dawn's library fails without saying why:\n${output}")
endif()
if(EXISTS "${bare}/${LIBDIR}/quarvelin")
  message(FATAL_ERROR "an install without Dawn's library made ${LIBDIR}/quarvelin")
endif()
message(STATUS "an install without Dawn's library is refused")
