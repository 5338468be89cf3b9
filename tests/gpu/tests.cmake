# The probe program of the GPU tests is found by data symbol in the test program itself.
set_target_properties(tests_gpu PROPERTIES ENABLE_EXPORTS ON)

# In a build that is sanitized as a whole the program is already checked (and the two
# sanitizers cannot be mixed).
if(NOT TESSARAN_SANITIZE)
  # The device pool under ThreadSanitizer: only the pool's own sources, 8 threads borrowing and
  # returning queues. Kept apart from tests_gpu so the rest of the suite runs at full speed.
  add_executable(gpu_pool_tsan
    ${CMAKE_SOURCE_DIR}/tests/gpu/tsan/PoolTsan.cpp
    ${CMAKE_SOURCE_DIR}/gpu/opencl/DeviceCache.cpp)
  target_include_directories(gpu_pool_tsan PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(gpu_pool_tsan PRIVATE CL_TARGET_OPENCL_VERSION=300)
  target_compile_options(gpu_pool_tsan PRIVATE -fsanitize=thread -O1 -g1)
  target_link_options(gpu_pool_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(gpu_pool_tsan PRIVATE OpenCL::OpenCL Threads::Threads)
  add_test(NAME gpu_pool_tsan COMMAND gpu_pool_tsan)
  set_tests_properties(gpu_pool_tsan PROPERTIES
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66 suppressions=${CMAKE_SOURCE_DIR}/tests/gpu/tsan/suppressions.txt"
    TIMEOUT 300)
endif()
