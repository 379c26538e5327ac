# The VGA ROM fonts (8 x 8, 8 x 14, 8 x 16, code page 437) come from the
# console fonts of the distribution's console-data package. A small host tool
# reorders them into code page 437 and writes them as a C++ source, which is
# compiled into vm_platform.
# A cross build (the web edition) compiles the source a native build generated.
set(VELMORA_ROM_FONTS_CPP "" CACHE FILEPATH "The generated ROM font source of a native build, for cross builds")
if(VELMORA_ROM_FONTS_CPP)
  target_sources(vm_platform PRIVATE ${VELMORA_ROM_FONTS_CPP})
  return()
endif()

set(VELMORA_CONSOLEFONTS_DIR "/usr/share/consolefonts" CACHE PATH "Directory of the PSF console fonts (console-data)")

# Each font: the IBM-style code page 865 font (no Unicode table) and, for the
# three characters where 865 differs from 437, the Latin-1 font of the same
# height. The 8 x 16 font has a Unicode table covering all of code page 437.
set(velmora_font_8x8 "${VELMORA_CONSOLEFONTS_DIR}/cp865-8x8.psf.gz" "${VELMORA_CONSOLEFONTS_DIR}/lat1-08.psf.gz")
set(velmora_font_8x14 "${VELMORA_CONSOLEFONTS_DIR}/cp865-8x14.psf.gz" "${VELMORA_CONSOLEFONTS_DIR}/lat1-14.psf.gz")
set(velmora_font_8x16 "${VELMORA_CONSOLEFONTS_DIR}/default8x16.psf.gz")
foreach(font_file IN LISTS velmora_font_8x8 velmora_font_8x14 velmora_font_8x16)
  if(NOT EXISTS "${font_file}")
    message(FATAL_ERROR
      "ROM fonts: ${font_file} is missing. The VGA fonts are built from the console-data "
      "package: install it with 'apt-get install console-data' (or set VELMORA_CONSOLEFONTS_DIR).")
  endif()
endforeach()

find_package(ZLIB REQUIRED)
add_executable(vm_psf_to_cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fontgen/psf_to_cpp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/cp437.cpp)
target_include_directories(vm_psf_to_cpp PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vm_psf_to_cpp PRIVATE ZLIB::ZLIB)

set(velmora_font_cpp "${CMAKE_CURRENT_BINARY_DIR}/rom_fonts_data.cpp")
list(GET velmora_font_8x8 0 font_8x8_cp865)
list(GET velmora_font_8x8 1 font_8x8_latin1)
list(GET velmora_font_8x14 0 font_8x14_cp865)
list(GET velmora_font_8x14 1 font_8x14_latin1)
add_custom_command(
  OUTPUT ${velmora_font_cpp}
  COMMAND vm_psf_to_cpp ${velmora_font_cpp}
    --font kFont8x8 8 "${font_8x8_cp865}@cp865" "${font_8x8_latin1}"
    --font kFont8x14 14 "${font_8x14_cp865}@cp865" "${font_8x14_latin1}"
    --font kFont8x16 16 "${velmora_font_8x16}"
  DEPENDS vm_psf_to_cpp ${velmora_font_8x8} ${velmora_font_8x14} ${velmora_font_8x16}
  COMMENT "Building the VGA ROM fonts from the console fonts"
  VERBATIM)
target_sources(vm_platform PRIVATE ${velmora_font_cpp})
