// Output blend: the processed frame mixed back with the frame as it entered the chain.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"

// A strip of OUTPUT_BLEND_STRIP texels of a row per work item (framework/StripKernel.h): the
// image calls are the whole cost of this pass, and sampler-less reads are the cheapest. An
// unprocessed frame of another size is resampled as every stage reads a source.
#define OUTPUT_BLEND_STRIP 16

__kernel void kernel_tessaran_output_blend(__read_only image2d_t source,
                                           __write_only image2d_t destination,
                                           __read_only image2d_t unprocessed,
                                           float opacity)
{
    const int2 size = get_image_dim(destination);
    const int x0 = (int)get_global_id(0) * OUTPUT_BLEND_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y) return;
    const int n = min(OUTPUT_BLEND_STRIP, size.x - x0);
    const bool direct = all(get_image_dim(source) == size) && all(get_image_dim(unprocessed) == size);
    for (int j = 0; j < n; ++j) {
        const int2 at = (int2)(x0 + j, y);
        const float4 c = direct ? read_imagef(source, at) : sampled_color(source, size, at);
        const float4 o = direct ? read_imagef(unprocessed, at) : sampled_color(unprocessed, size, at);
        write_imagef(destination, at, (float4)(o.xyz + (c.xyz - o.xyz) * opacity, o.w));
    }
}
