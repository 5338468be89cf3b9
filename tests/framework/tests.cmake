# The profile stages read LUT files made with the profile fixtures and are compared with
# OpenColorIO's ocioconvert.
find_program(TESSARAN_OCIOCONVERT ocioconvert REQUIRED)
target_link_libraries(${target} PRIVATE tessaran_profile_fixtures)
target_compile_definitions(${target} PRIVATE TESSARAN_OCIOCONVERT="${TESSARAN_OCIOCONVERT}")
