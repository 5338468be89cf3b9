# OpenColorIO serves as the reference of the ACES rendering and of the transfer curves.
target_link_libraries(${target} PRIVATE PkgConfig::OPENCOLORIO)
