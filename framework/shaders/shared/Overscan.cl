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
TSRN_INLINE float4 overscan_gate(int2 g, int2 N,
                                 __read_only image2d_t gate_left, __read_only image2d_t gate_right,
                                 __read_only image2d_t gate_top, __read_only image2d_t gate_bottom,
                                 __read_only image2d_t perforation_left, __read_only image2d_t perforation_right,
                                 __global const overscan_params_t* params, float* holes)
{
  const int2 L = get_image_dim(gate_left), R = get_image_dim(gate_right);
  const int2 T = get_image_dim(gate_top), B = get_image_dim(gate_bottom);
  const int2 PL = get_image_dim(perforation_left), PR = get_image_dim(perforation_right);
  const float opacity = params->opacity;
  const perforation_t perf = params->perforation;

  float4 c = (float4)(0.0f);
  if (g.x < L.x) {
    float4 p = overscan_texel(gate_left, g, L);
    p.w *= opacity;
    c = blend_normal(c, p);
  }
  int2 q = g - N + R;
  if (overscan_inside(q, R)) {
    float4 p = overscan_texel(gate_right, q, R);
    p.w *= opacity;
    c = blend_normal(c, p);
  }
  const int middle = N.x - R.x - L.x;
  q = (int2)(g.x - L.x, g.y);
  if (q.x >= 0 && q.x < middle && q.y < T.y) {
    float4 p = overscan_texel(gate_top, q, T);
    p.w *= opacity;
    c = blend_normal(c, p);
  }
  q = (int2)(g.x - L.x, g.y - N.y + B.y);
  if (q.x >= 0 && q.y >= 0 && q.x < middle && q.y < B.y) {
    float4 p = overscan_texel(gate_bottom, q, B);
    p.w *= opacity;
    c = blend_normal(c, p);
  }

  float mL = 0.0f, mR = 0.0f;
  q = (int2)(g.x, g.y - (int)floor(perf.l_offset.y * N.y));
  if (overscan_inside(q, PL) && perf.left_opacity > 0.0f) {
    float4 p = overscan_texel(perforation_left, q, PL);
    mL = p.w;
    p.w *= opacity * perf.left_opacity;
    c = blend_normal(c, p);
  }
  // The right strip is the left one's mirror image: its outer edge at the frame's right edge.
  q = (int2)(PR.x - (g.x - (int)(perf.r_offset.x * N.x)), g.y - (int)(perf.r_offset.y * N.y));
  if (overscan_inside(q, PR) && perf.right_opacity > 0.0f) {
    float4 p = overscan_texel(perforation_right, q, PR);
    mR = p.w;
    p.w *= opacity * perf.right_opacity;
    c = blend_normal(c, p);
  }

  // A negative exposure darkens only what is darker than mid grey; a positive one lifts all.
  if (lum(c.xyz) < 0.5f || perf.exposure >= 0.0f)
    c = clamp((float4)(clamp(c.xyz * exp2(perf.exposure), 0.0f, 1.0f), c.w), 0.0f, 1.0f);
  *holes = mR + mL;
  return c;
}

// Texel p of the picture moved by `shift` (fractions of the frame) and scaled by `zoom` about
// the frame's centre: the transformation kernel's formula at angle 0, read bilinearly at texel
// centres (unmoved, a texel reads itself). Outside the picture: opaque black.
TSRN_INLINE float4 overscan_picture(__read_only image2d_t picture, int2 p, int2 N, float2 shift, float zoom) {
  const float2 size = convert_float2(N);
  const float inverse = zoom > 0.0f ? 1.0f / zoom : 100000.0f;
  const float2 u = ((convert_float2(p) + 0.5f) / size - shift - 0.5f) * inverse + 0.5f;
  const float2 t = floor(u * size);
  if (!(t.x >= 0.0f && t.y >= 0.0f && t.x < size.x && t.y < size.y)) return (float4)(0.0f, 0.0f, 0.0f, 1.0f);
  const float2 at = u * size - 0.5f;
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

// One frame: the gate layer (layer_size) centred on the destination, the placed picture under
// it. Rows above and below the layer continue the film: layer and picture repeat there by
// whole layer heights. The layer is read at whole texels, so the picture shows unshifted
// through a clear gate. Writes the framed picture (opaque, clamped to 0..1) and the mask.
__kernel void kernel_tessaran_overscan(__read_only image2d_t picture,
                                       __write_only image2d_t destination,
                                       __write_only image2d_t damage_mask,
                                       __read_only image2d_t gate_left,
                                       __read_only image2d_t gate_right,
                                       __read_only image2d_t gate_top,
                                       __read_only image2d_t gate_bottom,
                                       __read_only image2d_t perforation_left,
                                       __read_only image2d_t perforation_right,
                                       __global const overscan_params_t* params,
                                       int2 layer_size,
                                       float4 placement)
{
  const int2 g = (int2)(get_global_id(0), get_global_id(1));
  const int2 N = get_image_dim(destination);
  if (g.x >= N.x || g.y >= N.y) return;
  const int2 O = layer_size;
  // Half the size difference, truncated: a larger layer is cut down around its centre.
  const int2 shift = convert_int2_rtz(0.5f * convert_float2(N - O));
  const int2 P = get_image_dim(picture);

  int2 c = g - shift;
  int row = g.y;
  bool shows = c.x >= 0 && c.x < O.x;  // beside a narrower layer the frame is black
  if (c.y < 0) {
    const int periods = (-c.y + O.y - 1) / O.y;
    row = g.y + O.y * periods;
    c.y += O.y * periods;
    shows = true;
  } else if (c.y >= O.y) {
    const int periods = c.y / O.y;
    row = g.y - O.y * periods;
    c.y -= O.y * periods;
    shows = true;
  }
  const float4 base = shows ? overscan_picture(picture, (int2)(g.x, row), P, placement.xy, placement.z)
                            : (float4)(0.0f, 0.0f, 0.0f, 1.0f);
  c = clamp(c, (int2)(0), O - 1);
  float holes = 0.0f;
  const float4 gate = overscan_gate(c, O, gate_left, gate_right, gate_top, gate_bottom, perforation_left,
                                    perforation_right, params, &holes);
  const float4 framed = blend(base, mix(base, gate, gate.w), TSRN_Normal, (float4)(1.0f));
  const float m = clamp(1.0f - holes, 0.0f, 1.0f);
  write_image(destination, g, framed);
  write_image(damage_mask, g, (float4)(m, m, m, 1.0f));
}
