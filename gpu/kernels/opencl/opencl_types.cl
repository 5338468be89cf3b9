#include "gpu/kernels/opencl/opencl.cl"

// One work item's position and the extent of the image it covers.
typedef struct { int gid; int size; } Texel1d;
typedef struct { int2 gid; int2 size; } Texel2d;
typedef struct { int3 gid; int3 size; } Texel3d;

typedef struct { int width; int height; int depth; } Size;
typedef struct { Size grid; Size block; int threads_in_grid; } ComputeSize;

// Rows of a 3x3 matrix. A float3 occupies 16 bytes in OpenCL C, so the matrix is 48 bytes; the
// host binds its nine floats row by row, each row padded with one float (gpu/GpuTypes.h).
// Nine packed floats aliased over the rows would read m21 from the padding of row 0.
typedef union {
  struct { float3 s0, s1, s2; };
  float3 v[3];
} float3x3;
