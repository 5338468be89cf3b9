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

// pnoise3D((p, layer), t, unit) of an integer layer at the point u rotated by angle + t, per
// lane (the upper z layer drops out as in grain_layer16).
TSRN_INLINE float16 scan_grain_noise16(float16 ux, float16 uy, float16 t, float angle, float aspect, float2 mult,
                                       float layer, float unit)
{
    float16 rx, ry;
    grain_coord_rot16(ux, uy, t + angle, aspect, &rx, &ry);
    const GrainCell16 cell = grain_cell16(rx * mult.x, ry * mult.y, t, unit);
    return grain_layer16(&cell, layer, t, unit);
}

// The softening of the frame done on the fly: the separable convolution with the list
// taps[0 .. count - 1] (odd count, at most SCAN_GRAIN_MAX_TAPS) along the rows, then down the
// columns, edges clamped, alpha as read. The sums run tap by tap in the order of the strip passes
// of the convolution (unary_kernels.cl), in float as its intermediate image holds them. A
// work-item grains SCAN_GRAIN_ROWS strips stacked in one column, so the rows under them are read
// and summed once for all of them: (16 + count - 1) x (rows + count - 1) texels, where the two
// passes took about five image calls per texel and tap pair.
#define SCAN_GRAIN_MAX_TAPS 15
#define SCAN_GRAIN_ROWS 4
#define SCAN_GRAIN_LINE (GRAIN_STRIP + SCAN_GRAIN_MAX_TAPS - 1)
#define SCAN_GRAIN_SUM_ROWS (SCAN_GRAIN_ROWS + SCAN_GRAIN_MAX_TAPS - 1)

// The row sums of one source row for the strip at x0.
TSRN_INLINE void scan_grain_row_sums(__read_only image2d_t source, int2 size, int x0, int row, const float* taps,
                                     int count, float16* r, float16* g, float16* b, float16* a)
{
    const int reach = count / 2;
    float l0[SCAN_GRAIN_LINE], l1[SCAN_GRAIN_LINE], l2[SCAN_GRAIN_LINE], l3[SCAN_GRAIN_LINE];
    for (int k = 0; k < GRAIN_STRIP + 2 * reach; ++k) {
        const float4 c = tsrn_texel(source, clamp(x0 - reach + k, 0, size.x - 1), row);
        l0[k] = c.x, l1[k] = c.y, l2[k] = c.z, l3[k] = c.w;
    }
    float16 sr = (float16)(0.0f), sg = (float16)(0.0f), sb = (float16)(0.0f);
    for (int i = 0; i < count; ++i) {
        sr += vload16(0, l0 + i) * taps[i];
        sg += vload16(0, l1 + i) * taps[i];
        sb += vload16(0, l2 + i) * taps[i];
    }
    *r = sr, *g = sg, *b = sb;
    *a = vload16(0, l3 + reach);
}

// The grain of one strip laid over its frame colour (r0, g0, b0, a0) and written.
TSRN_INLINE void scan_grain_strip(__write_only image2d_t destination, int2 size, int x0, int y, float16 r0,
                                  float16 g0, float16 b0, float16 a0, float scale, float amount, float shadows,
                                  float midtones, float highlights, float cluster_size, uint colored, float color,
                                  float timer)
{
    const float16 t = scan_grain_timer16(timer, r0, g0, b0, a0);

    const float width = (float)size.x, height = (float)size.y;
    const float aspect = width / height;
    const float2 last = convert_float2(max(size - 1, (int2)(1)));
    const float16 gx = (float16)((float)x0) + tsrn_lanes16();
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
    float cr[GRAIN_STRIP], cg[GRAIN_STRIP], cb[GRAIN_STRIP];
    vstore16(clamp((r * 0.5f + r0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cr);
    vstore16(clamp((g * 0.5f + g0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cg);
    vstore16(clamp((b * 0.5f + b0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cb);
    const int n = min(GRAIN_STRIP, size.x - x0);
    for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(cr[i], cg[i], cb[i], 1.0f));
}

// SCAN_GRAIN_ROWS strips of GRAIN_STRIP pixels per work-item, stacked: x = GRAIN_STRIP * global
// id 0, y from SCAN_GRAIN_ROWS * global id 1. The frame under a strip is read once, the noise and
// the overlay computed in float16 arithmetic. Source and destination are different images. With
// soften_count 0 the source is the frame as it is to be grained (already softened, or sampled to
// the destination's size); with an odd soften_count the source, of the destination's size, is
// softened here with the list in soften (in list order).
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
                                float timer,
                                float16 soften,
                                int soften_count)
{
    const int2 size = get_image_dim(destination);
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;
    const int y0 = (int)get_global_id(1) * SCAN_GRAIN_ROWS;
    if (x0 >= size.x || y0 >= size.y) return;
    const int rows = min(SCAN_GRAIN_ROWS, size.y - y0);

    if (soften_count <= 0) {
        for (int y = y0; y < y0 + rows; ++y) {
            float4 frame[GRAIN_STRIP];
            sampled_color_strip(source, size, x0, y, frame);
            float cr[GRAIN_STRIP], cg[GRAIN_STRIP], cb[GRAIN_STRIP], ca[GRAIN_STRIP];
            for (int i = 0; i < GRAIN_STRIP; ++i) {
                cr[i] = frame[i].x; cg[i] = frame[i].y; cb[i] = frame[i].z; ca[i] = frame[i].w;
            }
            scan_grain_strip(destination, size, x0, y, vload16(0, cr), vload16(0, cg), vload16(0, cb),
                             vload16(0, ca), scale, amount, shadows, midtones, highlights, cluster_size, colored,
                             color, timer);
        }
        return;
    }

    float taps[16];
    vstore16(soften, 0, taps);
    const int count = min(soften_count, SCAN_GRAIN_MAX_TAPS), reach = count / 2;
    // Row sums of the source rows y0 - reach .. y0 + rows - 1 + reach, alpha of the strips' own.
    float16 sr[SCAN_GRAIN_SUM_ROWS], sg[SCAN_GRAIN_SUM_ROWS], sb[SCAN_GRAIN_SUM_ROWS], sa[SCAN_GRAIN_SUM_ROWS];
    for (int j = 0; j < rows + 2 * reach; ++j)
        scan_grain_row_sums(source, size, x0, clamp(y0 - reach + j, 0, size.y - 1), taps, count, &sr[j], &sg[j],
                            &sb[j], &sa[j]);
    for (int i = 0; i < rows; ++i) {
        float16 r0 = (float16)(0.0f), g0 = (float16)(0.0f), b0 = (float16)(0.0f);
        for (int j = 0; j < count; ++j) {
            r0 += sr[i + j] * taps[j];
            g0 += sg[i + j] * taps[j];
            b0 += sb[i + j] * taps[j];
        }
        scan_grain_strip(destination, size, x0, y0 + i, r0, g0, b0, sa[i + reach], scale, amount, shadows, midtones,
                         highlights, cluster_size, colored, color, timer);
    }
}
