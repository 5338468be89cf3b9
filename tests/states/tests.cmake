# The preset document is checked with an independent JSON reader (Python's json).
find_program(TESSARAN_STATES_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TESSARAN_STATES_PYTHON3)
  find_program(TESSARAN_STATES_PYTHON3 NAMES python3 REQUIRED)
endif()
target_compile_definitions(${target} PRIVATE TESSARAN_PYTHON3="${TESSARAN_STATES_PYTHON3}")
