// Grain functions shared by the film-grain and scan-grain kernels.
//
// Two forms of the noise exist: the scalar functions below, one texel per call, and the
// strip forms further down (suffix 16) that work on 16 horizontally adjacent texels at once
// in float16 arithmetic. PoCL does not vectorise across work-items that call image functions
// and a branchy scalar sin, so the film-grain generator, which runs over a canvas of ~17M
// texels per frame, uses the strip forms; they compute the same formulas.

#include "gpu/kernels/common.cl"
#include "framework/shaders/shared/GrainMath.cl"
#include "framework/shaders/shared/HalationMath.cl"

// x - floor(x); the built-in fract clamps just below 1, the grain maths never relied on that.
TSRN_INLINE float grain_fract(float x) { return x - floor(x); }

TSRN_INLINE float3 blendOverlay(float3 base, float3 blend)
{
    const float3 low = 2.0f * base * blend;
    const float3 high = 1.0f - 2.0f * (1.0f - base) * (1.0f - blend);
    return clamp(select(high, low, base <= 0.5f), 0.0f, 1.0f);
}

TSRN_INLINE float get_split_opacity(float luma, float mu, float p)
{
    const float d = (luma - mu) / p;
    return exp(-0.5f * d * d);
}

TSRN_INLINE float get_split_compression(float luma, float mu, float p) { return get_split_opacity(luma, mu, p); }

TSRN_INLINE float get_grain_opacity(float luma, float mu) { return get_split_opacity(luma, mu, 0.2f); }

TSRN_INLINE float4 grad4(float j, float4 ip)
{
    float4 p;
    p.x = floor(grain_fract(j * ip.x) * 7.0f) * ip.z - 1.0f;
    p.y = floor(grain_fract(j * ip.y) * 7.0f) * ip.z - 1.0f;
    p.z = floor(grain_fract(j * ip.z) * 7.0f) * ip.z - 1.0f;
    p.w = 1.5f - (fabs(p.x) + fabs(p.y) + fabs(p.z));
    return p;
}

TSRN_INLINE float4 snoise(float t, float4 v)
{
    const float r = random(v);
    const float4 m = r + (t - r) * (t * v);
    const float q = random(m);
    return grad4(0.5f, (float4)(q));
}

TSRN_INLINE float4 rnm(float2 tc, float timer)
{
    // dot((tc + timer), (12.9898, 78.233)) written out in the order the strip form uses, so both
    // forms round alike on one device.
    const float n = sin((tc.x + timer) * 12.9898f + (tc.y + timer) * 78.233f) * 43758.5453f;
    return (float4)(2.0f * grain_fract(n) - 1.0f,
                    2.0f * grain_fract(1.2154f * n) - 1.0f,
                    2.0f * grain_fract(1.3453f * n) - 1.0f,
                    2.0f * grain_fract(1.3647f * n) - 1.0f);
}

TSRN_INLINE float fade(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }

TSRN_INLINE float pnoise3D(float3 p, float timer, float unit)
{
    const float3 fl = floor(p);
    const float3 i = unit * fl + 0.5f * unit;
    const float3 f = p - fl;

    const float k00 = rnm((float2)(i.x, i.y), timer).w;
    const float k01 = rnm((float2)(i.x, i.y + unit), timer).w;
    const float k10 = rnm((float2)(i.x + unit, i.y), timer).w;
    const float k11 = rnm((float2)(i.x + unit, i.y + unit), timer).w;

    const float fx = fade(f.x), fy = fade(f.y), fz = fade(f.z);
    float n[4];
    n[0] = dot(rnm((float2)(k00, i.z), timer).xyz * 4.0f - 1.0f, f);
    n[1] = dot(rnm((float2)(k10, i.z), timer).xyz * 4.0f - 1.0f, f - (float3)(1.0f, 0.0f, 0.0f));
    n[2] = dot(rnm((float2)(k01, i.z), timer).xyz * 4.0f - 1.0f, f - (float3)(0.0f, 1.0f, 0.0f));
    n[3] = dot(rnm((float2)(k11, i.z), timer).xyz * 4.0f - 1.0f, f - (float3)(1.0f, 1.0f, 0.0f));
    const float z0 = mix(mix(n[0], n[1], fx), mix(n[2], n[3], fx), fy);
    // Every caller asks for an integer layer: its z fraction and fade are exactly 0 and the
    // upper layer would be weighted by 0, so it is computed only for a fractional z.
    if (fz == 0.0f) return z0;
    const float z = i.z + unit;
    n[0] = dot(rnm((float2)(k00, z), timer).xyz * 4.0f - 1.0f, f - (float3)(0.0f, 0.0f, 1.0f));
    n[1] = dot(rnm((float2)(k10, z), timer).xyz * 4.0f - 1.0f, f - (float3)(1.0f, 0.0f, 1.0f));
    n[2] = dot(rnm((float2)(k01, z), timer).xyz * 4.0f - 1.0f, f - (float3)(0.0f, 1.0f, 1.0f));
    n[3] = dot(rnm((float2)(k11, z), timer).xyz * 4.0f - 1.0f, f - (float3)(1.0f, 1.0f, 1.0f));
    const float z1 = mix(mix(n[0], n[1], fx), mix(n[2], n[3], fx), fy);
    return mix(z0, z1, fz);
}

