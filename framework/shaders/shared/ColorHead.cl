// The printer's colour head: yellow, magenta and cyan filters with exposure preservation, then
// split toning of shadows, midtones and highlights by white-balance shifts. A work item takes a
// strip of sixteen texels (PointStrip.cl).
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/ColorUtils.cl"
#include "framework/shaders/shared/GrainUtils.cl"
#include "framework/shaders/shared/PointStrip.cl"
#include "framework/shaders/shared/WhiteBalance.cl"

// Moves the Lab lightness of (r, g, b) back towards the reference, by `preserve`, keeping a and b.
// The lightness is 116 f(Y) - 16 and a and b are differences of f(X), f(Y) and f(Z), so the move
// adds one amount to all three f: no Lab values in between, and the reference needs only its
// f(Y) (`reference_fy`).
// The move itself on linear sRGB, in place; the result is neither encoded nor clamped.
TSRN_INLINE void color_head_preserve_linear16(float16* r, float16* g, float16* b, float16 reference_fy,
                                              float preserve) {
  float16 fx, fy, fz;
  ZVQlinear2lab_f16(*r, *g, *b, &fx, &fy, &fz);
  const float16 d = (reference_fy - fy) * preserve;
  ZVQlab_f2linear16(fx + d, fy + d, fz + d, r, g, b);
}

TSRN_INLINE void color_head_preserve_exposure16(float16* r, float16* g, float16* b, float16 reference_fy,
                                                float preserve, float compensation) {
  float16 pr = ZVQsrgb_decode16(*r), pg = ZVQsrgb_decode16(*g), pb = ZVQsrgb_decode16(*b);
  color_head_preserve_linear16(&pr, &pg, &pb, reference_fy, preserve);
  pr = clamp(ZVQsrgb_encode16(pr), 0.0f, 1.0f);
  pg = clamp(ZVQsrgb_encode16(pg), 0.0f, 1.0f);
  pb = clamp(ZVQsrgb_encode16(pb), 0.0f, 1.0f);
  *r += (pr - *r) * compensation;
  *g += (pg - *g) * compensation;
  *b += (pb - *b) * compensation;
}

// One tone of the split toning: the white-balance shift of (r, g, b) by `tone`, mixed in by w.
TSRN_INLINE void color_head_tone16(float16* r, float16* g, float16* b, float16 sr, float16 sg, float16 sb,
                                   float tone, float16 w) {
  float16 tr = sr, tg = sg, tb = sb;
  source_white_balance16(&tr, &tg, &tb, white_balance_gains(tone, 0.0f));
  *r = clamp(*r + (tr - *r) * w, 0.0f, 1.0f);
  *g = clamp(*g + (tg - *g) * w, 0.0f, 1.0f);
  *b = clamp(*b + (tb - *b) * w, 0.0f, 1.0f);
}

