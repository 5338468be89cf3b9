# False-colour legend: a generator of ours draws the ramp and the scale panel at build time into
# one pack (${CMAKE_BINARY_DIR}/generated/false_color_legends.pack), which the core library
# carries in its read-only data.
add_executable(tessaran_legend_generator
  ${CMAKE_SOURCE_DIR}/tools/legends/LegendGenerator.cpp
  ${CMAKE_SOURCE_DIR}/common/EmbeddedPack.cpp)
target_include_directories(tessaran_legend_generator PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tessaran_legend_generator PRIVATE opencv_core opencv_imgproc opencv_imgcodecs)

set(TESSARAN_LEGEND_PACK ${CMAKE_BINARY_DIR}/generated/false_color_legends.pack)
add_custom_command(
  OUTPUT ${TESSARAN_LEGEND_PACK}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND tessaran_legend_generator ${TESSARAN_LEGEND_PACK}
  DEPENDS tessaran_legend_generator
  COMMENT "Drawing the false-colour legend"
  VERBATIM)

tessaran_embed_blob(tessaran_false_color_legends ${TESSARAN_LEGEND_PACK})
