// Film grain: the generator fills the grain canvas (a buffer of float planes laid out as
// grain_canvas_row says) at canvas resolution, or the texels of a sub-lattice of it that the
// resampler's boxes read, and the resampler lays it over the softened frame with tonal weights.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/unary.cl"
#include "framework/shaders/shared/GrainUtils.cl"

#if GRAIN_STRIP != TSRN_STRIP
#error "grain strips read their frame rows with sampled_color_strip: the strips must agree"
#endif

// Luminance of the frame under 16 grain texels of one row, read as sampled_color does
// (exact when the sizes agree, the library's bilinear filter otherwise) from the frame rows
// under the strip read once.
TSRN_INLINE float16 grain_frame_luma16(__read_only image2d_t frame, int2 grain_size, int x0, int y)
{
    float4 c[GRAIN_STRIP];
    sampled_color_strip(frame, grain_size, x0, y, c);
    float luma[GRAIN_STRIP];
    for (int i = 0; i < GRAIN_STRIP; ++i) luma[i] = dot(c[i].xyz, kZVQ_Y_YUV_factor);
    return vload16(0, luma);
}

// The frame's luminance at the texels x0, x0 + stride, ... of a grain row: the frame texel
// nearest to each, where grain_frame_luma16 interpolates. The luminance only weighs two noises
// of one distribution against each other, so the nearest texel gives the grain the same
// statistics for a quarter of the image reads (each lane has texels of its own here, where a
// strip of adjacent texels shares them).
TSRN_INLINE float16 grain_frame_luma16_strided(__read_only image2d_t frame, int2 grain_size, int x0, int stride, int y)
{
    const int2 s = tsrn_image_size(frame);
    const float2 d = convert_float2(max(grain_size - 1, (int2)(1)));
    const float2 scale = convert_float2(s - 1);
    const int row = clamp((int)((float)y / d.y * scale.y + 0.5f), 0, s.y - 1);
    const float16 px = fmin((float)x0 + tsrn_lanes16() * (float)stride, (float)(grain_size.x - 1)) / d.x * scale.x;
    int k[GRAIN_STRIP];
    vstore16(clamp(convert_int16(px + 0.5f), 0, s.x - 1), 0, k);
    float l[GRAIN_STRIP];
    for (int i = 0; i < GRAIN_STRIP; ++i) l[i] = dot(tsrn_texel(frame, k[i], row).xyz, kZVQ_Y_YUV_factor);
    return vload16(0, l);
}

// The canvas texels a frame's grain is made of. A box of the resampler averages 3 x 3 texels
// whose noises are nearly independent (each texel's lattice point is rotated by an angle of
// its own), so a box keeps the deviation and the neighbour correlations of the whole canvas
// when it sums fewer texels of a sub-lattice and scales them up: with stride 3 the texels with
// (x + y) mod 3 = 0, three in every box (one per row); with stride 9 those with (x + 3 y) mod 9
// = 0, exactly one in every box. Two boxes then share a texel in proportion to their overlap,
// as they share canvas texels. Row y of the sub-lattice holds the columns stride * j + offset.
TSRN_INLINE int grain_lattice_offset(int stride, int y) { return (stride - ((stride / 3) * y) % stride) % stride; }