TSRN_INLINE float2 coord_rot(float2 tc, float angle, float width, float height)
{
    const float aspect = width / height;
    const float x = (2.0f * tc.x - 1.0f) * aspect;
    const float y = 2.0f * tc.y - 1.0f;
    const float c = cos(angle), s = sin(angle);
    const float xr = x * c - y * s;
    const float yr = y * c + x * s;
    return (float2)(xr / aspect * 0.5f + 0.5f, yr * 0.5f + 0.5f);
}

// ---- Strip forms: 16 texels of one row per work-item -------------------------------------

#define GRAIN_STRIP 16

// For the strip functions a kernel calls several times with many float16 values: PoCL kept them
// out of line, passing the lanes through memory (a few per cent of the generator).
#define GRAIN_STRIP_INLINE static inline __attribute__((always_inline))

TSRN_INLINE float16 grain_fract16(float16 x) { return x - floor(x); }

TSRN_INLINE uint16 grain_hash16(uint16 x)
{
    x += x << 10;
    x ^= x >> 6;
    x += x << 3;
    x ^= x >> 11;
    x += x << 15;
    return x;
}

TSRN_INLINE float16 grain_float_construct16(uint16 m)
{
    return as_float16((m & (uint16)(0x007FFFFFu)) | (uint16)(0x3F800000u)) - 1.0f;
}

// random() of the four-component values (x, y, z, w), per lane.
TSRN_INLINE float16 grain_random16(float16 x, float16 y, float16 z, float16 w)
{
    const uint16 h = as_uint16(x) ^ grain_hash16(as_uint16(y)) ^ grain_hash16(as_uint16(z)) ^ grain_hash16(as_uint16(w));
    return grain_float_construct16(grain_hash16(h));
}

// x of snoise(t, (vx, vy, vz, vw)); its y and z are the same value.
TSRN_INLINE float16 grain_snoise16_x(float t, float16 vx, float16 vy, float16 vz, float16 vw)
{
    const float16 r = grain_random16(vx, vy, vz, vw);
    const float16 d = t - r;
    const float16 q = grain_random16(r + d * (t * vx), r + d * (t * vy), r + d * (t * vz), r + d * (t * vw));
    return floor(grain_fract16(0.5f * q) * 7.0f) * q - 1.0f;
}

// The timer is per lane: the scan grain's varies with the pixel, the film grain's is one value.
TSRN_INLINE float16 grain_rnm_arg16(float16 tx, float16 ty, float16 timer)
{
    return grain_fast_sin16((tx + timer) * 12.9898f + (ty + timer) * 78.233f) * 43758.5453f;
}

TSRN_INLINE float16 grain_fade16(float16 t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }

// One lattice cell of pnoise3D for a strip: its position in the cell and its four corner
// keys at one timer. Noises of the same point and timer share it.
typedef struct {
    float16 fx, fy;          // position inside the cell
    float16 ix, iy;          // lattice coordinates of the cell's lower corner
    float16 k00, k01, k10, k11;
} GrainCell16;

GRAIN_STRIP_INLINE GrainCell16 grain_cell16(float16 px, float16 py, float16 timer, float unit)
{
    GrainCell16 cell;
    const float16 flx = floor(px), fly = floor(py);
    cell.fx = px - flx;
    cell.fy = py - fly;
    cell.ix = unit * flx + 0.5f * unit;
    cell.iy = unit * fly + 0.5f * unit;
    cell.k00 = 2.0f * grain_fract_small16(1.3647f * grain_rnm_arg16(cell.ix, cell.iy, timer)) - 1.0f;
    cell.k01 = 2.0f * grain_fract_small16(1.3647f * grain_rnm_arg16(cell.ix, cell.iy + unit, timer)) - 1.0f;
    cell.k10 = 2.0f * grain_fract_small16(1.3647f * grain_rnm_arg16(cell.ix + unit, cell.iy, timer)) - 1.0f;
    cell.k11 = 2.0f * grain_fract_small16(1.3647f * grain_rnm_arg16(cell.ix + unit, cell.iy + unit, timer)) - 1.0f;
    return cell;
}

