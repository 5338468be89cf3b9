// sin and cos of 16 lanes for the grain kernels, written so a CPU device runs them in vector
// registers.
//
// The library's sin guards each lane against huge arguments and branches per lane, which keeps
// PoCL from vectorising it: it costs most of the time of the grain noise, whose hashes and
// rotations take several sines per texel. The arguments there stay within a few thousand, so
// the reduction by pi/2 below is Cody-Waite in three parts with fma: the first product is
// exact, the remainder below pi/4 keeps its bits, and the rounding of the last two steps stays
// within half an ulp of the reduced argument. Minimax polynomials on [-pi/4, pi/4] give sin and
// cos within 2 ulp of the exact values, and the quadrant picks and signs them without a branch
// per lane. A strip with any lane outside GRAIN_FAST_SIN_RANGE (a degenerate setting, inf or
// NaN) takes the library's functions for all its lanes, so those inputs still get correct values.
//
// The values are as accurate as the library's but not bit-identical to them; the grain hashes
// amplify last-bit differences, so a grain pattern depends on which sin made it (grain is
// checked statistically, never bitwise).

#include "gpu/kernels/common.cl"

#define GRAIN_FAST_SIN_RANGE 16384.0f
#define GRAIN_ROUND_SHIFT 12582912.0f

// x - floor(x) for |x| < 2^22, as the grain hashes take it of sin(...) * 43758.5453 and its
// multiples: truncation with a correction for negative values, exact in that range, where the
// library's floor spends a dozen instructions on huge values, infinities and NaN.
TSRN_INLINE float16 grain_fract_small16(float16 x)
{
    const float16 t = convert_float16(convert_int16(x));
    return x - select(t, t - 1.0f, t > x);
}

// x = j * pi/2 + r with |r| <= pi/4: sin and cos of x from those of r.
TSRN_INLINE void grain_fast_sincos16_reduced(float16 x, float16* s, float16* c)
{
    // j = rint(x * 2/pi) through the sum with 1.5 * 2^23, whose low bits then hold j (|j| < 2^22
    // here): three instructions where the library's rint takes a dozen.
    const int16 ji = as_int16(x * 0.636619746685028076f + GRAIN_ROUND_SHIFT) - as_int(GRAIN_ROUND_SHIFT);
    const float16 j = convert_float16(ji);
    float16 r = fma(j, (float16)(-1.57079637050628662109375f), x);
    r = fma(j, (float16)(4.371138828673792886547744274139404296875e-8f), r);
    r = fma(j, (float16)(1.7151245100058818728e-15f), r);

    const float16 r2 = r * r;
    float16 ps = fma(r2, (float16)(-1.9515295891e-4f), (float16)(8.3321608736e-3f));
    ps = fma(r2, ps, (float16)(-1.6666654611e-1f));
    const float16 sr = fma(r * r2, ps, r);
    float16 pc = fma(r2, (float16)(2.443315711809948e-5f), (float16)(-1.388731625493765e-3f));
    pc = fma(r2, pc, (float16)(4.166664568298827e-2f));
    const float16 cr = fma(r2 * r2, pc, fma(r2, (float16)(-0.5f), (float16)(1.0f)));

    // Quadrant q = j mod 4: sin x is (sr, cr, -sr, -cr)[q], cos x is (cr, -sr, -cr, sr)[q].
    const uint16 q = as_uint16(ji);
    const int16 odd = as_int16((q & 1u) << 31) >> 31;
    const uint16 sin_sign = (q & 2u) << 30;
    const uint16 cos_sign = ((q + 1u) & 2u) << 30;
    *s = as_float16(as_uint16(select(sr, cr, odd)) ^ sin_sign);
    *c = as_float16(as_uint16(select(cr, sr, odd)) ^ cos_sign);
}

// Whether every lane lies within the range (NaN does not). The bits of |x| compare as unsigned
// integers in the order of the values, NaN above infinity; the lanes are or-ed together by
// halves, since all() of a float16 comparison becomes a chain of sixteen scalar tests here.
TSRN_INLINE int grain_fast_sin_in_range16(float16 x)
{
    const uint16 over = as_uint16(as_uint16(fabs(x)) > (uint16)(as_uint(GRAIN_FAST_SIN_RANGE)));
    const uint8 o8 = over.lo | over.hi;
    const uint4 o4 = o8.lo | o8.hi;
    const uint2 o2 = o4.lo | o4.hi;
    return (o2.x | o2.y) == 0u;
}

TSRN_INLINE float16 grain_fast_sin16(float16 x)
{
    if (!grain_fast_sin_in_range16(x)) return sin(x);
    float16 s, c;
    grain_fast_sincos16_reduced(x, &s, &c);
    return s;
}

TSRN_INLINE void grain_fast_sincos16(float16 x, float16* s, float16* c)
{
    if (!grain_fast_sin_in_range16(x)) {
        *s = sin(x);
        *c = cos(x);
        return;
    }
    grain_fast_sincos16_reduced(x, s, c);
}
