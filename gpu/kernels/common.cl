// Back-end header first (types, samplers, texture access), then the portable helpers.
#include "gpu/kernels/opencl/opencl.cl"
#include "gpu/kernels/constants.cl"
#include "gpu/kernels/types.cl"
#include "gpu/kernels/type_cast.cl"
#include "gpu/kernels/cmath.cl"
#include "gpu/kernels/hash_utils.cl"
