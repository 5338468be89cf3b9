# How the core library is compiled, for cold builds on few cores (CI builds three trees from
# nothing on two).
#
# Armadillo is behind the host code's small float vectors (common/Math.h) and the command
# encoder's matrix arguments, so most sources of the core library and of the OFX layer include
# it, and parsing it is about 6 s of every such source: over 40 % of a cold build. Each build
# tree parses it once, into a precompiled header that the core library makes and the OFX layer
# and the modules reuse. They share the core's compile flags, which GCC requires of a
# precompiled header; -Winvalid-pch reports a source for which it was not taken.
target_precompile_headers(tessaran_core PRIVATE <armadillo>)
target_compile_options(tessaran_core PUBLIC -Winvalid-pch)

# With TESSARAN_UNITY_BUILD the sources of the core library, of the OFX layer (ofx/) and of each
# test suite (tests/) are compiled eight to a unit, so the headers they share are parsed once per
# unit (scripts/test.sh and scripts/sanitize.sh build their trees so): in a suite, gtest, JSON and
# Armadillo were most of every source's compile. Names at file scope (anonymous namespaces
# included) must then differ between the sources of one target; a helper two suites' files both
# need belongs in their support/.
option(TESSARAN_UNITY_BUILD "Compile the core library's sources in batches (unity build)" OFF)
set_target_properties(tessaran_core PROPERTIES UNITY_BUILD ${TESSARAN_UNITY_BUILD})
# GCC takes a batched source for a header, and warns of each of its classes with a member of a
# type from the source's own anonymous namespace, which in a source of its own is no fault.
if(TESSARAN_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tessaran_core PRIVATE -Wno-subobject-linkage)
endif()
