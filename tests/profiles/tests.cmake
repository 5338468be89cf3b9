# The profile tests make their fixtures with the system's Python (sqlite3 and python3-msgpack),
# ImageMagick and the exiv2 tool.
find_program(TESSARAN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
target_compile_definitions(${target} PRIVATE TESSARAN_PYTHON="${TESSARAN_SYSTEM_PYTHON}")
