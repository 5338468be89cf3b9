// Chromatic-aberration reduction: chroma averaging along one axis in CIE L*a*b* (lightness
// stays, a* and b* become the mean of the window), the fringe mask (overlay pass) at the working
// size and the chroma replacement (reduction pass) at full size.
#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/ColorUtils.cl"
#include "gpu/kernels/morph_kernels.cl"
#include "framework/shaders/shared/PointStrip.cl"

__kernel void kernel_saturation_average(__read_only image2d_t source, __write_only image2d_t destination,
                                        int size, int2 step) {
  int2 dsize = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= dsize.x || gid.y >= dsize.y) return;
  int2 g = morph_source_texel(gid, dsize, (int2)(get_image_width(source), get_image_height(source)));
  float4 c = read_imagef(source, nearest_sampler, g);
  float2 ab = (float2)(0.0f);
  for (int j = -size; j <= size; ++j) {
    ab += ZVQrgb2lab(read_imagef(source, nearest_sampler, g + j * step).xyz).yz;
  }
  ab /= (float)(2 * size + 1);
  float3 lab = ZVQrgb2lab(c.xyz);
  write_imagef(destination, gid, (float4)(ZVQlab2rgb((float3)(lab.x, ab)), c.w));
}

// The same average for a source of the destination's size, as the morphology passes run it
// (every pass but the first when the sizes differ). A work item covers a tile of
// SATURATION_LANES lines across the pass and SATURATION_LENGTH texels along it, one float16 lane
// per line: it walks along the tile once, converting each texel of the tile and its window to
// L*a*b* once (the per-texel form converts every texel 2 * size + 1 times) and keeps the last
// SATURATION_RING conversions in a ring, so each window sums in the per-texel order. The host
// dispatches ceil(size along / SATURATION_LENGTH) x ceil(size across / SATURATION_LANES) work
// items, in the image's axes, and runs the per-texel form for windows larger than the ring.
// The L*a*b* conversions are the sixteen-colour forms of ColorUtils.cl.
#define SATURATION_LANES 16
#define SATURATION_LENGTH 32
#define SATURATION_RING 32

// One tile of the average: tile = its index in the pass's dispatch.
TSRN_INLINE void saturation_average_tile(__read_only image2d_t source, __write_only image2d_t destination, int size,
                                         int2 step, int2 tile) {
  const int2 dsize = (int2)(get_image_width(destination), get_image_height(destination));
  const bool horizontal = step.x != 0;
  const int2 origin = horizontal ? tile * (int2)(SATURATION_LENGTH, SATURATION_LANES)
                                 : tile * (int2)(SATURATION_LANES, SATURATION_LENGTH);
  if (origin.x >= dsize.x || origin.y >= dsize.y) return;
  const int length = horizontal ? dsize.x : dsize.y;
  const int breadth = horizontal ? dsize.y : dsize.x;
  const int along0 = horizontal ? origin.x : origin.y;
  const int across0 = horizontal ? origin.y : origin.x;
  const int count = min(SATURATION_LENGTH, length - along0);
  const int lanes = min(SATURATION_LANES, breadth - across0);
  const int reach = clamp(size, 0, (SATURATION_RING - 1) / 2);
  const int window = 2 * reach + 1;
  const int mask = SATURATION_RING - 1;

  float16 ring_l[SATURATION_RING], ring_a[SATURATION_RING], ring_b[SATURATION_RING], ring_w[SATURATION_RING];
  float cr[SATURATION_LANES], cg[SATURATION_LANES], cb[SATURATION_LANES], cw[SATURATION_LANES];
  for (int k = 0; k < count + 2 * reach; ++k) {
    // The texels of position along0 - reach + k on every line of the tile, clamped to the
    // edges like the sampler of the per-texel form (lines past the edge repeat the last one).
    const int p = clamp(along0 - reach + k, 0, length - 1);
    for (int lane = 0; lane < SATURATION_LANES; ++lane) {
      const int q = min(across0 + lane, breadth - 1);
      const float4 t = read_imagef(source, horizontal ? (int2)(p, q) : (int2)(q, p));
      cr[lane] = t.x;
      cg[lane] = t.y;
      cb[lane] = t.z;
      cw[lane] = t.w;
    }
    const int slot = k & mask;
    ZVQrgb2lab16(vload16(0, cr), vload16(0, cg), vload16(0, cb), &ring_l[slot], &ring_a[slot],
                       &ring_b[slot]);
    ring_w[slot] = vload16(0, cw);
    if (k < 2 * reach) continue;

    // Texel i of the tile: its window is the last 2 * reach + 1 conversions.
    const int i = k - 2 * reach;
    float16 sa = (float16)(0.0f), sb = (float16)(0.0f);
    for (int j = 0; j < window; ++j) {
      sa += ring_a[(i + j) & mask];
      sb += ring_b[(i + j) & mask];
    }
    const int centre = (i + reach) & mask;
    float16 r, g, b;
    ZVQlab2rgb16(ring_l[centre], sa / (float)window, sb / (float)window, &r, &g, &b);
    vstore16(r, 0, cr);
    vstore16(g, 0, cg);
    vstore16(b, 0, cb);
    vstore16(ring_w[centre], 0, cw);
    const int at = along0 + i;
    for (int lane = 0; lane < lanes; ++lane) {
      const int q = across0 + lane;
      write_imagef(destination, horizontal ? (int2)(at, q) : (int2)(q, at),
                   (float4)(cr[lane], cg[lane], cb[lane], cw[lane]));
    }
  }
}

