#pragma once
// The OpenCL C source of every kernel, joined at build time and carried inside the module.
//
// Each kernel file (a *.cl file of gpu/kernels or framework/shaders/shared that defines at least
// one kernel) is a stage program of its own: that file with everything it includes. Files listed
// together in gpu/kernels/program_groups.txt are one program instead, named by their group (the
// stages every frame runs: their shared headers are compiled once). A device compiles a stage the
// first time one of its kernels is asked for, so a frame builds only the stages it runs. The whole text (every file once) stays for library-path programs and tests.
//
// A new kernel: put it in a kernel file (a new *.cl file needs no build line; it includes what it
// uses at its top), as `__kernel void name(...)` or through a function-like macro of that file
// whose parameter names the kernel (`#define MAKE(NAME, OP) __kernel void NAME(...)`, used as
// `MAKE(kernel_x, fmax)`). Kernel names are unique across files: the build stops otherwise.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran {

struct ProgramSource {
  std::string name;  // the kernel file, e.g. "framework/shaders/shared/Vignette.cl", or the group
  std::string text;
  std::uint64_t hash = 0;  // FNV-1a of text: the program-cache key
  std::vector<std::string> kernels;  // the kernels the build found defined in the file
};

// The stage program that defines kernel_name, or nullptr when no kernel file defines it.
const ProgramSource* stage_program_for(std::string_view kernel_name);

// Every stage program, in name order.
const std::vector<ProgramSource>& stage_programs();

// Fills text with the whole embedded source and returns its 64-bit FNV-1a hash.
std::uint64_t get_kernel_source(std::string& text);

// The plug-in's kernel library path: always empty, so functions take the embedded source.
std::string get_lib_path();

}  // namespace tessaran
