// Test kernels, appended to the embedded library text and built as a program of their own
// (through the library-path form of Function, which finds the text by data symbol).

// Echoes every scalar and vector argument kind as raw 32-bit words.
__kernel void kernel_probe_values(__global uint* out, float f, uint u, ushort us, uchar uc, int i, short s,
                                  char c, int b, float2 f2, float3 f3, float4 f4, int2 i2, int3 i3, int4 i4,
                                  uint2 u2, uint3 u3, uint4 u4) {
  if (get_global_id(0) != 0) return;
  int k = 0;
  out[k++] = as_uint(f);
  out[k++] = u;
  out[k++] = us;
  out[k++] = uc;
  out[k++] = (uint)i;
  out[k++] = (uint)(int)s;
  out[k++] = (uint)(int)c;
  out[k++] = (uint)b;
  out[k++] = as_uint(f2.x); out[k++] = as_uint(f2.y);
  out[k++] = as_uint(f3.x); out[k++] = as_uint(f3.y); out[k++] = as_uint(f3.z);
  out[k++] = as_uint(f4.x); out[k++] = as_uint(f4.y); out[k++] = as_uint(f4.z); out[k++] = as_uint(f4.w);
  out[k++] = (uint)i2.x; out[k++] = (uint)i2.y;
  out[k++] = (uint)i3.x; out[k++] = (uint)i3.y; out[k++] = (uint)i3.z;
  out[k++] = (uint)i4.x; out[k++] = (uint)i4.y; out[k++] = (uint)i4.z; out[k++] = (uint)i4.w;
  out[k++] = u2.x; out[k++] = u2.y;
  out[k++] = u3.x; out[k++] = u3.y; out[k++] = u3.z;
  out[k++] = u4.x; out[k++] = u4.y; out[k++] = u4.z; out[k++] = u4.w;
}

// Echoes the matrix and record arguments, a buffer and a texture, and reports the device's
// sizes and offsets of the records the host mirrors.
__kernel void kernel_probe_records(__global uint* out, float3x3 m3, float16 m4, float4 m2, TSRN_StreamSpace space,
                                   TSRN_GammaParameters gamma, __global const uint* buffer,
                                   __read_only image2d_t texture) {
  if (get_global_id(0) != 0) return;
  int k = 0;
  for (int r = 0; r < 3; ++r) {
    out[k++] = as_uint(m3.v[r].x); out[k++] = as_uint(m3.v[r].y); out[k++] = as_uint(m3.v[r].z);
  }
  float m4a[16];
  vstore16(m4, 0, m4a);
  for (int j = 0; j < 16; ++j) out[k++] = as_uint(m4a[j]);
  out[k++] = as_uint(m2.x); out[k++] = as_uint(m2.y); out[k++] = as_uint(m2.z); out[k++] = as_uint(m2.w);
  out[k++] = (uint)space.type;
  out[k++] = space.expandable;
  out[k++] = space.function.is_identity;
  out[k++] = as_uint(space.function.forward[0]);
  out[k++] = as_uint(space.function.forward[15]);
  out[k++] = as_uint(space.function.inverse[0]);
  out[k++] = as_uint(space.function.gamma.gamma_side_break);
  out[k++] = as_uint(space.function.log.log2_base);
  out[k++] = space.lut.is_identity;
  out[k++] = space.lut.forward.channels;
  out[k++] = space.lut.inverse.enabled;
  out[k++] = as_uint(gamma.base);
  out[k++] = buffer[0];
  out[k++] = buffer[1];
  float4 t = read_image(texture, (int2)(1, 0));
  out[k++] = as_uint(t.x); out[k++] = as_uint(t.w);
  out[k++] = sizeof(float3x3);
  out[k++] = sizeof(TSRN_StreamSpace);
  out[k++] = (uint)((__private char*)&space.function.forward[0] - (__private char*)&space);
  out[k++] = (uint)((__private char*)&space.function.gamma - (__private char*)&space);
  out[k++] = (uint)((__private char*)&space.function.log - (__private char*)&space);
  out[k++] = (uint)((__private char*)&space.lut - (__private char*)&space);
  out[k++] = sizeof(TSRN_GammaParameters);
  out[k++] = sizeof(TSRN_LogParameters);
  out[k++] = sizeof(TSRN_LutParameters);
}

