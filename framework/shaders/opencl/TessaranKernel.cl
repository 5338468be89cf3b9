// Root of the one OpenCL program of the plug-in. The build joins this file, the files it
// includes (each once) and then every other *.cl of gpu/kernels and framework/shaders/shared in
// sorted path order into one text embedded in the module. A new kernel file needs no line here:
// it includes what it uses at its own top.
#include "gpu/kernels/lib.cl"
