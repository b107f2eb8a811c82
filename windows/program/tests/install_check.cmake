# Installs the build into a fresh folder and checks what a desktop needs of it:
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path bin/quarvelin-vembo share/applications/quarvelin-vembo.desktop
             share/icons/hicolor/scalable/apps/quarvelin-vembo.svg)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "${path} is not installed")
  endif()
endforeach()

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
