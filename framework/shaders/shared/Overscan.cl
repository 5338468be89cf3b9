// The overscan: the picture placed in the gate's window and framed, in one pass, by the gate's
// edge pieces and perforation strips, with the mask of the perforation holes.
#include "gpu/kernels/lib.cl"
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/rgba_plane.cl"
#include "framework/shaders/shared/OverscanParams.cl"
#include "framework/shaders/shared/VignetteShade.cl"

// Exact texel read of a gate piece without a sampler, clamped to the edge.
TSRN_INLINE float4 overscan_texel(__read_only image2d_t image, int2 q, int2 size) {
  return read_imagef(image, clamp(q, (int2)(0), size - 1));
}

TSRN_INLINE bool overscan_inside(int2 q, int2 size) { return q.x >= 0 && q.y >= 0 && q.x < size.x && q.y < size.y; }

// Texel g of the gate layer, a frame of size N: the four edge pieces (left and right quarters,
// top and bottom middle bands) and the two strips blended from transparent, then the scanner
// exposure. Pieces are read texel for texel (they were fitted before they were cut). Beyond a
// band or a strip nothing is drawn: the gate frames are clear there (every window edge lies in
// the outer quarter) and the strips end in clear columns, so no texel is read for it. *holes
// is the strips' coverage: the mask is 1 minus it.
TSRN_INLINE float4 overscan_gate(int2 g, const overscan_sizes_t* sizes,
                                 __read_only image2d_t gate_left, __read_only image2d_t gate_right,
                                 __read_only image2d_t gate_top, __read_only image2d_t gate_bottom,
                                 __read_only image2d_t perforation_left, __read_only image2d_t perforation_right,
                                 const overscan_params_t* params, float* holes)
{
  const int2 N = sizes->layer;
  const int2 L = sizes->gate_left, R = sizes->gate_right, T = sizes->gate_top, B = sizes->gate_bottom;
  const int2 PL = sizes->perforation_left, PR = sizes->perforation_right;
  const float opacity = params->opacity;
  const perforation_t perf = params->perforation;

  // Transparent texels change nothing and are not blended.
  float4 c = (float4)(0.0f);
  if (g.x < L.x) {
    float4 p = overscan_texel(gate_left, g, L);
    p.w *= opacity;
    if (p.w > 0.0f) c = blend_normal(c, p);
  }
  int2 q = g - N + R;
  if (overscan_inside(q, R)) {
    float4 p = overscan_texel(gate_right, q, R);
    p.w *= opacity;
    if (p.w > 0.0f) c = blend_normal(c, p);
  }
  const int middle = N.x - R.x - L.x;
  q = (int2)(g.x - L.x, g.y);
  if (q.x >= 0 && q.x < middle && q.y < T.y) {
    float4 p = overscan_texel(gate_top, q, T);
    p.w *= opacity;
    if (p.w > 0.0f) c = blend_normal(c, p);
  }
  q = (int2)(g.x - L.x, g.y - N.y + B.y);
  if (q.x >= 0 && q.y >= 0 && q.x < middle && q.y < B.y) {
    float4 p = overscan_texel(gate_bottom, q, B);
    p.w *= opacity;
    if (p.w > 0.0f) c = blend_normal(c, p);
  }

  float mL = 0.0f, mR = 0.0f;
  q = (int2)(g.x, g.y - (int)floor(perf.l_offset.y * N.y));
  if (perf.left_opacity > 0.0f && overscan_inside(q, PL)) {
    float4 p = overscan_texel(perforation_left, q, PL);
    mL = p.w;
    p.w *= opacity * perf.left_opacity;
    if (p.w > 0.0f) c = blend_normal(c, p);
  }
  // The right strip is the left one's mirror image: its outer edge at the frame's right edge.
  q = (int2)(PR.x - (g.x - (int)(perf.r_offset.x * N.x)), g.y - (int)(perf.r_offset.y * N.y));
  if (perf.right_opacity > 0.0f && overscan_inside(q, PR)) {
    float4 p = overscan_texel(perforation_right, q, PR);
    mR = p.w;
    p.w *= opacity * perf.right_opacity;
    if (p.w > 0.0f) c = blend_normal(c, p);
  }

  // A negative exposure darkens only what is darker than mid grey; a positive one lifts all.
  if (perf.exposure >= 0.0f || lum(c.xyz) < 0.5f)
    c = clamp((float4)(clamp(c.xyz * sizes->exposure_gain, 0.0f, 1.0f), c.w), 0.0f, 1.0f);
  *holes = mR + mL;
  return c;
}