// Each work-item makes GRAIN_STRIP texels of one row of the sub-lattice: j = GRAIN_STRIP * global
// id 0 onwards, at canvas columns stride * j + grain_lattice_offset(stride, y). The noise is that
// of the whole canvas of canvas_width x canvas_height texels; the buffer holds stored_width texels
// of each of its rows generated (stride 1: the canvas's own columns), pitch halves apart.
__kernel void kernel_film_grain_generator(__read_only image2d_t frame,
                                          __global float* canvas,
                                          uint is_clustered,
                                          float cluster_size,
                                          float scale,
                                          uint colored,
                                          float color,
                                          float rotation,
                                          float timer,
                                          int canvas_width,
                                          int canvas_height,
                                          int stride,
                                          int stored_width,
                                          int rows,
                                          int pitch)
{
    const int2 size = (int2)(canvas_width, canvas_height);
    const int j0 = (int)get_global_id(0) * GRAIN_STRIP;
    const int y = (int)get_global_id(1);
    if (j0 >= stored_width || y >= rows) return;

    const int x0 = stride * j0 + grain_lattice_offset(stride, y);
    float16 luma;
    if (stride == 1) {
        luma = grain_frame_luma16(frame, size, x0, y);
    } else {
        luma = grain_frame_luma16_strided(frame, size, x0, stride, y);
    }

    const float width = (float)size.x * scale;
    const float height = (float)size.y * scale;
    const float aspect = width / height;
    const float16 gx = (float16)((float)x0) + tsrn_lanes16() * (float)stride;
    // The bits of pos seed the hash of the clustering angle: keep these quotients correctly
    // rounded (see grain_div16).
    const float16 pos_x = grain_div16(gx, width);
    const float16 pos_y = (float16)(grain_div((float)y, height));

    const float2 mult = (float2)(width / cluster_size / scale, height / cluster_size / scale);
    const float unit = 1.0f / 256.0f / cluster_size;

    const float16 t1 = (float16)(timer), t2 = (float16)(timer / 2.0f);
    // With clustering the three channel angles are equal (a noise of the position at the frame
    // timer), so one rotation and one lattice cell serve every noise; without it each channel
    // turns by its own fixed angle. One body for both keeps the kernel small for the compiler.
    const float3 angles = (float3)(1.425f, 3.892f, 5.835f) * rotation * scale;
    float16 angle = (float16)(angles.x);
    if (is_clustered != 0)
        angle = grain_snoise16_x(timer, pos_x, (float16)(timer), pos_y, (float16)(timer)) * rotation;
    float16 rx, ry;
    grain_coord_rot16(pos_x, pos_y, angle, aspect, &rx, &ry);
    rx *= mult.x;
    ry *= mult.y;
    const GrainCell16 cell = grain_cell16(rx, ry, t1, unit);
    const GrainCell16 half_cell = grain_cell16(rx, ry, t2, unit);
    const float16 g1 = grain_layer16(&cell, 0.0f, t1, unit);
    const float16 g2 = grain_layer16(&half_cell, 1.0f, t2, unit);
    const float16 g = g1 + (g2 - g1) * luma;
    float16 gg = g, gb = g;
    if (colored != 0) {
        GrainCell16 cell_g = cell, cell_b = cell;
        if (is_clustered == 0) {
            grain_coord_rot16(pos_x, pos_y, (float16)(angles.y), aspect, &rx, &ry);
            cell_g = grain_cell16(rx * mult.x, ry * mult.y, t1, unit);
            grain_coord_rot16(pos_x, pos_y, (float16)(angles.z), aspect, &rx, &ry);
            cell_b = grain_cell16(rx * mult.x, ry * mult.y, t1, unit);
        }
        gg = g + (grain_layer16(&cell_g, 1.0f, t1, unit) - g) * color;
        gb = g + (grain_layer16(&cell_b, 2.0f, t1, unit) - g) * color;
    }
    grain_canvas_write16(canvas, pitch, j0, y, g, gg, gb);
}

// Columns of grain texels one strip's boxes may span before the strip reads box by box.
#define GRAIN_BOX_COLUMNS 64