// Gradient noise of one corner: dot(rnm((key, z), timer).xyz * 4 - 1, (dx, dy, 0)).
TSRN_INLINE float16 grain_corner16(float16 key, float z, float16 timer, float16 dx, float16 dy)
{
    const float16 n = grain_rnm_arg16(key, (float16)(z), timer);
    const float16 gx = (2.0f * grain_fract_small16(n) - 1.0f) * 4.0f - 1.0f;
    const float16 gy = (2.0f * grain_fract_small16(1.2154f * n) - 1.0f) * 4.0f - 1.0f;
    return gx * dx + gy * dy;
}

// pnoise3D((p, layer), timer, unit) for an integer layer. The z fraction of an integer layer
// is exactly 0, so its fade is 0 and the upper z layer of the cell contributes nothing.
GRAIN_STRIP_INLINE float16 grain_layer16(const GrainCell16* cell, float layer, float16 timer, float unit)
{
    const float z = unit * layer + 0.5f * unit;
    const float16 fx1 = cell->fx - 1.0f, fy1 = cell->fy - 1.0f;
    const float16 n00 = grain_corner16(cell->k00, z, timer, cell->fx, cell->fy);
    const float16 n10 = grain_corner16(cell->k10, z, timer, fx1, cell->fy);
    const float16 n01 = grain_corner16(cell->k01, z, timer, cell->fx, fy1);
    const float16 n11 = grain_corner16(cell->k11, z, timer, fx1, fy1);
    const float16 ux = grain_fade16(cell->fx), uy = grain_fade16(cell->fy);
    return mix(mix(n00, n10, ux), mix(n01, n11, ux), uy);
}

// ---- The film grain's lattice noise, hashed on integers ---------------------------------------
//
// The film grain's texels are the lattice noise above (gradients at the corners of a cell, faded
// in between, the luminance's upper layer at half the timer) with a corner's gradients hashed from
// its integer cell coordinates and a seed of the frame's timer, where pnoise3D takes two sines of
// its float coordinates: the same gradient distribution (uniform in [-5, 3) on each axis, in 256
// steps) for a third of the arithmetic, so every canvas texel a frame's grain is made of can be
// generated. One hash of a corner gives the gradients of two layers, and the fade weights and
// offsets of a cell serve every layer. A corner two cells share has one gradient in both.

