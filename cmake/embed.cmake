# Embedding build outputs in the core library's read-only data: a file made at build time (a
# baked table, a pack of generated images) is carried by the module image and used in place.
#
# tessaran_embed_blob(<symbol> <file> [<target>]) defines the C symbols <symbol> and <symbol>_end
# around the file's bytes (assembler .incbin, 64-byte aligned) in tessaran_core (or <target>).
# Declare them as
#   extern "C" const unsigned char <symbol>[]; extern "C" const unsigned char <symbol>_end[];
# and add a dependency on whatever makes the file (the file itself is the dependency).
function(tessaran_embed_blob symbol file)
  set(source ${CMAKE_BINARY_DIR}/generated/embed_${symbol}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT [=[
// Generated: @file@ embedded as read-only data.
asm(R"(
  .section .rodata.@symbol@,"a",@progbits
  .balign 64
  .globl @symbol@
  .type @symbol@, @object
@symbol@:
  .incbin "@file@"
  .globl @symbol@_end
@symbol@_end:
  .size @symbol@, @symbol@_end - @symbol@
  .previous
)");
]=] @ONLY)
  # Only assembler data: no use for the target's precompiled header.
  set_source_files_properties(${source} PROPERTIES GENERATED TRUE OBJECT_DEPENDS ${file} SKIP_PRECOMPILE_HEADERS ON)
  set(target tessaran_core)
  if(ARGC GREATER 2)
    set(target ${ARGV2})
  endif()
  target_sources(${target} PRIVATE ${source})
endfunction()

# tessaran_build_tool(<target>): a program run at build time to make embedded data. In a build
# sanitized as a whole it stays unsanitized: it is not part of the module, and a sanitizer
# would only report the image library's own locking (OpenCV's PNG encoder lists GDAL's codecs,
# whose mutex set-up ThreadSanitizer reports as a lock-order inversion) and stop the build.
# There it is also compiled optimised whatever the tree's own level (the sanitized trees check at
# -O1 or -O0): drawing the gate frames takes half as long again when unoptimised.
function(tessaran_build_tool target)
  if(TESSARAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all -O2)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()