TSRN_INLINE TSRN_Strip color_head16(TSRN_Strip c, float yellow, float magenta, float cyan, float compensation,
                                    float preserve_exposure, float shadows_tone, float midtones_tone,
                                    float highlights_tone, float opacity, int blending) {
  // Each filter adds its colour's complement: cyan passes (29, 203, 234) and so adds
  // (226, 52, 21) / 255 per unit.
  const float3 C = (1.0f - (float3)(29.0f, 203.0f, 234.0f) / 255.0f) * cyan;
  const float3 Mg = (1.0f - (float3)(227.0f, 24.0f, 227.0f) / 255.0f) * magenta;
  const float3 Y = (1.0f - (float3)(249.0f, 227.0f, 28.0f) / 255.0f) * yellow;
  const float3 filters = (C + Mg + Y) / 3.0f;
  float16 r = c.r + filters.x, g = c.g + filters.y, b = c.b + filters.z, a;
  const float16 reference_fy = ZVQrgb2lab_fy16(c.r, c.g, c.b);
  float16 tr, tg, tb;
  if (blending == TSRN_Normal && compensation == 1.0f && shadows_tone == 0.0f && midtones_tone == 0.0f &&
      highlights_tone == 0.0f) {
    // Untoned (the balance at temperature 0 is the identity to within 1e-5) and with the normal
    // blend at full opacity between them, the two exposure preservations run back to back: the
    // first one's colour would be encoded, clamped and decoded again, which leaves its linear
    // values clamped to [0, 1]. Staying linear in between saves six of the twenty-two powers.
    float16 lr = ZVQsrgb_decode16(r), lg = ZVQsrgb_decode16(g), lb = ZVQsrgb_decode16(b);
    color_head_preserve_linear16(&lr, &lg, &lb, reference_fy, preserve_exposure);
    lr = clamp(lr, 0.0f, 1.0f);
    lg = clamp(lg, 0.0f, 1.0f);
    lb = clamp(lb, 0.0f, 1.0f);
    color_head_preserve_linear16(&lr, &lg, &lb, reference_fy, preserve_exposure);
    tr = clamp(ZVQsrgb_encode16(lr), 0.0f, 1.0f);
    tg = clamp(ZVQsrgb_encode16(lg), 0.0f, 1.0f);
    tb = clamp(ZVQsrgb_encode16(lb), 0.0f, 1.0f);
  } else {
    color_head_preserve_exposure16(&r, &g, &b, reference_fy, preserve_exposure, compensation);
    blend16(c.r, c.g, c.b, (float16)(1.0f), &r, &g, &b, blending, (float16)(1.0f), &a);

    const float16 u = r * kZVQ_Y_YUV_factor.x + g * kZVQ_Y_YUV_factor.y + b * kZVQ_Y_YUV_factor.z;
    const float16 ws = get_split_opacity16(u, -0.05f, 0.3f);
    const float16 wm = get_split_opacity16(u, 0.5f, 0.2f);
    const float16 wh = get_split_opacity16(u, 1.0f, 0.2f);
    // Every tone shifts the colour after the filters, whatever the tones before it made.
    tr = r, tg = g, tb = b;
    color_head_tone16(&tr, &tg, &tb, r, g, b, midtones_tone, wm);
    color_head_tone16(&tr, &tg, &tb, r, g, b, shadows_tone, ws);
    color_head_tone16(&tr, &tg, &tb, r, g, b, highlights_tone, wh);
    color_head_preserve_exposure16(&tr, &tg, &tb, reference_fy, preserve_exposure, compensation);
  }
  blend16(c.r, c.g, c.b, (float16)(1.0f), &tr, &tg, &tb, blending, (float16)(opacity), &a);
  TSRN_Strip out = {tr, tg, tb, c.a};
  return out;
}

// The colour head of a strip weighed by the overscan mask (a mask of 1 x 1 texels means none):
// the mask weighs the finished result, so outside the picture (mask 0) the frame passes
// exactly, also where the blend would have clamped it.
TSRN_INLINE TSRN_Strip color_head_masked16(TSRN_Strip c, __read_only image2d_t overscan_mask, int2 size, int x0, int y,
                                           float yellow, float magenta, float cyan, float compensation,
                                           float preserve_exposure, float shadows_tone, float midtones_tone,
                                           float highlights_tone, float opacity, int blending) {
  TSRN_Strip out = color_head16(c, yellow, magenta, cyan, compensation, preserve_exposure, shadows_tone,
                                midtones_tone, highlights_tone, opacity, blending);
  if (get_image_width(overscan_mask) > 1 && get_image_height(overscan_mask) > 1) {
    const TSRN_Strip m = point_strip_read(overscan_mask, size, x0, y);
    out.r = c.r + (out.r - c.r) * m.r;
    out.g = c.g + (out.g - c.g) * m.g;
    out.b = c.b + (out.b - c.b) * m.b;
  }
  return out;
}

__kernel void kernel_color_head(__read_only image2d_t source, __write_only image2d_t destination,
                                __read_only image2d_t overscan_mask, float yellow, float magenta, float cyan,
                                float compensation, float preserve_exposure, float shadows_tone, float midtones_tone,
                                float highlights_tone, float opacity, int blending) {
  const int2 size = get_image_dim(destination);
  const int x0 = (int)get_global_id(0) * TSRN_STRIP;
  const int y = (int)get_global_id(1);
  if (x0 >= size.x || y >= size.y) return;
  const TSRN_Strip c = point_strip_read(source, size, x0, y);
  point_strip_write(destination, size, x0, y,
                    color_head_masked16(c, overscan_mask, size, x0, y, yellow, magenta, cyan, compensation,
                                        preserve_exposure, shadows_tone, midtones_tone, highlights_tone, opacity,
                                        blending));
}