// The columns of one piece's row q_y that overscan_gate may blend, as (first, last) layer
// columns: those whose texel has an alpha above 0 (a piece's opacity only scales it), read as
// overscan_gate reads them, columns q_x = 0 .. width - 1 at layer column offset + q_x. An empty
// span is (a column past any, -1).
TSRN_INLINE int2 overscan_piece_span(__read_only image2d_t piece, int2 size, int q_y, int width, int offset) {
  // From either end inwards, stopping at the first covered texel: the frame's opaque rows end
  // after a texel each way, the window rows after the clear stretch on one side.
  int first = 0;
  while (first < width && !(overscan_texel(piece, (int2)(first, q_y), size).w > 0.0f)) ++first;
  if (first == width) return (int2)(INT_MAX, -1);
  int last = width - 1;
  while (last > first && !(overscan_texel(piece, (int2)(last, q_y), size).w > 0.0f)) --last;
  return (int2)(offset + first, offset + last);
}

// What the edge pieces cover of each row cy of a gate layer of size N: the spans of the left,
// right, top and bottom pieces (overscan_piece_span), eight ints a row. Made once for a gate
// frame when it is cut into pieces. Most of a side piece is the gate's clear window: a strip
// there draws no gate.
__kernel void kernel_tessaran_overscan_coverage(__read_only image2d_t gate_left, __read_only image2d_t gate_right,
                                                __read_only image2d_t gate_top, __read_only image2d_t gate_bottom,
                                                int2 N, int2 L, int2 R, int2 T, int2 B, __global int* coverage) {
  const int cy = (int)get_global_id(0);
  if (cy >= N.y) return;
  const int middle = max(N.x - R.x - L.x, 0);
  const int2 none = (int2)(INT_MAX, -1);
  const int2 left = overscan_piece_span(gate_left, L, cy, min(L.x, N.x), 0);
  const int right_row = cy - N.y + R.y;
  const int2 right =
      right_row >= 0 && right_row < R.y ? overscan_piece_span(gate_right, R, right_row, R.x, N.x - R.x) : none;
  const int2 top = cy < T.y ? overscan_piece_span(gate_top, T, cy, middle, L.x) : none;
  const int bottom_row = cy - N.y + B.y;
  const int2 bottom =
      bottom_row >= 0 && bottom_row < B.y ? overscan_piece_span(gate_bottom, B, bottom_row, middle, L.x) : none;
  vstore8((int8)(left, right, top, bottom), cy, coverage);
}

// What a perforation strip covers of each of its rows: the span of its columns whose alpha is
// above 0 (overscan_piece_span), two ints a row. Made once for a strip when it is fitted: the
// strips are a good part of the frame wide, and most of a strip is clear film base.
__kernel void kernel_tessaran_overscan_strip_coverage(__read_only image2d_t strip, __global int* coverage) {
  const int row = (int)get_global_id(0);
  const int2 size = get_image_dim(strip);
  if (row >= size.y) return;
  vstore2(overscan_piece_span(strip, size, row, size.x, 0), row, coverage);
}

