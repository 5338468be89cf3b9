// OpenCL back end of the kernel library.
//
// User functions are overloaded through clang's overloadable attribute (OpenCL C has no
// overloading of its own) and made static so that every helper is inlined into its kernels
// instead of becoming an external symbol of the program.
#define TSRN_INLINE static inline
#define TSRN_OVERLOAD static inline __attribute__((overloadable))

#include "gpu/kernels/opencl/opencl_types.cl"
#include "gpu/kernels/opencl/cmath.cl"
#include "gpu/kernels/opencl/common.cl"
