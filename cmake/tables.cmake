# Built-in colour tables: a generator of ours bakes the eight 65^3 tables at build time into
# ${CMAKE_BINARY_DIR}/generated/builtin_luts.bin, and the core library carries that file in its
# read-only data (assembler .incbin), so the tables are used in place from the module image.
pkg_check_modules(OPENCOLORIO REQUIRED IMPORTED_TARGET OpenColorIO)

add_executable(tessaran_builtin_lut_generator
  ${CMAKE_SOURCE_DIR}/tools/builtin_luts/BuiltinLutGenerator.cpp)
target_link_libraries(tessaran_builtin_lut_generator PRIVATE PkgConfig::OPENCOLORIO)
tessaran_build_tool(tessaran_builtin_lut_generator)

set(TESSARAN_BUILTIN_LUTS_BIN ${CMAKE_BINARY_DIR}/generated/builtin_luts.bin)
add_custom_command(
  OUTPUT ${TESSARAN_BUILTIN_LUTS_BIN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND tessaran_builtin_lut_generator ${TESSARAN_BUILTIN_LUTS_BIN}
  DEPENDS tessaran_builtin_lut_generator
  COMMENT "Baking the built-in colour tables"
  VERBATIM)

tessaran_embed_blob(tessaran_builtin_lut_blocks ${TESSARAN_BUILTIN_LUTS_BIN})
