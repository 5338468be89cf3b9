# GPU layer: the OpenCL C sources are joined at build time into one stage program per kernel file
# (the file and what it includes) plus the whole text, and embedded in the core library (nothing
# is read from disk at run time). A new kernel file needs no line here; gpu/kernels/program_groups.txt
# joins kernel files into one program.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TESSARAN_KERNEL_FOLDERS gpu/kernels framework/shaders/shared)
set(TESSARAN_KERNEL_ROOT framework/shaders/opencl/TessaranKernel.cl)
set(TESSARAN_KERNEL_GROUPS ${CMAKE_SOURCE_DIR}/gpu/kernels/program_groups.txt)
file(GLOB_RECURSE TESSARAN_KERNEL_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/gpu/kernels/*.cl
  ${CMAKE_SOURCE_DIR}/framework/shaders/*.cl)

set(TESSARAN_KERNEL_CL ${CMAKE_BINARY_DIR}/generated/gpu/TessaranKernel.joined.cl)
set(TESSARAN_KERNEL_CPP ${CMAKE_BINARY_DIR}/generated/gpu/KernelSourceData.cpp)
add_custom_command(
  OUTPUT ${TESSARAN_KERNEL_CPP} ${TESSARAN_KERNEL_CL}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/cmake/gpu_join_kernels.py
          ${CMAKE_SOURCE_DIR} ${TESSARAN_KERNEL_ROOT} ${TESSARAN_KERNEL_CL}
          ${TESSARAN_KERNEL_CPP} ${TESSARAN_KERNEL_GROUPS}
          ${TESSARAN_KERNEL_FOLDERS}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/gpu_join_kernels.py ${TESSARAN_KERNEL_FILES} ${TESSARAN_KERNEL_GROUPS}
  COMMENT "Joining and embedding the OpenCL kernel sources"
  VERBATIM)
target_sources(tessaran_core PRIVATE ${TESSARAN_KERNEL_CPP})
set_source_files_properties(${TESSARAN_KERNEL_CPP} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
