// Root of the whole OpenCL text of the plug-in: this file, the files it includes (each once) and
// then every other *.cl of gpu/kernels and framework/shaders/shared in sorted path order. Frames
// do not build it: each kernel file is a stage program of its own (the file and what it
// includes), built the first time one of its kernels runs. A new kernel file needs no line here:
// it includes what it uses at its own top.
#include "gpu/kernels/lib.cl"