// The colour library function `which` over n float4 values.
__kernel void kernel_probe_color(__global const float4* in, __global float4* out, int which, int n) {
  int i = get_global_id(0);
  if (i >= n) return;
  float4 v = in[i];
  float3 c = v.xyz;
  float3 r = c;
  switch (which) {
    case 0: r = ZVQrgb_2_XYZ(c); break;
    case 1: r = ZVQXYZ_2_rgb(c); break;
    case 2: r = ZVQrgb2lab(c); break;
    case 3: r = ZVQlab2rgb(c); break;
    case 4: r = ZVQLab_2_Lch(c); break;
    case 5: r = ZVQLch_2_Lab(c); break;
    case 6: r = ZVQrgb2hsv(c); break;
    case 7: r = ZVQhsv2rgb(c); break;
    case 8: r = ZVQrgb2yuv(c); break;
    case 9: r = ZVQyuv2rgb(c); break;
    case 10: r = ZVQrgb2yuv_n(c); break;
    case 11: r = ZVQyuv_n2rgb(c); break;
    case 12: r = rec709_linear_to_rec709_gamma22(c); break;
    case 13: r = rec709_gamma22_to_rec709_linear(c); break;
    case 14: r = rec2020_linear_to_rec2020_gamma22(c); break;
    case 15: r = rec2020_gamma22_to_rec2020_linear(c); break;
    case 16: r = ZVQrgb2srgb(c); break;
    case 17: r = ZVQsrgb2rgb(c); break;
    case 18: r = acescg_to_acescct(v).xyz; break;
    case 19: r = acescct_to_acescg(v).xyz; break;
    case 20: r = aces_ap0_to_acescct(v).xyz; break;
    case 21: r = acescct_to_aces_ap0(v).xyz; break;
    case 22: r = rgb_to_xyzw(v).xyz; break;
    case 23: r = (float3)(hash(as_uint(v.x)), float_construct(as_uint(v.y)), linear_log(v.z, 1.0f, 0.0f, TSRN_Forward)); break;
    case 24: r = (float3)(linear_log(v.x, 1.0f, 0.0f, TSRN_Inverse), get_texel_boundary((Texel2d){(int2)(1919, 1079), (int2)(1920, 1080)}), get_texel_boundary((Texel2d){(int2)(1920, 0), (int2)(1920, 1080)})); break;
    case 25: r = mat3x3_mul_vec3(make_float3x3((float3)(1, 2, 3), (float3)(4, 5, 6), (float3)(7, 8, 9)), c); break;
    case 26: r = (float3)(mat2x2_mul_vec2((float4)(1, 2, 3, 4), c.xy), lum(c)); break;
  }
  out[i] = (float4)(r, v.w);
}

// Writes one value over the whole destination (a kernel with only a destination).
__kernel void kernel_probe_fill(__write_only image2d_t destination, float4 value) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  write_image(destination, tex.gid, value);
}

// Sums a source into a buffer, one row per work item (a kernel with only a source).
__kernel void kernel_probe_row_sums(__read_only image2d_t source, __global float* sums) {
  int2 size = get_image_dim(source);
  int x = get_global_id(0), y = get_global_id(1);
  if (x >= size.x || y >= size.y || x != 0) return;
  float s = 0.0f;
  for (int i = 0; i < size.x; ++i) s += read_image(source, (int2)(i, y)).x;
  sums[y] = s;
}

// grain_fast_sincos16, grain_fast_sin16 and grain_fract_small16 of GrainMath.cl on strips of 16
// arguments, one strip per work item: out holds sin, cos, grain_fast_sin16, then the fraction of
// every argument.
__kernel void kernel_probe_grain_sincos(__global const float* in, __global float* out, int n) {
  const int i = (int)get_global_id(0) * 16;
  if (i >= n) return;
  const float16 x = vload16(0, in + i);
  float16 s, c;
  grain_fast_sincos16(x, &s, &c);
  vstore16(s, 0, out + i);
  vstore16(c, 0, out + n + i);
  vstore16(grain_fast_sin16(x), 0, out + 2 * n + i);
  vstore16(grain_fract_small16(x), 0, out + 3 * n + i);
}

// halation_log2 and halation_exp2 of HalationMath.cl on strips of 16 arguments, one strip per
// work item: out holds the log2 of every argument, then its exp2.
__kernel void kernel_probe_halation_math(__global const float* in, __global float* out, int n) {
  const int i = (int)get_global_id(0) * 16;
  if (i >= n) return;
  const float16 x = vload16(0, in + i);
  vstore16(halation_log2(x), 0, out + i);
  vstore16(halation_exp2(x), 0, out + n + i);
}

// halation_log2 with tsrn_pow16 and tsrn_pow16_normal of ColorUtils.cl on strips of 16 arguments:
// out holds the log2 of every argument, then its powers 2.4, 1 / 2.4 and 1 / 3 (the sRGB
// curve's and Lab's), then the same three powers of tsrn_pow16_normal.
__kernel void kernel_probe_color_pow(__global const float* in, __global float* out, int n) {
  const int i = (int)get_global_id(0) * 16;
  if (i >= n) return;
  const float16 x = vload16(0, in + i);
  vstore16(halation_log2(x), 0, out + i);
  vstore16(tsrn_pow16(x, 2.4f), 0, out + n + i);
  vstore16(tsrn_pow16(x, 1.0f / 2.4f), 0, out + 2 * n + i);
  vstore16(tsrn_pow16(x, 1.0f / 3.0f), 0, out + 3 * n + i);
  vstore16(tsrn_pow16_normal(x, 2.4f), 0, out + 4 * n + i);
  vstore16(tsrn_pow16_normal(x, 1.0f / 2.4f), 0, out + 5 * n + i);
  vstore16(tsrn_pow16_normal(x, 1.0f / 3.0f), 0, out + 6 * n + i);
}

// ZVQrgb2hsv16 and ZVQhsv2rgb16 of ColorUtils.cl: each work item i takes sixteen colours as three
// planes at in + 48 i (red, green, blue) and writes, in the same layout, their HSV to out and the
// RGB of the same triples read as HSV to out + n.
__kernel void kernel_probe_hsv16(__global const float* in, __global float* out, int n) {
  const int i = (int)get_global_id(0) * 48;
  if (i + 48 > n) return;
  const float16 a = vload16(0, in + i), b = vload16(0, in + i + 16), c = vload16(0, in + i + 32);
  float16 x, y, z;
  ZVQrgb2hsv16(a, b, c, &x, &y, &z);
  vstore16(x, 0, out + i);
  vstore16(y, 0, out + i + 16);
  vstore16(z, 0, out + i + 32);
  ZVQhsv2rgb16(a, b, c, &x, &y, &z);
  vstore16(x, 0, out + n + i);
  vstore16(y, 0, out + n + i + 16);
  vstore16(z, 0, out + n + i + 32);
}
