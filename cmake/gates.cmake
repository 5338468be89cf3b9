# Film-gate and perforation frames: a generator of ours draws all 357 frames at build time into
# one pack (${CMAKE_BINARY_DIR}/generated/gate_images.pack), which the core library carries in
# its read-only data; framework/gates/GateImages.cpp reads the frames from there.
#
# The generator is a plain build tool: it compiles the pack writer itself rather than linking
# the core library (which embeds its output), and it is never instrumented, so a sanitizer
# build does not draw the frames ten times slower either.
add_executable(tessaran_gate_image_generator
  ${CMAKE_SOURCE_DIR}/tools/gate_images/GateImageGenerator.cpp
  ${CMAKE_SOURCE_DIR}/common/EmbeddedPack.cpp)
target_include_directories(tessaran_gate_image_generator PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(tessaran_gate_image_generator SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
find_package(ZLIB REQUIRED)
target_link_libraries(tessaran_gate_image_generator PRIVATE opencv_core ZLIB::ZLIB Threads::Threads)
tessaran_build_tool(tessaran_gate_image_generator)

set(TESSARAN_GATE_IMAGES_PACK ${CMAKE_BINARY_DIR}/generated/gate_images.pack)
add_custom_command(
  OUTPUT ${TESSARAN_GATE_IMAGES_PACK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND tessaran_gate_image_generator ${TESSARAN_GATE_IMAGES_PACK}
  DEPENDS tessaran_gate_image_generator
  COMMENT "Drawing the film-gate and perforation frames"
  VERBATIM)

tessaran_embed_blob(tessaran_gate_images ${TESSARAN_GATE_IMAGES_PACK})
