# The render suite loads the bundle, the full edition (for the sections the shipped one lacks)
# and test modules (master switch off, a failing chain) through the test host.
target_link_libraries(tests_render PRIVATE tessaran_ofx tessaran_ofxhost tessaran_profile_fixtures)
tessaran_add_ofx_bundle(tessaran_master_off_bundle TessaranMasterOffTest
  ${CMAKE_CURRENT_SOURCE_DIR}/render/modules/MasterOffMain.cpp)
tessaran_add_ofx_bundle(tessaran_chain_failure_bundle TessaranChainFailureTest
  ${CMAKE_CURRENT_SOURCE_DIR}/render/modules/ChainFailureMain.cpp)
add_dependencies(tests_render tessaran_bundle tessaran_full_bundle tessaran_presets tessaran_master_off_bundle
  tessaran_chain_failure_bundle)
target_compile_definitions(tests_render PRIVATE
  TESSARAN_TEST_BUNDLE="${TESSARAN_BUNDLE_DIR}"
  TESSARAN_FULL_BUNDLE="${TESSARAN_FULL_BUNDLE_DIR}"
  TESSARAN_MASTER_OFF_BUNDLE="${CMAKE_BINARY_DIR}/bundles/TessaranMasterOffTest.ofx.bundle"
  TESSARAN_CHAIN_FAILURE_BUNDLE="${CMAKE_BINARY_DIR}/bundles/TessaranChainFailureTest.ofx.bundle")
# The companion programs: the launcher tests' stand-in program, copied into bundle copies as
# Contents/apps/LutGenerator and Contents/apps/ProfileFetcher; and a test module with the
# fetcher's buttons and a report of the State per frame, with every section and as shipped.
add_dependencies(tests_render common_launch_stub)
target_compile_definitions(tests_render PRIVATE TESSARAN_LAUNCH_STUB="$<TARGET_FILE:common_launch_stub>")
foreach(edition Full Shipped)
  tessaran_add_ofx_bundle(tessaran_companion_probe_${edition} TessaranCompanionProbe${edition}
    ${CMAKE_CURRENT_SOURCE_DIR}/render/modules/CompanionProbeMain.cpp)
  add_dependencies(tests_render tessaran_companion_probe_${edition})
endforeach()
target_compile_definitions(tessaran_companion_probe_Full PRIVATE
  TESSARAN_PROBE_FEATURE_MASK=0xC03FFFFFu TESSARAN_PROBE_IDENTIFIER="org.tessaran.test.CompanionProbeFull")
target_compile_definitions(tessaran_companion_probe_Shipped PRIVATE
  TESSARAN_PROBE_FEATURE_MASK=65797u TESSARAN_PROBE_IDENTIFIER="org.tessaran.test.CompanionProbeShipped")
target_compile_definitions(tests_render PRIVATE
  TESSARAN_COMPANION_PROBE_FULL="${CMAKE_BINARY_DIR}/bundles/TessaranCompanionProbeFull.ofx.bundle"
  TESSARAN_COMPANION_PROBE_SHIPPED="${CMAKE_BINARY_DIR}/bundles/TessaranCompanionProbeShipped.ofx.bundle")

# The full edition for the sections the shipped one lacks, and a test module of that edition
# whose instances write the State of each frame they render; it carries the same preset lists.
tessaran_add_ofx_bundle(tessaran_state_probe_bundle TessaranStateProbeTest
  ${CMAKE_CURRENT_SOURCE_DIR}/render/modules/StateProbeMain.cpp)
add_custom_command(TARGET tessaran_state_probe_bundle POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${TESSARAN_FULL_BUNDLE_DIR}/Contents/Resources
          ${CMAKE_BINARY_DIR}/bundles/TessaranStateProbeTest.ofx.bundle/Contents/Resources)
add_dependencies(tessaran_state_probe_bundle tessaran_presets)
add_dependencies(tests_render tessaran_state_probe_bundle)
target_compile_definitions(tests_render PRIVATE
  TESSARAN_STATE_PROBE_BUNDLE="${CMAKE_BINARY_DIR}/bundles/TessaranStateProbeTest.ofx.bundle")

# The plug-in layer with a feature mask chosen when the module starts (from tests/ofx).
add_dependencies(tests_render tessaran_test_masked_features)
target_compile_definitions(tests_render PRIVATE
  TESSARAN_MASKED_FEATURES_BUNDLE="${CMAKE_BINARY_DIR}/bundles/TessaranMaskedFeatures.ofx.bundle")

# The host program, for checks that need a fresh process (what the plug-in reads once when it
# starts, such as the program cache).
add_dependencies(tests_render ofxhost)
target_compile_definitions(tests_render PRIVATE TESSARAN_OFXHOST="$<TARGET_FILE:ofxhost>")
