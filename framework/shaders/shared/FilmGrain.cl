// Film grain: the generator fills a half-float grain texture at canvas resolution, the
// resampler lays it over the softened frame with tonal weights.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/GrainUtils.cl"

// Luminance of the frame under 16 grain texels of one row, read as sampled_color does
// (exact when the sizes agree, the library's bilinear filter otherwise).
TSRN_INLINE float16 grain_frame_luma16(__read_only image2d_t frame, int2 grain_size, int x0, int y)
{
    const int2 fsize = get_image_dim(frame);
    float luma[GRAIN_STRIP];
    if (fsize.x == grain_size.x && fsize.y == grain_size.y) {
        for (int i = 0; i < GRAIN_STRIP; ++i)
            luma[i] = dot(read_image(frame, (int2)(min(x0 + i, grain_size.x - 1), y)).xyz, kZVQ_Y_YUV_factor);
    } else {
        for (int i = 0; i < GRAIN_STRIP; ++i) {
            const int2 gid = (int2)(min(x0 + i, grain_size.x - 1), y);
            luma[i] = dot(sampled_color(frame, grain_size, gid).xyz, kZVQ_Y_YUV_factor);
        }
    }
    return vload16(0, luma);
}

// Each work-item makes GRAIN_STRIP texels of one row: x = GRAIN_STRIP * global id 0.
__kernel void kernel_film_grain_generator(__read_only image2d_t frame,
                                          __write_only image2d_t grain,
                                          uint is_clustered,
                                          float cluster_size,
                                          float scale,
                                          uint colored,
                                          float color,
                                          float rotation,
                                          float timer)
{
    const int2 size = get_image_dim(grain);
    const int x0 = (int)get_global_id(0) * GRAIN_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y) return;

    const float16 luma = grain_frame_luma16(frame, size, x0, y);

    const float width = (float)size.x * scale;
    const float height = (float)size.y * scale;
    const float aspect = width / height;
    const float16 gx = (float16)((float)x0) + (float16)(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f,
                                                       8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f);
    // The bits of pos seed the hash of the clustering angle: keep these quotients correctly
    // rounded (see grain_div16).
    const float16 pos_x = grain_div16(gx, width);
    const float16 pos_y = (float16)(grain_div((float)y, height));

    const float2 mult = (float2)(width / cluster_size / scale, height / cluster_size / scale);
    const float unit = 1.0f / 256.0f / cluster_size;

    float16 g;
    if (is_clustered != 0) {
        // With clustering the three channel angles are equal, so one rotation and one
        // lattice cell serve every noise at the frame timer.
        const float16 angle = grain_snoise16_x(timer, pos_x, (float16)(timer), pos_y, (float16)(timer)) * rotation;
        float16 rx, ry;
        grain_coord_rot16(pos_x, pos_y, angle, aspect, &rx, &ry);
        rx *= mult.x;
        ry *= mult.y;
        const GrainCell16 cell = grain_cell16(rx, ry, timer, unit);
        const GrainCell16 half_cell = grain_cell16(rx, ry, timer / 2.0f, unit);
        const float16 g1 = grain_layer16(&cell, 0.0f, timer, unit);
        const float16 g2 = grain_layer16(&half_cell, 1.0f, timer / 2.0f, unit);
        g = g1 + (g2 - g1) * luma;
        float16 gg = g, gb = g;
        if (colored != 0) {
            gg = g + (grain_layer16(&cell, 1.0f, timer, unit) - g) * color;
            gb = g + (grain_layer16(&cell, 2.0f, timer, unit) - g) * color;
        }
        grain_write16(grain, size, x0, y, g, gg, gb);
    } else {
        const float3 angles = (float3)(1.425f, 3.892f, 5.835f) * rotation * scale;
        float16 rx, ry;
        grain_coord_rot16(pos_x, pos_y, (float16)(angles.x), aspect, &rx, &ry);
        rx *= mult.x;
        ry *= mult.y;
        const GrainCell16 cell = grain_cell16(rx, ry, timer, unit);
        const GrainCell16 half_cell = grain_cell16(rx, ry, timer / 2.0f, unit);
        const float16 g1 = grain_layer16(&cell, 0.0f, timer, unit);
        const float16 g2 = grain_layer16(&half_cell, 1.0f, timer / 2.0f, unit);
        g = g1 + (g2 - g1) * luma;
        float16 gg = g, gb = g;
        if (colored != 0) {
            grain_coord_rot16(pos_x, pos_y, (float16)(angles.y), aspect, &rx, &ry);
            const GrainCell16 cell_g = grain_cell16(rx * mult.x, ry * mult.y, timer, unit);
            gg = g + (grain_layer16(&cell_g, 1.0f, timer, unit) - g) * color;
            grain_coord_rot16(pos_x, pos_y, (float16)(angles.z), aspect, &rx, &ry);
            const GrainCell16 cell_b = grain_cell16(rx * mult.x, ry * mult.y, timer, unit);
            gb = g + (grain_layer16(&cell_b, 2.0f, timer, unit) - g) * color;
        }
        grain_write16(grain, size, x0, y, g, gg, gb);
    }
}

// Lays the grain texture over the (softened) frame. Input and output are the same texture in
// the stage; each work-item reads only the texel it writes.
__kernel void kernel_film_grain_resampler(__read_only image2d_t source,
                                          __write_only image2d_t destination,
                                          __read_only image2d_t grain,
                                          float scale,
                                          float amount,
                                          float shadows,
                                          float midtones,
                                          float highlights,
                                          __read_only image2d_t mask)
{
    Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
    if (!get_texel_boundary(tex)) return;

    const float4 c = sampled_color(source, tex.size, tex.gid);
    const int2 gsize = get_image_dim(grain);
    // A frame one texel wide or high maps to the grain texture's first row or column
    // instead of dividing by zero.
    const float2 u = convert_float2(tex.gid) / convert_float2(max(tex.size - 1, (int2)(1)));
    const int2 q = convert_int2(u * ((float2)((float)gsize.x, (float)gsize.y) / scale));

    float3 g = (float3)(0.0f);
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            g += read_image(grain, q + (int2)(i, j)).xyz;
    g *= 1.0f / 9.0f;

    float h = 1.0f;
    const int2 msize = get_image_dim(mask);
    if (msize.x > 1 && msize.y > 1) {
        const float3 m = sampled_color(mask, tex.size, tex.gid).xyz;
        g *= m;
        h = dot(m, kZVQ_Y_YUV_factor);
    }

    const float3 rgb = grain_tonal_overlay(c.xyz, g, amount, shadows, midtones, highlights, h);
    write_image(destination, tex.gid, blend_normal(c, (float4)(rgb, 0.5f)));
}
