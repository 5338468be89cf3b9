// Scanner grain: noise computed at frame resolution and laid over the frame in one pass.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/GrainUtils.cl"

#if GRAIN_STRIP != TSRN_STRIP
#error "grain strips read their frame rows with sampled_color_strip: the strips must agree"
#endif

// The timer of each pixel: 0.01 timer + 0.99 times the mean of snoise(timer, colour). The four
// components of that snoise come from one gradient value p: x, y and z are p, w is
// 1.5 - (|p| + |p| + |p|).
TSRN_INLINE float16 scan_grain_timer16(float timer, float16 r, float16 g, float16 b, float16 a)
{
    const float16 p = grain_snoise16_x(timer, r, g, b, a);
    const float16 ap = fabs(p);
    const float16 w = 1.5f - (ap + ap + ap);
    return 0.01f * timer + 0.99f * (p + p + p + w) / 4.0f;
}

// pnoise3D of one integer layer at the point u rotated by angle + t, per lane.
TSRN_INLINE float16 scan_grain_noise16(float16 ux, float16 uy, float16 t, float angle, float aspect, float2 mult,
                                       float layer, float unit)
{
    float16 rx, ry;
    grain_coord_rot16(ux, uy, t + angle, aspect, &rx, &ry);
    const GrainCell16 cell = grain_cell16(rx * mult.x, ry * mult.y, t, unit);
    return grain_layer16(&cell, layer, t, unit);
}

// GRAIN_STRIP pixels of one row per work-item: x = GRAIN_STRIP * global id 0. The frame row
// under the strip is read once, the noise and the overlay computed in float16 arithmetic. Source and
// destination are different images of one size.
__kernel void kernel_scan_grain(__read_only image2d_t source,
                                __write_only image2d_t destination,
                                float scale,
                                float amount,
                                float shadows,
                                float midtones,
                                float highlights,
                                float cluster_size,
                                uint colored,
                                float color,
                                float rotation,
                                float timer)
{
    const int2 size = get_image_dim(destination);
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y) return;

    float cr[GRAIN_STRIP], cg[GRAIN_STRIP], cb[GRAIN_STRIP], ca[GRAIN_STRIP];
    float4 frame[GRAIN_STRIP];
    sampled_color_strip(source, size, x0, y, frame);
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        cr[i] = frame[i].x; cg[i] = frame[i].y; cb[i] = frame[i].z; ca[i] = frame[i].w;
    }
    const float16 r0 = vload16(0, cr), g0 = vload16(0, cg), b0 = vload16(0, cb), a0 = vload16(0, ca);
    const float16 t = scan_grain_timer16(timer, r0, g0, b0, a0);

    const float width = (float)size.x, height = (float)size.y;
    const float aspect = width / height;
    const float2 last = convert_float2(max(size - 1, (int2)(1)));
    const float16 gx = (float16)((float)x0) + (float16)(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f,
                                                       8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f);
    const float16 ux = gx / last.x;
    const float16 uy = (float16)((float)y / last.y);
    const float unit = (1.0f / 256.0f) * cluster_size;
    const float2 mult = (float2)(width / scale, height / scale);

    const float16 nr = scan_grain_noise16(ux, uy, t, 1.425f, aspect, mult, 0.0f, unit);
    float16 ng = nr, nb = nr;
    if (colored != 0) {
        ng = nr + (scan_grain_noise16(ux, uy, t, 3.892f, aspect, mult, 1.0f, unit) - nr) * color;
        nb = nr + (scan_grain_noise16(ux, uy, t, 5.835f, aspect, mult, 2.0f, unit) - nr) * color;
    }

    float16 r = r0, g = g0, b = b0;
    grain_tonal_overlay16(&r, &g, &b, nr + 0.5f, ng + 0.5f, nb + 0.5f, amount, shadows, midtones, highlights,
                          (float16)(1.0f));

    // blend_normal(c, (rgb, 0.5)) with the alpha then made opaque.
    const float16 alpha = 0.5f + a0 * 0.5f;
    const float16 divisor = select(alpha, alpha + 1.0f, alpha <= 0.0f);
    vstore16(clamp((r * 0.5f + r0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cr);
    vstore16(clamp((g * 0.5f + g0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cg);
    vstore16(clamp((b * 0.5f + b0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cb);
    const int n = min(GRAIN_STRIP, size.x - x0);
    for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(cr[i], cg[i], cb[i], 1.0f));
}
