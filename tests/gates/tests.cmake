# The gate suite reads the embedded frames with a PNG reader of its own, built on zlib.
find_package(ZLIB REQUIRED)
target_link_libraries(tests_gates PRIVATE ZLIB::ZLIB)
