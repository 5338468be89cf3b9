# tests_ofx drives the real bundle through the test host, in this process and as a program.
target_link_libraries(${target} PRIVATE tessaran_ofxhost tessaran_ofx)
add_dependencies(${target} tessaran_bundle ofxhost)
target_compile_definitions(${target} PRIVATE
  TESSARAN_BUNDLE_DIR="${TESSARAN_BUNDLE_DIR}"
  TESSARAN_OFXHOST="$<TARGET_FILE:ofxhost>"
  TESSARAN_TEST_BUNDLES_DIR="${CMAKE_BINARY_DIR}/bundles")

# Test modules built from the same plug-in layer with other plug-in lists.
tessaran_add_ofx_bundle(tessaran_test_masked_features TessaranMaskedFeatures ${dir}/modules/MaskedFeaturesMain.cpp)
tessaran_add_ofx_bundle(tessaran_test_throwing_factory TessaranThrowingFactory ${dir}/modules/ThrowingFactoryMain.cpp)
add_dependencies(${target} tessaran_test_masked_features tessaran_test_throwing_factory)
tessaran_add_ofx_bundle(tessaran_test_probe TessaranProbe ${dir}/modules/ProbeEffectMain.cpp)
add_dependencies(${target} tessaran_test_probe)
# Effects on the raw OFX C API that check how the test host treats plug-ins in its modes.
tessaran_add_ofx_bundle(tessaran_test_host_contract TessaranHostContract ${dir}/modules/HostContractMain.cpp)
add_dependencies(${target} tessaran_test_host_contract)
# A string choice defined at describe time and extended on each instance.
tessaran_add_ofx_bundle(tessaran_test_str_choice TessaranStrChoice ${dir}/modules/StrChoiceEffectMain.cpp)
add_dependencies(${target} tessaran_test_str_choice)
# The companion-program launches in this process, with the launcher tests' stand-in program.
add_dependencies(${target} common_launch_stub)
target_compile_definitions(${target} PRIVATE TESSARAN_LAUNCH_STUB="$<TARGET_FILE:common_launch_stub>")