// Whether the gate texels c0..c1 of layer row cy lie clear of all that overscan_gate draws:
// outside what the pieces cover of the row (`coverage`, as kernel_tessaran_overscan_coverage
// made it) and outside what the shown perforation strips cover of theirs (`left_coverage`,
// `right_coverage`, as kernel_tessaran_overscan_strip_coverage made them). Such texels stay fully transparent there
// (the exposure leaves a transparent black as it is) and show no holes.
TSRN_INLINE bool overscan_strip_clear(int c0, int c1, int cy, const overscan_sizes_t* sizes,
                                      const overscan_params_t* params, __global const int* coverage,
                                      __global const int* left_coverage, __global const int* right_coverage) {
  const int2 N = sizes->layer;
  const int2 PL = sizes->perforation_left, PR = sizes->perforation_right;
  const perforation_t perf = params->perforation;
  const int8 spans = vload8(cy, coverage);
  if ((c0 <= spans.s1 && c1 >= spans.s0) || (c0 <= spans.s3 && c1 >= spans.s2) ||
      (c0 <= spans.s5 && c1 >= spans.s4) || (c0 <= spans.s7 && c1 >= spans.s6))
    return false;
  // The left strip's column q.x lies at layer column q.x.
  const int left_row = cy - (int)floor(perf.l_offset.y * N.y);
  if (perf.left_opacity > 0.0f && left_row >= 0 && left_row < PL.y) {
    const int2 span = vload2(left_row, left_coverage);
    if (c0 <= span.y && c1 >= span.x) return false;
  }
  // The right strip is mirrored: its column q.x lies at layer column start + PR.x - q.x.
  const int start = (int)(perf.r_offset.x * N.x);
  const int right_row = cy - (int)(perf.r_offset.y * N.y);
  if (perf.right_opacity > 0.0f && right_row >= 0 && right_row < PR.y) {
    const int2 span = vload2(right_row, right_coverage);
    if (span.y >= 0 && c0 <= start + PR.x - span.x && c1 >= start + PR.x - span.y) return false;
  }
  return true;
}

// The vignette drawn on the placed picture, as the host works it out from the vignette's
// settings moved and scaled with the picture (framework/Overscan.cpp mirrors it): off while `on`
// is 0.
typedef struct {
  float2 center_point;
  float start_point;
  float end_point;
  float exposure;
  float ratio;
  float opacity;
  int on;
} overscan_vignette_t;

// Texels per work-item: each works along a short row strip in float16 lanes.
#define OVERSCAN_STRIP RGBA_PLANE_STRIP

