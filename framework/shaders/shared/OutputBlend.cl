// Output blend: the processed frame mixed back with the frame as it entered the chain.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"

__kernel void kernel_tessaran_output_blend(__read_only image2d_t source,
                                           __write_only image2d_t destination,
                                           __read_only image2d_t unprocessed,
                                           float opacity)
{
    Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
    if (!get_texel_boundary(tex)) return;
    const float4 c = sampled_color(source, tex.size, tex.gid);
    const float4 o = sampled_color(unprocessed, tex.size, tex.gid);
    write_image(destination, tex.gid, (float4)(o.xyz + (c.xyz - o.xyz) * opacity, o.w));
}
