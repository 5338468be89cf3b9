// The GPU library every kernel file may rely on: types, constants, maths, texture access,
// hashing. Kernel files include this (or the narrower headers) at their top.
#include "gpu/kernels/common.cl"