// One frame: the gate layer (sizes.layer) centred on the destination, the placed picture under
// it. Rows above and below the layer continue the film: layer and picture repeat there by
// whole layer heights. The layer is read at whole texels, so the picture shows unshifted
// through a clear gate. Writes the framed picture (opaque, clamped to 0..1) and the mask.
// Work-item (i, y) draws texels OVERSCAN_STRIP * i .. + OVERSCAN_STRIP - 1 of row y.
//
// The picture is read from its RGBA plane (of the destination's size), moved by a shift t
// (fractions of the frame) and scaled by a zoom about the frame's centre: the transformation
// kernel's formula at angle 0, u = ((p + 0.5) / N - t - 0.5) / zoom + 0.5, read bilinearly at
// texel centres (unmoved, a texel reads itself). Outside the picture: opaque black.
// `picture_map` holds the per-axis affine form of the sample position in texels,
// u N - 0.5 = map.xy * p + map.zw, worked out once on the host. The vignette, when on, shades
// the placed picture where it lies (a repeated row as the row it repeats).
__kernel void kernel_tessaran_overscan(__global const float* plane, int2 plane_size, int half_plane,
                                       __write_only image2d_t destination,
                                       __write_only image2d_t damage_mask,
                                       __read_only image2d_t gate_left,
                                       __read_only image2d_t gate_right,
                                       __read_only image2d_t gate_top,
                                       __read_only image2d_t gate_bottom,
                                       __read_only image2d_t perforation_left,
                                       __read_only image2d_t perforation_right,
                                       __global const overscan_params_t* record,
                                       overscan_sizes_t sizes,
                                       float4 picture_map,
                                       overscan_vignette_t vignette,
                                       __global const int* coverage,
                                       __global const int* left_coverage,
                                       __global const int* right_coverage)
{
  const int2 N = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * OVERSCAN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= N.x || y >= N.y) return;
  const int count = min(OVERSCAN_STRIP, N.x - x0);
  const int2 O = sizes.layer;
  const overscan_params_t params = *record;
  // Half the size difference, truncated: a larger layer is cut down around its centre.
  const int2 shift = convert_int2_rtz(0.5f * convert_float2(N - O));

  // The row of the layer and of the picture: above and below the layer, whole layer heights on.
  int cy = y - shift.y, row = y;
  bool wrapped = false;
  if (cy < 0) {
    const int periods = (-cy + O.y - 1) / O.y;
    row += O.y * periods;
    cy += O.y * periods;
    wrapped = true;
  } else if (cy >= O.y) {
    const int periods = cy / O.y;
    row -= O.y * periods;
    cy -= O.y * periods;
    wrapped = true;
  }

  // The placed picture. Beside a narrower layer the frame is black.
  const float16 column = (float16)((float)x0) + RGBA_PLANE_LANES;
  const float16 at_x = picture_map.x * column + picture_map.z;
  const float at_y = picture_map.y * (float)row + picture_map.w;
  const float16 tx = floor(at_x + 0.5f);
  const float ty = floor(at_y + 0.5f);
  const float2 size = convert_float2(N);
  const float16 cx = column - (float)shift.x;
  // Written so that a position that is not a number is outside too.
  const int16 inside = tx >= 0.0f && tx < size.x && ty >= 0.0f && ty < size.y &&
                       (wrapped || (cx >= 0.0f && cx < (float)O.x));
  float16 r, g, b, a;
  rgba_plane_bilinear16(plane, half_plane, select((float16)(0.0f), at_x, inside),
                        select((float16)(0.0f), (float16)(at_y), inside), (int16)(0), plane_size, &r, &g, &b, &a);
  r = select((float16)(0.0f), r, inside);
  g = select((float16)(0.0f), g, inside);
  b = select((float16)(0.0f), b, inside);
  a = select((float16)(1.0f), a, inside);
  if (vignette.on) {
    const float16 t = vignette_falloff16(size, x0, row, vignette.center_point, vignette.start_point,
                                         vignette.end_point, vignette.ratio, 0, 0, 0, (float2)(0.0f), (float2)(1.0f));
    vignette_shade16(t, vignette.exposure, vignette.opacity, &r, &g, &b, &a);
  }

  // A strip whose gate texels all lie clear of every piece and strip draws no gate there: its
  // texels are the picture's and its mask is 1, what overscan_gate gives them, without asking.
  const bool clear = overscan_strip_clear(clamp(x0 - shift.x, 0, O.x - 1),
                                          clamp(x0 + count - 1 - shift.x, 0, O.x - 1), clamp(cy, 0, O.y - 1),
                                          &sizes, &params, coverage, left_coverage, right_coverage);
  float cr[OVERSCAN_STRIP], cg[OVERSCAN_STRIP], cb[OVERSCAN_STRIP];
  if (clear) {
    vstore16(clamp(r, 0.0f, 1.0f), 0, cr);
    vstore16(clamp(g, 0.0f, 1.0f), 0, cg);
    vstore16(clamp(b, 0.0f, 1.0f), 0, cb);
    for (int i = 0; i < count; ++i) {
      write_image(destination, (int2)(x0 + i, y), (float4)(cr[i], cg[i], cb[i], 1.0f));
      write_image(damage_mask, (int2)(x0 + i, y), (float4)(1.0f));
    }
    return;
  }
  vstore16(r, 0, cr);
  vstore16(g, 0, cg);
  vstore16(b, 0, cb);
  for (int i = 0; i < count; ++i) {
    const int2 c = clamp((int2)(x0 + i - shift.x, cy), (int2)(0), O - 1);
    float holes = 0.0f;
    const float4 gate = overscan_gate(c, &sizes, gate_left, gate_right, gate_top, gate_bottom, perforation_left,
                                      perforation_right, &params, &holes);
    // The gate over the picture, then the normal blend of that at full opacity over the
    // picture, which leaves it clamped to 0..1 and opaque.
    const float3 framed = clamp(mix((float3)(cr[i], cg[i], cb[i]), gate.xyz, gate.w), 0.0f, 1.0f);
    const float m = clamp(1.0f - holes, 0.0f, 1.0f);
    write_image(destination, (int2)(x0 + i, y), (float4)(framed, 1.0f));
    write_image(damage_mask, (int2)(x0 + i, y), (float4)(m, m, m, 1.0f));
  }
}
