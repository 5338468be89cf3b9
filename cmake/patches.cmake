# Film-damage patch images: a generator of ours draws the 1600 dust, hair and scratch images at
# build time into one pack, ${CMAKE_BINARY_DIR}/generated/damage_patches.pack, and the core
# library carries the pack in its read-only data (framework/assets/DamageTextures.cpp reads it).
add_executable(tessaran_damage_patch_generator
  ${CMAKE_SOURCE_DIR}/tools/damage_patches/DamagePatchGenerator.cpp
  ${CMAKE_SOURCE_DIR}/common/EmbeddedPack.cpp)
target_include_directories(tessaran_damage_patch_generator PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tessaran_damage_patch_generator PRIVATE ${OpenCV_LIBS} Threads::Threads)
# A build tool, not part of the module: a sanitized build would only report the image library's
# own locking (its PNG encoder lists GDAL's codecs, whose mutex set-up a ThreadSanitizer run
# flags as a lock-order inversion within one thread) and fail the build on it.
if(TESSARAN_SANITIZE)
  target_compile_options(tessaran_damage_patch_generator PRIVATE -fno-sanitize=all)
  target_link_options(tessaran_damage_patch_generator PRIVATE -fno-sanitize=all)
endif()

set(TESSARAN_DAMAGE_PATCHES_PACK ${CMAKE_BINARY_DIR}/generated/damage_patches.pack)
add_custom_command(
  OUTPUT ${TESSARAN_DAMAGE_PATCHES_PACK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND tessaran_damage_patch_generator ${TESSARAN_DAMAGE_PATCHES_PACK}
  DEPENDS tessaran_damage_patch_generator
  COMMENT "Drawing the film-damage patch images"
  VERBATIM)

tessaran_embed_blob(tessaran_damage_patches ${TESSARAN_DAMAGE_PATCHES_PACK})