// The 3 x 3 box means of the grain canvas (gsize texels, rows pitch floats apart) around
// (qx[i], qy) for a strip, the edge texels repeated outside the canvas. Neighbouring boxes share
// columns (a strip of 16 pixels of a 2160p frame spans about 25 columns of the default canvas,
// not 48), so each column's three-row sum is made once.
TSRN_INLINE void grain_box16(__global const float* canvas, int pitch, int2 gsize, const int* qx, int qy, float* r,
                             float* g, float* b)
{
    const int y0 = clamp(qy - 1, 0, gsize.y - 1), y1 = clamp(qy, 0, gsize.y - 1), y2 = clamp(qy + 1, 0, gsize.y - 1);
    __global const float* rows[3][3];
    for (int c = 0; c < 3; ++c) {
        rows[c][0] = canvas + grain_canvas_row(pitch, y0, c);
        rows[c][1] = canvas + grain_canvas_row(pitch, y1, c);
        rows[c][2] = canvas + grain_canvas_row(pitch, y2, c);
    }
    int lo = qx[0], hi = qx[0];
    for (int i = 1; i < GRAIN_STRIP; ++i) {
        lo = min(lo, qx[i]);
        hi = max(hi, qx[i]);
    }
    // In long: a degenerate scale may leave coordinates far apart.
    if ((long)hi - (long)lo + 3 <= GRAIN_BOX_COLUMNS) {
        const int first = lo - 1;
        const int span = hi + 2 - first;
        float sr[GRAIN_BOX_COLUMNS], sg[GRAIN_BOX_COLUMNS], sb[GRAIN_BOX_COLUMNS];
        if (first >= 0 && first + span <= gsize.x && first + GRAIN_BOX_COLUMNS <= pitch) {
            // Inside the canvas no column is clamped: the sums are made sixteen columns at a time
            // (those past the span are loaded, never used; the rows' padding keeps them in the
            // buffer).
            for (int k = 0; k < span; k += GRAIN_STRIP) {
                vstore16(vload16(0, rows[0][0] + first + k) + vload16(0, rows[0][1] + first + k) +
                             vload16(0, rows[0][2] + first + k), 0, sr + k);
                vstore16(vload16(0, rows[1][0] + first + k) + vload16(0, rows[1][1] + first + k) +
                             vload16(0, rows[1][2] + first + k), 0, sg + k);
                vstore16(vload16(0, rows[2][0] + first + k) + vload16(0, rows[2][1] + first + k) +
                             vload16(0, rows[2][2] + first + k), 0, sb + k);
            }
        } else {
            for (int c = 0; c < span; ++c) {
                const int x = clamp(first + c, 0, gsize.x - 1);
                sr[c] = rows[0][0][x] + rows[0][1][x] + rows[0][2][x];
                sg[c] = rows[1][0][x] + rows[1][1][x] + rows[1][2][x];
                sb[c] = rows[2][0][x] + rows[2][1][x] + rows[2][2][x];
            }
        }
        for (int i = 0; i < GRAIN_STRIP; ++i) {
            const int c = qx[i] - first;
            r[i] = (sr[c - 1] + sr[c] + sr[c + 1]) * (1.0f / 9.0f);
            g[i] = (sg[c - 1] + sg[c] + sg[c + 1]) * (1.0f / 9.0f);
            b[i] = (sb[c - 1] + sb[c] + sb[c + 1]) * (1.0f / 9.0f);
        }
        return;
    }
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        float3 s = (float3)(0.0f);
        for (int j = 0; j < 3; ++j)
            for (int k = -1; k <= 1; ++k) {
                const int x = clamp(qx[i] + k, 0, gsize.x - 1);
                s += (float3)(rows[0][j][x], rows[1][j][x], rows[2][j][x]);
            }
        s *= 1.0f / 9.0f;
        r[i] = s.x; g[i] = s.y; b[i] = s.z;
    }
}