__kernel void kernel_saturation_average_strips(__read_only image2d_t source, __write_only image2d_t destination,
                                               int size, int2 step) {
  saturation_average_tile(source, destination, size, step, (int2)(get_global_id(0), get_global_id(1)));
}

// The fringe mask at the working size, one strip of CA_REDUCTION_STRIP texels of a line per
// work item: s = the working copy of the frame, p = its edge map, h = its blurred copy. The reads
// go a strip at a time, the HSV conversions and the weighting in float16 lanes. The mask goes to
// a plane of half floats, one channel after the other (red, green, blue), each `stride` texels a
// line (a whole number of strips): the strip past the right edge is written whole, its extra
// lanes repeating the last texel, so a read past the edge within the line finds the edge texel.
// The host dispatches stride / CA_REDUCTION_STRIP x height work items.
#define CA_REDUCTION_STRIP 16

// Sixteen texels of a strip in float16 lanes, one vector per channel (the film look's strip reads).
TSRN_INLINE void ca_reduction_strip(__read_only image2d_t t, int2 size, int x0, int y, float16* r, float16* g,
                                    float16* b, float16* a) {
  const TSRN_Strip s = point_strip_read(t, size, x0, y);
  *r = s.r;
  *g = s.g;
  *b = s.b;
  *a = s.a;
}

TSRN_INLINE void ca_reduction_write_strip(__write_only image2d_t destination, int2 size, int x0, int y, float16 r,
                                          float16 g, float16 b, float16 a) {
  const TSRN_Strip s = {r, g, b, a};
  point_strip_write(destination, size, x0, y, s);
}

__kernel void kernel_ca_reduction_overlay(__read_only image2d_t source, __global half* mask, int stride,
                                          __read_only image2d_t ca_path, __read_only image2d_t ca_highlights,
                                          float ca_reduction, float ca_details) {
  const int2 size = get_image_dim(source);
  const int x0 = get_global_id(0) * CA_REDUCTION_STRIP;
  const int y = get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float16 sr, sg, sb, sw, pr, pg, pb, pw, hr, hg, hb, hw;
  ca_reduction_strip(source, size, x0, y, &sr, &sg, &sb, &sw);
  ca_reduction_strip(ca_path, size, x0, y, &pr, &pg, &pb, &pw);
  ca_reduction_strip(ca_highlights, size, x0, y, &hr, &hg, &hb, &hw);

  // Fringes sit next to highlights and on edges.
  const float16 l = kZVQ_Y_YCbCr_factor.x * hr + kZVQ_Y_YCbCr_factor.y * hg + kZVQ_Y_YCbCr_factor.z * hb;
  const float16 edge = pr + pg + pb;
  const float16 t = smoothstep(0.5f, 1.0f, l);
  const float16 ti = t * (1.0f - (t - smoothstep(0.0f, 0.2f, 1.0f - l)));
  const float16 m = smoothstep(0.2f, 1.0f, edge) * ti;

  // The colour with its hue pulled to red and, the further the hue is from red, towards grey.
  float16 hue, saturation, value;
  ZVQrgb2hsv16(sr, sg, sb, &hue, &saturation, &value);
  const float16 lx = clamp(4.0f * hue, 0.0f, 1.0f);
  float16 qr, qg, qb;
  ZVQhsv2rgb16((float16)(0.0f), saturation, value, &qr, &qg, &qb);
  const float16 y709 = kZVQ_Y_YCbCr_factor.x * sr + kZVQ_Y_YCbCr_factor.y * sg + kZVQ_Y_YCbCr_factor.z * sb;
  qr = qr + (y709 - qr) * lx;
  qg = qg + (y709 - qg) * lx;
  qb = qb + (y709 - qb) * lx;

  const float16 w =
      m * clamp(2.0f * ca_reduction * clamp(1.0f - 0.7f * hue * hue * hue, 0.0f, 1.0f), 0.0f, 1.0f);
  const float16 rr = sr + (qr - sr) * w, rg = sg + (qg - sg) * w, rb = sb + (qb - sb) * w;
  const float scale = ca_details * 8.0f;
  const size_t at = (size_t)y * (size_t)stride + (size_t)x0, channel = (size_t)stride * (size_t)size.y;
  vstore_half16(smoothstep(0.0f, 1.0f, (sr - rr) * scale), 0, mask + at);
  vstore_half16(smoothstep(0.0f, 1.0f, (sg - rg) * scale), 0, mask + channel + at);
  vstore_half16(smoothstep(0.0f, 1.0f, (sb - rb) * scale), 0, mask + 2 * channel + at);
}

