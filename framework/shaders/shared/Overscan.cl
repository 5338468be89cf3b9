// The overscan: the gate layer drawn from its edge pieces and perforation strips, and the
// overlay that frames the picture with it.
#include "gpu/kernels/lib.cl"
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/OverscanParams.cl"

TSRN_INLINE bool inside(int2 q, int2 size) { return q.x >= 0 && q.y >= 0 && q.x < size.x && q.y < size.y; }

// Every piece is read texel for texel at integer coordinates (clamped to its edge): the pieces
// were fitted to the frame before they were cut, so nothing is resampled here. The source is
// not read; the layer starts transparent.
__kernel void kernel_tessaran_overscan(__read_only image2d_t inTexture,
                                       __write_only image2d_t outTexture,
                                       __read_only image2d_t gate_left,
                                       __read_only image2d_t gate_right,
                                       __read_only image2d_t gate_top,
                                       __read_only image2d_t gate_bottom,
                                       __read_only image2d_t perforation_left,
                                       __read_only image2d_t perforation_right,
                                       __write_only image2d_t damage_mask,
                                       __global const overscan_params_t* params)
{
  const int2 g = (int2)(get_global_id(0), get_global_id(1));
  const int2 N = get_image_dim(outTexture);
  if (g.x >= N.x || g.y >= N.y) return;
  const int2 L = get_image_dim(gate_left), R = get_image_dim(gate_right), B = get_image_dim(gate_bottom);
  const int2 PR = get_image_dim(perforation_right);
  const float opacity = params->opacity;
  const perforation_t perf = params->perforation;

  float4 c = (float4)(0.0f);
  if (g.x < L.x) {
    float4 p = read_image(gate_left, g);
    p.w *= opacity;
    c = blend_normal(c, p);
  }
  int2 q = g - N + R;
  if (inside(q, N)) {
    float4 p = read_image(gate_right, q);
    p.w *= opacity;
    c = blend_normal(c, p);
  }
  const int middle = N.x - R.x - L.x;
  q = (int2)(g.x - L.x, g.y);
  if (q.x >= 0 && q.x < middle) {
    float4 p = read_image(gate_top, q);
    p.w *= opacity;
    c = blend_normal(c, p);
  }
  q = (int2)(g.x - L.x, g.y - N.y + B.y);
  if (q.x >= 0 && q.y >= 0 && q.x < middle && q.y < N.y) {
    float4 p = read_image(gate_bottom, q);
    p.w *= opacity;
    c = blend_normal(c, p);
  }

  float mL = 0.0f, mR = 0.0f;
  q = (int2)(g.x, g.y - (int)floor(perf.l_offset.y * N.y));
  if (inside(q, N) && perf.left_opacity > 0.0f) {
    float4 p = read_image(perforation_left, q);
    mL = p.w;
    p.w *= opacity * perf.left_opacity;
    c = blend_normal(c, p);
  }
  // The right strip is the left one's mirror image: its outer edge at the frame's right edge.
  q = (int2)(PR.x - (g.x - (int)(perf.r_offset.x * N.x)), g.y - (int)(perf.r_offset.y * N.y));
  if (inside(q, N) && perf.right_opacity > 0.0f) {
    float4 p = read_image(perforation_right, q);
    mR = p.w;
    p.w *= opacity * perf.right_opacity;
    c = blend_normal(c, p);
  }

  // A negative exposure darkens only what is darker than mid grey; a positive one lifts all.
  if (lum(c.xyz) < 0.5f || perf.exposure >= 0.0f)
    c = clamp((float4)(clamp(c.xyz * exp2(perf.exposure), 0.0f, 1.0f), c.w), 0.0f, 1.0f);

  const float m = clamp(1.0f - (mR + mL), 0.0f, 1.0f);
  write_image(damage_mask, g, (float4)(m, m, m, 1.0f));
  write_image(outTexture, g, c);
}

// Frames the picture (source) with the overlay, which is centred on the destination by
// `offset` (half the size difference). Rows above and below the overlay continue the film:
// the overlay and the picture repeat there by whole overlay heights. Both are read at texel
// centres, so a picture seen through a transparent overlay comes out unchanged.
__kernel void kernel_tessaran_overscan_overlay(__read_only image2d_t source,
                                               __write_only image2d_t destination,
                                               __read_only image2d_t overlay,
                                               float opacity,
                                               uint is_h_flipped,
                                               uint is_v_flipped,
                                               float2 offset)
{
  const int2 g = (int2)(get_global_id(0), get_global_id(1));
  const int2 N = get_image_dim(destination);
  if (g.x >= N.x || g.y >= N.y) return;
  const int2 O = get_image_dim(overlay);
  const int2 shift = convert_int2_rtz(offset);

  float4 base = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
  int2 c = g - shift;
  if (inside(c, O)) {
    base = read_image(source, g);
  } else if (c.y < 0) {
    const int periods = (-c.y + O.y - 1) / O.y;
    base = read_image(source, (int2)(g.x, c.y + shift.y + O.y * periods));
    c.y += O.y * periods;
  } else if (c.y >= O.y) {
    const int periods = c.y / O.y;
    base = read_image(source, (int2)(g.x, c.y + shift.y - O.y * periods));
    c.y -= O.y * periods;
  }

  const int2 u = (int2)(is_h_flipped ? O.x - 1 - c.x : c.x, is_v_flipped ? O.y - 1 - c.y : c.y);
  const float4 ov = read_image(overlay, u);
  float4 r = mix(base, ov, ov.w);
  r = blend(base, r, TSRN_Normal, (float4)(opacity));
  write_image(destination, g, r);
}
