#pragma once
// The OpenCL C source of every kernel, joined at build time and carried inside the module.
#include <cstdint>
#include <string>

namespace tessaran {

// Fills text with the embedded program source and returns its 64-bit FNV-1a hash, the
// program-cache key of that source.
std::uint64_t get_kernel_source(std::string& text);

// The plug-in's kernel library path: always empty, so functions take the embedded source.
std::string get_lib_path();

}  // namespace tessaran