// The boxes around (qx[i], qy) made of the sub-lattice of stride 3 or 9 (grain_lattice_offset):
// the deviations from 0.5 of the box's lattice texels summed and scaled to the deviation of a
// mean of nine texels (sqrt(3) / 9 for three texels, 1 / 3 for one). At the canvas edges a
// lattice texel outside the generated region moves by a lattice period (stride columns or
// three rows) back inside, as the whole canvas repeats its edge texels there.
// Called with a literal stride, so its remainders and quotients need no division.
GRAIN_STRIP_INLINE void grain_lattice_box16(__global const float* canvas, int pitch, int2 region, int stored_width,
                                            int stride, const int* qx, int qy, float* r, float* g, float* b)
{
    float sr[GRAIN_STRIP], sg[GRAIN_STRIP], sb[GRAIN_STRIP];
    for (int i = 0; i < GRAIN_STRIP; ++i) sr[i] = sg[i] = sb[i] = 0.0f;
    for (int dy = -1; dy <= 1; ++dy) {
        const int y = qy + dy;
        const int offset = grain_lattice_offset(stride, y);
        const int row = clamp(y < 0 ? y + 3 : (y > region.y - 1 ? y - 3 : y), 0, region.y - 1);
        __global const float* red = canvas + grain_canvas_row(pitch, row, 0);
        __global const float* green = canvas + grain_canvas_row(pitch, row, 1);
        __global const float* blue = canvas + grain_canvas_row(pitch, row, 2);
        for (int i = 0; i < GRAIN_STRIP; ++i) {
            // The box's stored texel in this row, if it has one here.
            const int first = qx[i] - 1;
            const int d = (offset - first) % stride;
            int x = first + (d < 0 ? d + stride : d);
            if (x > qx[i] + 1) continue;
            if (x < 0) x += stride;
            if (x > region.x - 1) x -= stride;
            const int j = clamp(max(x, 0) / stride, 0, stored_width - 1);
            sr[i] += red[j] - 0.5f;
            sg[i] += green[j] - 0.5f;
            sb[i] += blue[j] - 0.5f;
        }
    }
    const float norm = stride == 9 ? 1.0f / 3.0f : 0.19245009f;
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        r[i] = sr[i] * norm + 0.5f;
        g[i] = sg[i] * norm + 0.5f;
        b[i] = sb[i] * norm + 0.5f;
    }
}