// A 32-bit integer finaliser with low bias (each output bit depends on every input bit).
TSRN_INLINE uint16 grain_mix16(uint16 h)
{
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// The same of one value (the seeds of a frame).
TSRN_INLINE uint grain_mix(uint h) { return grain_mix16((uint16)(h)).s0; }

// Steps of the hash input between neighbouring cells along x and y.
#define GRAIN_CELL_STEP_X 0x8da6b343u
#define GRAIN_CELL_STEP_Y 0xd8163841u
// A gradient component is -5 + 8 (b + 1/2) / 256 for a byte b of the hash: the middle of one
// of 256 equal steps of [-5, 3).
#define GRAIN_GRADIENT_STEP (8.0f / 256.0f)
#define GRAIN_GRADIENT_LOW (-5.0f + 0.5f * GRAIN_GRADIENT_STEP)

// The seed of a pair of noise layers of a frame: its timer and pair number hashed.
TSRN_INLINE uint grain_layer_seed(float timer, uint pair)
{
    return grain_mix(as_uint(timer) ^ grain_mix(pair * 0x9e3779b9u + 0x632be5abu));
}

// A lattice cell of the noise for a strip. A layer's noise is the sum over the four corners of
// the gradient dotted with the offset from the corner, weighed by the corner's fades: with the
// gradient components -5 + step b, that is the sum of b times the corner's weighed offsets
// (w dx step, w dy step) plus a part that holds for every layer (-5 w (dx + dy), summed).
typedef struct {
    uint16 key;  // the hash input of the lower corner
    float16 x00, y00, x10, y10, x01, y01, x11, y11;
    float16 base;
} GrainLatticeCell16;

GRAIN_STRIP_INLINE GrainLatticeCell16 grain_lattice_cell16(float16 px, float16 py)
{
    GrainLatticeCell16 cell;
    const float16 flx = floor(px), fly = floor(py);
    const float16 fx = px - flx, fy = py - fly;
    const float16 ux = grain_fade16(fx), uy = grain_fade16(fy);
    const float16 w00 = (1.0f - ux) * (1.0f - uy), w10 = ux * (1.0f - uy), w01 = (1.0f - ux) * uy, w11 = ux * uy;
    const float16 fx1 = fx - 1.0f, fy1 = fy - 1.0f;
    cell.x00 = w00 * fx * GRAIN_GRADIENT_STEP;
    cell.y00 = w00 * fy * GRAIN_GRADIENT_STEP;
    cell.x10 = w10 * fx1 * GRAIN_GRADIENT_STEP;
    cell.y10 = w10 * fy * GRAIN_GRADIENT_STEP;
    cell.x01 = w01 * fx * GRAIN_GRADIENT_STEP;
    cell.y01 = w01 * fy1 * GRAIN_GRADIENT_STEP;
    cell.x11 = w11 * fx1 * GRAIN_GRADIENT_STEP;
    cell.y11 = w11 * fy1 * GRAIN_GRADIENT_STEP;
    cell.base = GRAIN_GRADIENT_LOW * (w00 * (fx + fy) + w10 * (fx1 + fy) + w01 * (fx + fy1) + w11 * (fx1 + fy1));
    cell.key = as_uint16(convert_int16(flx)) * GRAIN_CELL_STEP_X + as_uint16(convert_int16(fly)) * GRAIN_CELL_STEP_Y;
    return cell;
}

// One corner's share of two layers' noises from one hash: bytes 0 and 1 the first layer's
// gradient, bytes 2 and 3 the second's.
TSRN_INLINE void grain_lattice_corner16(uint16 key, float16 wx, float16 wy, float16* a, float16* b)
{
    const uint16 h = grain_mix16(key);
    *a += convert_float16(h & 0xFFu) * wx + convert_float16((h >> 8) & 0xFFu) * wy;
    *b += convert_float16((h >> 16) & 0xFFu) * wx + convert_float16(h >> 24) * wy;
}

// The noises of a pair of layers (seed) in a cell.
GRAIN_STRIP_INLINE void grain_lattice_noise16(const GrainLatticeCell16* cell, uint seed, float16* a, float16* b)
{
    const uint16 k = cell->key + seed;
    *a = *b = cell->base;
    grain_lattice_corner16(k, cell->x00, cell->y00, a, b);
    grain_lattice_corner16(k + GRAIN_CELL_STEP_X, cell->x10, cell->y10, a, b);
    grain_lattice_corner16(k + GRAIN_CELL_STEP_Y, cell->x01, cell->y01, a, b);
    grain_lattice_corner16(k + (GRAIN_CELL_STEP_X + GRAIN_CELL_STEP_Y), cell->x11, cell->y11, a, b);
}

// coord_rot for a strip; cos/sin of a per-lane angle.
TSRN_INLINE void grain_coord_rot16(float16 tx, float16 ty, float16 angle, float aspect, float16* ox, float16* oy)
{
    const float16 x = (2.0f * tx - 1.0f) * aspect;
    const float16 y = 2.0f * ty - 1.0f;
    float16 s, c;
    grain_fast_sincos16(angle, &s, &c);
    *ox = (x * c - y * s) / aspect * 0.5f + 0.5f;
    *oy = (y * c + x * s) * 0.5f + 0.5f;
}

// Quotients whose bits seed a hash must not depend on how the compiler divides. Under
// -cl-unsafe-math-optimizations a vector division may become a reciprocal estimate; one
// Newton step on the residual (exact with fma) brings the estimate back to the correctly
// rounded quotient for the ranges used here (texel index over a size below 2^24).
TSRN_INLINE float grain_div(float a, float b)
{
    const float q = a / b;
    const float r = fma(-q, b, a);
    return fma(r, 1.0f / b, q);
}

TSRN_INLINE float16 grain_div16(float16 a, float b)
{
    const float16 q = a / b;
    const float16 r = fma(-q, (float16)(b), a);
    return fma(r, (float16)(1.0f / b), q);
}

// The film grain's canvas: a device buffer of floats, each canvas row held as its red, then its
// green, then its blue texels, each channel row "pitch" floats long (a multiple of GRAIN_STRIP,
// so a strip's store never crosses into the next row). The generator stores a strip's channel
// with one vector store and the resampler loads texels directly: an image would cost an
// out-of-line call per access on a CPU device, and half floats a conversion per texel that
// PoCL makes in scalar code (a quarter of the 2160p resampler).
//
// Where channel row (y, channel) of the canvas starts.
TSRN_INLINE size_t grain_canvas_row(int pitch, int y, int channel)
{
    return ((size_t)y * 3 + (size_t)channel) * (size_t)pitch;
}

// Stores the 16 texels from x0 (a multiple of GRAIN_STRIP) of row y, + 0.5 as the grain is
// stored. Lanes beyond the width land in the row's padding, which nothing reads.
GRAIN_STRIP_INLINE void grain_canvas_write16(__global float* canvas, int pitch, int x0, int y, float16 r, float16 g,
                                             float16 b)
{
    vstore16(r + 0.5f, 0, canvas + grain_canvas_row(pitch, y, 0) + x0);
    vstore16(g + 0.5f, 0, canvas + grain_canvas_row(pitch, y, 1) + x0);
    vstore16(b + 0.5f, 0, canvas + grain_canvas_row(pitch, y, 2) + x0);
}

// The grain laid over a colour with weights per tonal range: shadows pull towards rgb^0.8,
// highlights towards rgb - 0.2, each overlaid with the grain. The power is taken of
// max(rgb, 0): a negative channel (an out-of-gamut source) would otherwise give NaN.
TSRN_INLINE float3 grain_tonal_overlay(float3 rgb, float3 grain, float amount, float shadows, float midtones,
                                       float highlights, float highlight_gain)
{
    const float luma = dot(rgb, kZVQ_Y_YUV_factor);
    const float ws = get_grain_opacity(luma, 0.0f);
    const float wm = get_grain_opacity(luma, 0.5f);
    const float wh = get_grain_opacity(luma, 1.0f) * highlight_gain;
    rgb = mix(rgb, blendOverlay(pow(max(rgb, 0.0f), 0.8f), grain), shadows * amount * ws * 2.0f);
    rgb = mix(rgb, blendOverlay(rgb, grain), midtones * amount * wm);
    rgb = mix(rgb, blendOverlay(rgb - 0.2f, grain), highlights * amount * wh * 2.0f);
    return rgb;
}

// Strip forms of the tonal overlay: channels as separate float16 planes.
TSRN_INLINE float16 grain_blend_overlay16(float16 base, float16 blend)
{
    const float16 low = 2.0f * base * blend;
    const float16 high = 1.0f - 2.0f * (1.0f - base) * (1.0f - blend);
    return clamp(select(high, low, base <= 0.5f), 0.0f, 1.0f);
}

// exp(-d^2 / 2) as exp2 of the vector form (HalationMath.cl): the library's exp runs lane by lane.
TSRN_INLINE float16 grain_opacity16(float16 luma, float mu)
{
    const float16 d = (luma - mu) / 0.2f;
    return halation_exp2((-0.5f * 1.44269504f) * d * d);
}

// grain_tonal_overlay on 16 pixels; r, g, b are replaced by the grained colour.
TSRN_INLINE void grain_tonal_overlay16(float16* r, float16* g, float16* b, float16 grain_r, float16 grain_g,
                                       float16 grain_b, float amount, float shadows, float midtones, float highlights,
                                       float16 highlight_gain)
{
    const float16 luma = *r * kZVQ_Y_YUV_factor.x + *g * kZVQ_Y_YUV_factor.y + *b * kZVQ_Y_YUV_factor.z;
    const float16 ws = grain_opacity16(luma, 0.0f) * (shadows * amount * 2.0f);
    const float16 wm = grain_opacity16(luma, 0.5f) * (midtones * amount);
    const float16 wh = grain_opacity16(luma, 1.0f) * highlight_gain * (highlights * amount * 2.0f);
    // x^0.8 as exp2(0.8 log2 x) in the vector forms of HalationMath.cl: the library's pow, exp2
    // and log2 run lane by lane here and cost a quarter of the resampler; this differs from pow
    // by a few ulp (0 stays 0).
    *r = mix(*r, grain_blend_overlay16(halation_exp2(0.8f * halation_log2(fmax(*r, 0.0f))), grain_r), ws);
    *g = mix(*g, grain_blend_overlay16(halation_exp2(0.8f * halation_log2(fmax(*g, 0.0f))), grain_g), ws);
    *b = mix(*b, grain_blend_overlay16(halation_exp2(0.8f * halation_log2(fmax(*b, 0.0f))), grain_b), ws);
    *r = mix(*r, grain_blend_overlay16(*r, grain_r), wm);
    *g = mix(*g, grain_blend_overlay16(*g, grain_g), wm);
    *b = mix(*b, grain_blend_overlay16(*b, grain_b), wm);
    *r = mix(*r, grain_blend_overlay16(*r - 0.2f, grain_r), wh);
    *g = mix(*g, grain_blend_overlay16(*g - 0.2f, grain_g), wh);
    *b = mix(*b, grain_blend_overlay16(*b - 0.2f, grain_b), wh);
}
