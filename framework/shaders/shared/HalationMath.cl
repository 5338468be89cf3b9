// log2 and exp2 of 16 lanes for the halation kernels, written so a CPU device runs them in
// vector registers.
//
// The library's log2 and exp2 run lane by lane on PoCL: they cost more than the rest of the
// halation blurs' way into and out of their scale and of the layer pass's powers together. The
// values there are light levels, mask values and their powers, which end in half floats, so
// these keep float accuracy (a few ulp) without the library's care for every corner:
//
// log2: x = m 2^e with m in [sqrt(1/2), sqrt(2)) from the bits (denormals scaled by 2^23
// first); log2 m from a polynomial in m - 1, within 6e-8. 0 gives -inf, +inf gives +inf, a
// negative lane or NaN gives NaN.
//
// exp2: y = n + f with n = rint(y) (the low bits of y + 1.5 * 2^23) and |f| <= 1/2; 2^f from
// the Taylor series of e^(f ln 2) to degree 7 (the first term left out is below 2^-27), times
// 2^n put into the exponent bits. y below -126 (results that are denormal or 0 in float, and
// 0 in half) gives 0, so exp2(-inf) is 0 and a power of 0 stays 0; y of 128 and above gives
// +inf; NaN gives NaN.

#include "gpu/kernels/common.cl"

#define HALATION_ROUND_SHIFT 12582912.0f

// log2 m = u q(u) with u = m - 1 and q of degree 8, fitted to log2(1 + u) / u at the Chebyshev
// nodes of u's range: no division (a vector division costs the CPU device as much as a dozen
// multiply-adds). This part takes the bits of positive normal floats and what to take off their
// exponents; the powers whose special lanes are selected away call it directly.
TSRN_INLINE float16 tsrn_log2_bits16(int16 bits, int16 exponent_offset) {
  float16 m = as_float16((bits & 0x007fffff) | 0x3f800000);
  int16 e = ((bits >> 23) & 0xff) - 127 - exponent_offset;
  const int16 high = m > 1.41421356f;
  m = select(m, m * 0.5f, high);
  e -= high;  // high is -1 in a true lane
  const float16 u = m - 1.0f;
  float16 q = fma(u, (float16)(1.231096853e-1f), (float16)(-2.058618807e-1f));
  q = fma(u, q, (float16)(2.160782254e-1f));
  q = fma(u, q, (float16)(-2.391698814e-1f));
  q = fma(u, q, (float16)(2.879032609e-1f));
  q = fma(u, q, (float16)(-3.606932681e-1f));
  q = fma(u, q, (float16)(4.809107535e-1f));
  q = fma(u, q, (float16)(-7.213474682e-1f));
  q = fma(u, q, (float16)(1.442695004f));
  return fma(u, q, convert_float16(e));
}

TSRN_INLINE float16 halation_log2(float16 x) {
  // Denormals: scaled into the normal range, their exponent corrected inside.
  const int16 tiny = x < 1.17549435e-38f;
  float16 r = tsrn_log2_bits16(as_int16(select(x, x * 8388608.0f, tiny)), tiny & 23);
  r = select(r, (float16)(-INFINITY), x == 0.0f);
  r = select(r, (float16)(INFINITY), x == INFINITY);
  return select(r, (float16)(NAN), isnan(x) || x < 0.0f);
}

TSRN_INLINE float16 halation_exp2(float16 y) {
  const float16 yc = clamp(y, -127.0f, 128.0f);
  // n from the low bits of the sum's float: the programs are built with unsafe math
  // optimisations, under which (yc + shift) - shift may fold to yc.
  const int16 ni = as_int16(yc + HALATION_ROUND_SHIFT) - as_int(HALATION_ROUND_SHIFT);
  const float16 f = yc - convert_float16(ni);
  // e^(f ln 2): the series in f with the powers of ln 2 folded into its coefficients.
  float16 p = fma(f, (float16)(1.52527338e-5f), (float16)(1.54035304e-4f));
  p = fma(f, p, (float16)(1.33335581e-3f));
  p = fma(f, p, (float16)(9.61812911e-3f));
  p = fma(f, p, (float16)(5.55041087e-2f));
  p = fma(f, p, (float16)(2.40226507e-1f));
  p = fma(f, p, (float16)(6.93147181e-1f));
  p = fma(f, p, (float16)(1.0f));
  // 2^n for n in [-126, 127] into the exponent bits; n = 128 as 2 * 2^127.
  const int16 top = ni > 127;
  const float16 scale = as_float16((min(ni, 127) + 127) << 23);
  float16 r = p * scale;
  r = select(r, r * 2.0f, top);
  r = select(r, (float16)(0.0f), y < -126.0f);
  r = select(r, (float16)(INFINITY), y >= 128.0f);
  return select(r, y, isnan(y));
}