// Lays the grain over the frame colours r0, g0, b0, a0 of a strip (16 pixels of row y from x0)
// and writes it: the grain columns under the strip are read once, the tonal weights and the
// overlay computed in float16 arithmetic.
GRAIN_STRIP_INLINE void grain_resample_strip(__write_only image2d_t destination, int2 size, int x0, int y,
                                             __global const float* canvas, float scale, float amount, float shadows,
                                             float midtones, float highlights, __read_only image2d_t mask,
                                             int canvas_width, int canvas_height, int stride, int stored_width,
                                             int rows, int pitch, float16 r0, float16 g0, float16 b0, float16 a0)
{
    // The box centres are placed on the whole canvas; the buffer holds the region of it they
    // reach (stored_width texels of each of its rows: the region's columns at stride 1).
    const int2 gsize = (int2)(canvas_width, canvas_height);
    const int2 region = (int2)(min(stored_width * stride, canvas_width), rows);
    const int2 msize = get_image_dim(mask);
    const bool has_mask = msize.x > 1 && msize.y > 1;
    // A frame one texel wide or high maps to the grain texture's first row or column
    // instead of dividing by zero.
    const float2 last = convert_float2(max(size - 1, (int2)(1)));
    const float2 extent = (float2)((float)gsize.x, (float)gsize.y) / scale;

    float gr[GRAIN_STRIP], gg[GRAIN_STRIP], gb[GRAIN_STRIP], gain[GRAIN_STRIP];
    int qx[GRAIN_STRIP];
    int qy = 0;
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        const int2 gid = (int2)(min(x0 + i, size.x - 1), y);
        const int2 q = convert_int2(convert_float2(gid) / last * extent);
        qx[i] = q.x;
        qy = q.y;
    }
    if (stride == 1)
        grain_box16(canvas, pitch, (int2)(stored_width, region.y), qx, qy, gr, gg, gb);
    else if (stride == 9)
        grain_lattice_box16(canvas, pitch, region, stored_width, 9, qx, qy, gr, gg, gb);
    else
        grain_lattice_box16(canvas, pitch, region, stored_width, 3, qx, qy, gr, gg, gb);
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        float h = 1.0f;
        if (has_mask) {
            const float3 m = sampled_color(mask, size, (int2)(min(x0 + i, size.x - 1), y)).xyz;
            gr[i] *= m.x;
            gg[i] *= m.y;
            gb[i] *= m.z;
            h = dot(m, kZVQ_Y_YUV_factor);
        }
        gain[i] = h;
    }

    float16 r = r0, g = g0, b = b0;
    grain_tonal_overlay16(&r, &g, &b, vload16(0, gr), vload16(0, gg), vload16(0, gb), amount, shadows, midtones,
                          highlights, vload16(0, gain));

    // blend_normal(c, (rgb, 0.5)), lane by lane in vector form.
    float cr[GRAIN_STRIP], cg[GRAIN_STRIP], cb[GRAIN_STRIP], ca[GRAIN_STRIP];
    const float16 alpha = 0.5f + a0 * 0.5f;
    const float16 divisor = select(alpha, alpha + 1.0f, alpha <= 0.0f);
    vstore16(clamp((r * 0.5f + r0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cr);
    vstore16(clamp((g * 0.5f + g0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cg);
    vstore16(clamp((b * 0.5f + b0 * a0 * 0.5f) / divisor, 0.0f, 1.0f), 0, cb);
    vstore16(clamp(alpha, 0.0f, 1.0f), 0, ca);
    const int n = min(GRAIN_STRIP, size.x - x0);
    for (int i = 0; i < n; ++i) write_image(destination, (int2)(x0 + i, y), (float4)(cr[i], cg[i], cb[i], ca[i]));
}

// Lays the grain over the (softened) frame image, 16 pixels of a row per work-item, the frame
// row under the strip read once. Source and destination are different images.
__kernel void kernel_film_grain_resampler(__read_only image2d_t source,
                                          __write_only image2d_t destination,
                                          __global const float* canvas,
                                          float scale,
                                          float amount,
                                          float shadows,
                                          float midtones,
                                          float highlights,
                                          __read_only image2d_t mask,
                                          int canvas_width,
                                          int canvas_height,
                                          int stride,
                                          int stored_width,
                                          int rows,
                                          int pitch)
{
    const int2 size = get_image_dim(destination);
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y) return;

    float4 frame[GRAIN_STRIP];
    sampled_color_strip(source, size, x0, y, frame);
    float cr[GRAIN_STRIP], cg[GRAIN_STRIP], cb[GRAIN_STRIP], ca[GRAIN_STRIP];
    for (int i = 0; i < GRAIN_STRIP; ++i) {
        cr[i] = frame[i].x; cg[i] = frame[i].y; cb[i] = frame[i].z; ca[i] = frame[i].w;
    }
    grain_resample_strip(destination, size, x0, y, canvas, scale, amount, shadows, midtones, highlights, mask,
                         canvas_width, canvas_height, stride, stored_width, rows, pitch, vload16(0, cr),
                         vload16(0, cg), vload16(0, cb), vload16(0, ca));
}

// The same over a frame softened on the way: its rows as the softening's row pass left them in
// float planes (frame_stride floats a row, planes frame_stride * height apart, alpha as read),
// each colour channel convolved down the columns here, with the weights of the softening's
// column pass, as that pass would have written it.
__kernel void kernel_film_grain_resampler_rows(__global const float* frame,
                                               __write_only image2d_t destination,
                                               __global const float* canvas,
                                               float scale,
                                               float amount,
                                               float shadows,
                                               float midtones,
                                               float highlights,
                                               __read_only image2d_t mask,
                                               int canvas_width,
                                               int canvas_height,
                                               int stride,
                                               int stored_width,
                                               int rows,
                                               int pitch,
                                               int frame_stride,
                                               __global const float* weights,
                                               int count)
{
    const int2 size = get_image_dim(destination);
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y) return;

    const size_t plane = (size_t)frame_stride * (size_t)size.y;
    const float16 r0 = unary_column_sum(frame, frame_stride, x0, y, size.y, weights, count, TSRN_ADDRESS_CLAMP);
    const float16 g0 = unary_column_sum(frame + plane, frame_stride, x0, y, size.y, weights, count, TSRN_ADDRESS_CLAMP);
    const float16 b0 =
        unary_column_sum(frame + 2 * plane, frame_stride, x0, y, size.y, weights, count, TSRN_ADDRESS_CLAMP);
    const float16 a0 = vload16(0, frame + 3 * plane + (size_t)y * (size_t)frame_stride + (size_t)x0);
    grain_resample_strip(destination, size, x0, y, canvas, scale, amount, shadows, midtones, highlights, mask,
                         canvas_width, canvas_height, stride, stored_width, rows, pitch, r0, g0, b0, a0);
}
