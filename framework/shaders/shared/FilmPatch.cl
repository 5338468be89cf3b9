// One damage patch laid over one frame texel.
#include "gpu/kernels/resample.cl"
#include "framework/shaders/shared/PatchParams.cl"

// A patch texel as a colour. Patch textures hold 8-bit texels, scaled as the texture input
// scales 8-bit images (t / 256); one-channel patches are grey and opaque.
TSRN_INLINE float4 patch_texel(__read_only image2d_t patch, int2 p) {
  const float4 t = convert_float4(read_imageui(patch, p)) * (1.0f / 256.0f);
  return get_image_channel_order(patch) == CLK_R ? (float4)(t.x, t.x, t.x, 1.0f) : t;
}

// The patch image sampled at point q of the patch's frame area (q in patch texels from the
// patch's top-left corner): flipped, scaled by (sx, sy) and turned by `angle` about the patch
// centre, then put through the perspective warp. Outside the image the patch is black.
TSRN_INLINE float4 affine_and_warp_2d_transform(__read_only image2d_t patch, int2 size, int2 q, float sx, float sy,
                                                float angle, __constant const float* warp, uint flip_h,
                                                uint flip_v) {
  if (flip_h) q.x = size.x - 1 - q.x;
  if (flip_v) q.y = size.y - 1 - q.y;
  const float alpha = patch_texel(patch, clamp(q, (int2)(0), size - 1)).w;
  // A patch scaled to nothing covers no texel (its aspect ratio would divide by zero).
  if (!(sx > 0.0f) || !(sy > 0.0f)) return (float4)(0.0f, 0.0f, 0.0f, 1.0f);
  const float ix = 1.0f / sx, iy = 1.0f / sy;
  const float aspect = (size.x * sx) / (size.y * sy);
  float2 u = convert_float2(q) / convert_float2(size) - 0.5f;
  u.y /= aspect;
  const float c = cos(angle), s = sin(angle);
  u = (float2)(ix * c * u.x + ix * s * u.y, -iy * s * u.x + iy * c * u.y);
  u.y *= aspect;
  u += 0.5f;
  const float wx = u.x, wy = 1.0f - u.y;
  const float d = warp[2] * wx + warp[5] * wy + warp[8];
  const float2 w = (float2)((warp[0] * wx + warp[3] * wy + warp[6]) / d,
                            1.0f - (warp[1] * wx + warp[4] * wy + warp[7]) / d);
  const float2 f = w * convert_float2(size);
  // A degenerate warp gives no number; its texel would be anywhere.
  if (any(isnan(f))) return (float4)(0.0f, 0.0f, 0.0f, 1.0f);
  const int2 t = convert_int2_sat(f);  // toward zero
  if (any(t < (int2)(0)) || any(t >= size)) return (float4)(0.0f, 0.0f, 0.0f, 1.0f);
  float4 r = patch_texel(patch, t);
  r.w = alpha;
  return r;
}

// Colour c of frame texel g (frame size n) with the patch laid over it. The patch's luminance
// is its weight; its tint lifts blue over red and green in the patch's darker parts. A positive
// patch lightens, a negative one darkens; neither touches the frame's alpha (a negative patch
// would otherwise punch holes in it).
TSRN_INLINE float4 patch_color_one(int2 g, int2 n, float4 c, __read_only image2d_t patch,
                                   __read_only image2d_t mask, __constant const patch_params_t* p) {
  const int2 size = get_image_dim(patch);
  const float s = p->viewport_scale;
  // Texels far from the patch skip the rest.
  const int2 bound = (int2)((int)ceil(size.x * s * 2.0f), (int)ceil(size.y * s * 2.0f));
  const int2 centre = (int2)((int)(p->position.x * n.x - ceil(size.x * 0.5f * s)),
                             (int)(p->position.y * n.y - ceil(size.y * 0.5f * s)));
  if (any(g < centre - bound) || any(g > centre + bound)) return c;
  const int2 top_left = (int2)((int)(p->position.x * n.x - (float)(size.x / 2)),
                               (int)(p->position.y * n.y - (float)(size.y / 2)));
  float4 v = affine_and_warp_2d_transform(patch, size, g - top_left, p->scale.x, p->scale.y, p->angle, p->warp,
                                          p->flip_horizontal, p->flip_vertical);
  if (get_image_width(mask) > 1 && get_image_height(mask) > 1) v *= sampled_color(mask, n, g);
  const float o = lum(v.xyz);
  const float4 grey = v;
  const float a = p->opacity * (p->inverse ? 0.99f * o * o : 1.0f);
  const float o2 = o * o;
  v.y *= sqrt(a * (o > 0.0f ? powr(o, 1.8f) : 0.0f));
  v.x *= sqrt(a * o2 * o2);
  v = mix(grey, v, p->chromaticity);
  float3 rgb;
  if (p->overlay) {
    rgb = mix(c.xyz, p->inverse ? 1.0f - v.xyz : v.xyz, v.w * p->opacity);
  } else {
    const float3 laid = p->inverse ? clamp(c.xyz - v.xyz, 0.0f, 1.0f) : clamp(c.xyz + v.xyz, 0.0f, 1.0f);
    rgb = mix(c.xyz, laid, o * p->opacity);
  }
  return (float4)(rgb, c.w);
}