// The mask of the final pass: each channel of the fringe mask (kernel_ca_reduction_overlay's
// plane) grown by one texel in every direction (the largest of the 3 x 3 texels around, the
// edges repeated), then weighted 1.1, 0.8, 1.1 and summed. The weights are a plane of floats of
// the same stride; the host dispatches stride / CA_REDUCTION_STRIP x height work items.
__kernel void kernel_ca_reduction_weight(__global const half* mask, int stride, int2 size, __global float* weight) {
  const int x0 = get_global_id(0) * CA_REDUCTION_STRIP;
  const int y = get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const size_t channel = (size_t)stride * (size_t)size.y;
  const int left = max(x0 - 1, 0), right = min(x0 + CA_REDUCTION_STRIP, size.x - 1);
  const float factors[3] = {1.1f, 0.8f, 1.1f};
  float16 sum = (float16)(0.0f);
  for (int c = 0; c < 3; ++c) {
    // The columns' largest over the three lines, with the columns left and right of the strip.
    float line[CA_REDUCTION_STRIP + 2];
    float16 m = (float16)(-INFINITY);
    float l = -INFINITY, r = -INFINITY;
    for (int dy = -1; dy <= 1; ++dy) {
      const size_t row = c * channel + (size_t)clamp(y + dy, 0, size.y - 1) * (size_t)stride;
      m = fmax(m, vload_half16(0, mask + row + x0));
      l = fmax(l, vload_half(row + left, mask));
      r = fmax(r, vload_half(row + right, mask));
    }
    line[0] = l;
    vstore16(m, 0, line + 1);
    line[CA_REDUCTION_STRIP + 1] = r;
    // Beyond the right edge the strip's lanes hold the edge texel already.
    const float16 grown = fmax(fmax(vload16(0, line), m), vload16(0, line + 2));
    sum += factors[c] * grown;
  }
  vstore16(sum, 0, weight + (size_t)y * (size_t)stride + x0);
}

// The chroma average of the defringe, a tile as kernel_saturation_average_strips makes it, for
// the tiles whose result the final pass may use. There a strip takes the average only where the
// weight of a texel next to it reaches the step (0.5): a tile whose region, grown by `margin`
// texels each way, holds no such weight is skipped and its texels keep what they held. The
// margin is 1 for the second (vertical) pass and 1 plus the window's reach across the rows for
// the first, whose texels the second pass averages over its window.
__kernel void kernel_ca_saturation_average(__read_only image2d_t source, __write_only image2d_t destination,
                                           int size, int2 step, __global const float* weight, int stride,
                                           int2 margin) {
  const int2 dsize = get_image_dim(destination);
  const int2 tile = (int2)(get_global_id(0), get_global_id(1));
  const int2 extent = step.x != 0 ? (int2)(SATURATION_LENGTH, SATURATION_LANES)
                                  : (int2)(SATURATION_LANES, SATURATION_LENGTH);
  const int2 origin = tile * extent;
  if (origin.x >= dsize.x || origin.y >= dsize.y) return;
  const int2 low = max(origin - margin, (int2)(0)), high = min(origin + extent - 1 + margin, dsize - 1);
  bool masked = false;
  for (int y = low.y; y <= high.y && !masked; ++y) {
    __global const float* line = weight + (size_t)y * (size_t)stride;
    for (int x = low.x; x <= high.x; ++x) masked |= line[x] > 0.5f;
  }
  if (masked) saturation_average_tile(source, destination, size, step, tile);
}

