// The overscan: the picture placed in the gate's window and framed, in one pass, by the gate's
// edge pieces and perforation strips, with the mask of the perforation holes.
#include "gpu/kernels/lib.cl"
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/OverscanParams.cl"

// Exact texel read without a sampler, clamped to the edge.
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

// Whether the gate texels c0..c1 of layer row cy lie clear of all that overscan_gate draws:
// outside the side pieces, the bands and the shown perforation strips. Such texels stay fully
// transparent there (the exposure leaves a transparent black as it is) and show no holes.
TSRN_INLINE bool overscan_strip_clear(int c0, int c1, int cy, const overscan_sizes_t* sizes,
                                      const overscan_params_t* params) {
  const int2 N = sizes->layer;
  const int2 L = sizes->gate_left, R = sizes->gate_right, T = sizes->gate_top, B = sizes->gate_bottom;
  const int2 PL = sizes->perforation_left, PR = sizes->perforation_right;
  const perforation_t perf = params->perforation;
  // Side pieces, then the bands between them.
  if (c0 < L.x || c1 >= N.x - R.x) return false;
  if (cy < T.y || cy >= N.y - B.y) return false;
  // The left strip covers columns 0 .. PL.x - 1 of its rows.
  const int left_row = cy - (int)floor(perf.l_offset.y * N.y);
  if (perf.left_opacity > 0.0f && left_row >= 0 && left_row < PL.y && c0 < PL.x) return false;
  // The right strip covers columns start + 1 .. start + PR.x of its rows (its q.x = PR.x - (x - start)).
  const int start = (int)(perf.r_offset.x * N.x);
  const int right_row = cy - (int)(perf.r_offset.y * N.y);
  if (perf.right_opacity > 0.0f && right_row >= 0 && right_row < PR.y && c1 > start && c0 <= start + PR.x)
    return false;
  return true;
}

// Texel p of the picture moved by a shift t (fractions of the frame) and scaled by `zoom` about
// the frame's centre: the transformation kernel's formula at angle 0, u = ((p + 0.5) / N - t -
// 0.5) / zoom + 0.5, read bilinearly at texel centres (unmoved, a texel reads itself). Outside
// the picture: opaque black. `map` holds the per-axis affine form of the sample position in
// texels, u N - 0.5 = map.xy * p + map.zw, worked out once on the host.
TSRN_INLINE float4 overscan_picture(__read_only image2d_t picture, int2 p, int2 N, float4 map) {
  const float2 at = map.xy * convert_float2(p) + map.zw;
  const float2 size = convert_float2(N);
  const float2 t = floor(at + 0.5f);
  if (!(t.x >= 0.0f && t.y >= 0.0f && t.x < size.x && t.y < size.y)) return (float4)(0.0f, 0.0f, 0.0f, 1.0f);
  const float2 base = floor(at);
  const float2 f = at - base;
  const int2 q = convert_int2(base);
  const float4 q00 = overscan_texel(picture, q, N);
  if (f.x == 0.0f && f.y == 0.0f) return q00;
  const float4 q10 = overscan_texel(picture, q + (int2)(1, 0), N);
  const float4 q01 = overscan_texel(picture, q + (int2)(0, 1), N);
  const float4 q11 = overscan_texel(picture, q + (int2)(1, 1), N);
  return mix(mix(q00, q10, f.x), mix(q01, q11, f.x), f.y);
}

// Texels per work-item: each works along a short row strip, so that the picture texels that
// neighbouring texels share are read once.
#define OVERSCAN_STRIP 16

// One frame: the gate layer (sizes.layer) centred on the destination, the placed picture under
// it. Rows above and below the layer continue the film: layer and picture repeat there by
// whole layer heights. The layer is read at whole texels, so the picture shows unshifted
// through a clear gate. Writes the framed picture (opaque, clamped to 0..1) and the mask.
// Work-item (i, y) draws texels OVERSCAN_STRIP * i .. + OVERSCAN_STRIP - 1 of row y.
__kernel void kernel_tessaran_overscan(__read_only image2d_t picture,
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
                                       float4 picture_map)
{
  const int2 N = get_image_dim(destination);  // the picture has the same size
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

  // Unscaled across, every texel of the strip samples the picture at the same fraction between
  // two columns: the strip's columns are read once for all of it.
  float4 upper[OVERSCAN_STRIP + 1], lower[OVERSCAN_STRIP + 1];
  const bool shared = picture_map.x == 1.0f;
  float fx = 0.0f, fy = 0.0f;
  int qx = 0;
  bool row_inside = false;
  if (shared) {
    const float at_y = picture_map.y * (float)row + picture_map.w;
    const float ty = floor(at_y + 0.5f);
    row_inside = ty >= 0.0f && ty < (float)N.y;
    const float at_x = (float)x0 + picture_map.z;
    qx = (int)floor(at_x);
    fx = at_x - floor(at_x);
    const int qy = (int)floor(at_y);
    fy = at_y - floor(at_y);
    if (row_inside) {
      const int columns = count + (fx != 0.0f ? 1 : 0);
      for (int k = 0; k < columns; ++k) upper[k] = overscan_texel(picture, (int2)(qx + k, qy), N);
      if (fy != 0.0f)
        for (int k = 0; k < columns; ++k) lower[k] = overscan_texel(picture, (int2)(qx + k, qy + 1), N);
    }
  }

  // A strip whose gate texels all lie clear of every piece and strip draws no gate there: its
  // texels are the picture's and its mask is 1, what overscan_gate gives them, without asking.
  const bool clear = overscan_strip_clear(clamp(x0 - shift.x, 0, O.x - 1),
                                          clamp(x0 + count - 1 - shift.x, 0, O.x - 1), clamp(cy, 0, O.y - 1),
                                          &sizes, &params);
  for (int i = 0; i < count; ++i) {
    const int x = x0 + i;
    const int cx = x - shift.x;
    float4 base = (float4)(0.0f, 0.0f, 0.0f, 1.0f);  // beside a narrower layer the frame is black
    if (wrapped || (cx >= 0 && cx < O.x)) {
      if (!shared) {
        base = overscan_picture(picture, (int2)(x, row), N, picture_map);
      } else {
        const float tx = (float)(qx + i) + floor(fx + 0.5f);
        if (row_inside && tx >= 0.0f && tx < (float)N.x) {
          base = upper[i];
          if (fx != 0.0f) base = mix(base, upper[i + 1], fx);
          if (fy != 0.0f) {
            float4 below = lower[i];
            if (fx != 0.0f) below = mix(below, lower[i + 1], fx);
            base = mix(base, below, fy);
          }
        }
      }
    }
    float holes = 0.0f;
    float4 gate = (float4)(0.0f);
    if (!clear) {
      const int2 c = clamp((int2)(cx, cy), (int2)(0), O - 1);
      gate = overscan_gate(c, &sizes, gate_left, gate_right, gate_top, gate_bottom, perforation_left,
                           perforation_right, &params, &holes);
    }
    // The gate over the picture, then the normal blend of that at full opacity over the
    // picture, which leaves it clamped to 0..1 and opaque.
    const float3 framed = clamp(mix(base.xyz, gate.xyz, gate.w), 0.0f, 1.0f);
    const float m = clamp(1.0f - holes, 0.0f, 1.0f);
    write_image(destination, (int2)(x, y), (float4)(framed, 1.0f));
    write_image(damage_mask, (int2)(x, y), (float4)(m, m, m, 1.0f));
  }
}
