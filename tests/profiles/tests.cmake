# The profile tests make their fixtures with the system's Python (sqlite3 and python3-msgpack),
# ImageMagick and the exiv2 tool.
find_program(TESSARAN_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
target_compile_definitions(${target} PRIVATE TESSARAN_PYTHON="${TESSARAN_SYSTEM_PYTHON}")

# In a build that is sanitized as a whole the program is already checked (and the two
# sanitizers cannot be mixed).
if(NOT TESSARAN_SANITIZE)
  # Camera and film reads from 8 threads under ThreadSanitizer: only the stores, readers and their
  # helpers, no GPU layer. Kept apart from tests_profiles so the rest of the suite runs at full
  # speed.
  add_executable(profiles_tsan
    ${dir}/tsan/ProfilesTsan.cpp
    ${CMAKE_SOURCE_DIR}/common/Base64.cpp
    ${CMAKE_SOURCE_DIR}/common/Environment.cpp
    ${CMAKE_SOURCE_DIR}/common/Error.cpp
    ${CMAKE_SOURCE_DIR}/common/Log.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/storage/Database.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/storage/Schema.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/LutFile.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/LutPath.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/ProfileRecords.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/XmpPacket.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/camera/CLutXmp.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/camera/ProfileStorage.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/film/MLutXmp.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/film/PrintProfileList.cpp
    ${CMAKE_SOURCE_DIR}/framework/catalogue/film/ProfileStorage.cpp)
  target_include_directories(profiles_tsan PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(profiles_tsan PRIVATE
    TESSARAN_PYTHON="${TESSARAN_SYSTEM_PYTHON}" TESSARAN_TEST_DATA_DIR="${dir}/data")
  target_compile_options(profiles_tsan PRIVATE -fsanitize=thread -O1 -g1)
  set_target_properties(profiles_tsan PROPERTIES UNITY_BUILD ${TESSARAN_UNITY_BUILD})
  target_link_options(profiles_tsan PRIVATE -fsanitize=thread)
  target_link_libraries(profiles_tsan PRIVATE SQLite::SQLite3 nlohmann_json::nlohmann_json PkgConfig::EXIV2 Threads::Threads)
  add_test(NAME profiles_tsan COMMAND profiles_tsan)
  set_tests_properties(profiles_tsan PROPERTIES
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 exitcode=66;TESSARAN_LOGFILE=${TESSARAN_TEST_ROOT}/profiles_tsan/plugin.log;TMPDIR=${TESSARAN_TEST_ROOT}/profiles_tsan/tmp"
    TIMEOUT 300 FIXTURES_REQUIRED test_root)
  file(MAKE_DIRECTORY ${TESSARAN_TEST_ROOT}/profiles_tsan/tmp)
endif()

# The profile fetcher's effect on the caches, run in this process with the launcher tests'
# stand-in program as the fetcher.
target_link_libraries(${target} PRIVATE tessaran_ofx)
add_dependencies(${target} common_launch_stub)
target_compile_definitions(${target} PRIVATE TESSARAN_LAUNCH_STUB="$<TARGET_FILE:common_launch_stub>")
