# The render suite loads the bundle (and a test module whose instances keep the master switch
# off) through the test host.
target_link_libraries(tests_render PRIVATE tessaran_ofx tessaran_ofxhost)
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
