# Preset lists and the sample frame of the render path.
#
# tessaran_make_presets writes the bundle's preset lists with the State model's own JSON
# writers (so versions and keys always match what the plug-in reads). They are build outputs,
# written straight into the bundle's Contents/Resources/profiles and installed with it.
# tessaran_sample_frame draws the frame that scripts/install.sh renders through the bundle.
add_executable(tessaran_make_presets ${CMAKE_SOURCE_DIR}/resources/presets/MakePresets.cpp)
target_link_libraries(tessaran_make_presets PRIVATE tessaran_core)

# Both editions carry the same lists.
set(TESSARAN_PRESET_FILES)
foreach(bundle ${TESSARAN_BUNDLE_NAME} ${TESSARAN_FULL_BUNDLE_NAME})
  set(dir ${CMAKE_BINARY_DIR}/bundles/${bundle}.ofx.bundle/Contents/Resources/profiles)
  set(files
    ${dir}/grain/index_film.json
    ${dir}/grain/index_cinematic_film.json
    ${dir}/grain/index_photo_film.json
    ${dir}/halation/index_film.json
    ${dir}/bloom/index_film.json
    ${dir}/film_breath/index_film.json
    ${dir}/gate_weave/index_film.json
    ${dir}/damage/index_dirt.json)
  add_custom_command(
    OUTPUT ${files}
    COMMAND tessaran_make_presets ${dir}
    DEPENDS tessaran_make_presets
    COMMENT "Writing the preset lists of ${bundle}")
  list(APPEND TESSARAN_PRESET_FILES ${files})
endforeach()
add_custom_target(tessaran_presets ALL DEPENDS ${TESSARAN_PRESET_FILES})

add_executable(tessaran_sample_frame ${CMAKE_SOURCE_DIR}/resources/sample/SampleFrame.cpp)
target_link_libraries(tessaran_sample_frame PRIVATE ${OpenCV_LIBS})
target_include_directories(tessaran_sample_frame SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})

# The render benchmark drives the bundle through the test host; both targets are defined after
# this file is read, so the links are added once the whole tree is configured.
function(tessaran_render_bench_links)
  if(TARGET render_bench)
    target_link_libraries(render_bench PRIVATE tessaran_ofx tessaran_ofxhost)
    target_compile_definitions(render_bench PRIVATE TESSARAN_BENCH_BUNDLE="${TESSARAN_BUNDLE_DIR}")
    add_dependencies(render_bench tessaran_bundle tessaran_presets)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessaran_render_bench_links)
