# Built-in colour tables: a generator of ours bakes the eight 65^3 tables at build time into
# ${CMAKE_BINARY_DIR}/generated/builtin_luts.bin, and the core library carries that file in its
# read-only data (assembler .incbin), so the tables are used in place from the module image.
pkg_check_modules(OPENCOLORIO REQUIRED IMPORTED_TARGET OpenColorIO)

add_executable(tessaran_builtin_lut_generator
  ${CMAKE_SOURCE_DIR}/tools/builtin_luts/BuiltinLutGenerator.cpp)
target_link_libraries(tessaran_builtin_lut_generator PRIVATE PkgConfig::OPENCOLORIO)

set(TESSARAN_BUILTIN_LUTS_BIN ${CMAKE_BINARY_DIR}/generated/builtin_luts.bin)
add_custom_command(
  OUTPUT ${TESSARAN_BUILTIN_LUTS_BIN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND tessaran_builtin_lut_generator ${TESSARAN_BUILTIN_LUTS_BIN}
  DEPENDS tessaran_builtin_lut_generator
  COMMENT "Baking the built-in colour tables"
  VERBATIM)

set(TESSARAN_BUILTIN_LUTS_SOURCE ${CMAKE_BINARY_DIR}/generated/BuiltinLutData.cpp)
file(CONFIGURE OUTPUT ${TESSARAN_BUILTIN_LUTS_SOURCE} CONTENT [=[
// Generated: the eight built-in colour table blocks, embedded as read-only data.
asm(R"(
  .section .rodata.tessaran_builtin_luts,"a",@progbits
  .balign 64
  .globl tessaran_builtin_lut_blocks
  .type tessaran_builtin_lut_blocks, @object
tessaran_builtin_lut_blocks:
  .incbin "@TESSARAN_BUILTIN_LUTS_BIN@"
  .globl tessaran_builtin_lut_blocks_end
tessaran_builtin_lut_blocks_end:
  .size tessaran_builtin_lut_blocks, tessaran_builtin_lut_blocks_end - tessaran_builtin_lut_blocks
  .previous
)");
]=] @ONLY)
set_source_files_properties(${TESSARAN_BUILTIN_LUTS_SOURCE} PROPERTIES
  GENERATED TRUE OBJECT_DEPENDS ${TESSARAN_BUILTIN_LUTS_BIN})
target_sources(tessaran_core PRIVATE ${TESSARAN_BUILTIN_LUTS_SOURCE})
