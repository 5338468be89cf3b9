// Scanner grain: noise computed at frame resolution and laid over the frame in one pass.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"
#include "gpu/kernels/blend.cl"
#include "framework/shaders/shared/GrainUtils.cl"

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
    Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
    if (!get_texel_boundary(tex)) return;

    const float4 c = sampled_color(source, tex.size, tex.gid);
    const float4 sn = snoise(timer, c);
    const float t = 0.01f * timer + 0.99f * (sn.x + sn.y + sn.z + sn.w) / 4.0f;

    const float width = (float)tex.size.x, height = (float)tex.size.y;
    const float2 u = convert_float2(tex.gid) / convert_float2(max(tex.size - 1, (int2)(1)));
    const float unit = (1.0f / 256.0f) * cluster_size;
    const float2 mult = (float2)(width / scale, height / scale);

    const float2 pR = coord_rot(u, t + 1.425f, width, height) * mult;
    float3 noise = (float3)(pnoise3D((float3)(pR, 0.0f), t, unit));
    if (colored != 0) {
        const float2 pG = coord_rot(u, t + 3.892f, width, height) * mult;
        const float2 pB = coord_rot(u, t + 5.835f, width, height) * mult;
        noise.y = noise.x + (pnoise3D((float3)(pG, 1.0f), t, unit) - noise.x) * color;
        noise.z = noise.x + (pnoise3D((float3)(pB, 2.0f), t, unit) - noise.x) * color;
    }

    const float3 rgb = grain_tonal_overlay(c.xyz, noise + 0.5f, amount, shadows, midtones, highlights, 1.0f);
    float4 result = blend_normal(c, (float4)(rgb, 0.5f));
    result.w = 1.0f;
    write_image(destination, tex.gid, result);
}