// Weights of a plane (kernel_ca_reduction_weight's) at the sixteen texels of a strip of a
// destination line: the texel itself where the plane has the destination's size, otherwise the
// bilinear read every resampling pass makes (first and last texels aligned, the tenth-texel
// shift, edges clamped).
TSRN_INLINE float16 ca_reduction_weight_strip(__global const float* weight, int stride, int2 plane_size,
                                              int2 size, int x0, int y) {
  if (plane_size.x == size.x && plane_size.y == size.y) return vload16(0, weight + (size_t)y * stride + x0);
  const float2 d = convert_float2(max(size - 1, (int2)(1)));
  const float2 scale = convert_float2(plane_size - 1);
  const float py = (float)y / d.y * scale.y - TSRN_SAMPLE_SHIFT;
  const float fy = floor(py);
  const float b = py - fy;
  const size_t r0 = (size_t)clamp((int)fy, 0, plane_size.y - 1) * stride;
  const size_t r1 = (size_t)clamp((int)fy + 1, 0, plane_size.y - 1) * stride;
  const float16 px = fmin((float)x0 + tsrn_lanes16(), (float)(size.x - 1)) / d.x * scale.x - TSRN_SAMPLE_SHIFT;
  const float16 fx = floor(px);
  const float16 a = px - fx;
  int k0[CA_REDUCTION_STRIP], k1[CA_REDUCTION_STRIP];
  vstore16(clamp(convert_int16(fx), 0, plane_size.x - 1), 0, k0);
  vstore16(clamp(convert_int16(fx) + 1, 0, plane_size.x - 1), 0, k1);
  float q00[CA_REDUCTION_STRIP], q10[CA_REDUCTION_STRIP], q01[CA_REDUCTION_STRIP], q11[CA_REDUCTION_STRIP];
  for (int j = 0; j < CA_REDUCTION_STRIP; ++j) {
    q00[j] = weight[r0 + k0[j]];
    q10[j] = weight[r0 + k1[j]];
    q01[j] = weight[r1 + k0[j]];
    q11[j] = weight[r1 + k1[j]];
  }
  return mix(mix(vload16(0, q00), vload16(0, q10), a), mix(vload16(0, q01), vload16(0, q11), a), b);
}

// The final defringe pass: s = the full-size source, the weights of the grown fringe mask (a
// plane of weight_size, kernel_ca_reduction_weight's), a = the chroma average of the working
// copy; a and b of L*a*b* move towards the average by smoothstep(0.5, 1, weight). One strip of
// CA_REDUCTION_STRIP texels of a line per work item; the L*a*b* conversions (the bulk of the
// work) run in float16 lanes. Most strips lie away from any fringe: their weights are all below
// the step, the average moves nothing there and is neither read nor converted (nor made:
// kernel_ca_saturation_average skips its tiles there). The host
// dispatches ceil(width / CA_REDUCTION_STRIP) x height work items.
__kernel void kernel_ca_reduction_strips(__read_only image2d_t source, __write_only image2d_t destination,
                                         __global const float* weight, int weight_stride, int2 weight_size,
                                         __read_only image2d_t average) {
  const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  const int x0 = get_global_id(0) * CA_REDUCTION_STRIP;
  const int y = get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  float16 sr, sg, sb, sw;
  ca_reduction_strip(source, size, x0, y, &sr, &sg, &sb, &sw);
  // Lanes past the right edge repeat the last texel; they are not written.
  const float16 k = smoothstep(0.5f, 1.0f, ca_reduction_weight_strip(weight, weight_stride, weight_size, size, x0, y));
  float16 li, lia, lib;
  ZVQrgb2lab16(sr, sg, sb, &li, &lia, &lib);
  if (any(k != 0.0f)) {
    float16 ar, ag, ab, aw, la, laa, lab;
    ca_reduction_strip(average, size, x0, y, &ar, &ag, &ab, &aw);
    ZVQrgb2lab16(ar, ag, ab, &la, &laa, &lab);
    // Lanes below the step may read texels of skipped tiles of the average: they keep their own.
    const int16 moved = k > 0.0f;
    lia = select(lia, lia + (laa - lia) * k, moved);
    lib = select(lib, lib + (lab - lib) * k, moved);
  }
  float16 r, g, b;
  ZVQlab2rgb16(li, lia, lib, &r, &g, &b);
  ca_reduction_write_strip(destination, size, x0, y, r, g, b, sw);
}
