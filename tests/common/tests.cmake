# Programs the core-library tests start: a stand-in companion program that records how it
# was started, and a program that writes through the plug-in log from a fresh process.
add_executable(common_launch_stub ${dir}/programs/launch_stub.cpp)
add_executable(common_log_writer ${dir}/programs/log_writer.cpp)
target_link_libraries(common_log_writer PRIVATE tessaran_core)
add_dependencies(${target} common_launch_stub common_log_writer)
target_compile_definitions(${target} PRIVATE
  TESSARAN_LAUNCH_STUB="$<TARGET_FILE:common_launch_stub>"
  TESSARAN_LOG_WRITER="$<TARGET_FILE:common_log_writer>")
