// Output blend: the processed frame mixed back with the frame as it entered the chain.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"

// A strip of OUTPUT_BLEND_STRIP texels of a row per work item (framework/StripKernel.h): the
// image calls are the whole cost of this pass, and sampler-less reads are the cheapest. An
// unprocessed frame of another size is resampled as every stage reads a source.
#define OUTPUT_BLEND_STRIP 16

// The blend of one texel at `at` of a frame of `size`: colour from the mix, alpha from the
// unprocessed frame. At full opacity the processed colour passes as it is; o + (c - o) would
// round it.
TSRN_INLINE float4 output_blend_texel(__read_only image2d_t source, __read_only image2d_t unprocessed, int2 size,
                                      int2 at, bool direct, float opacity) {
    const float4 c = direct ? read_imagef(source, at) : sampled_color(source, size, at);
    const float4 o = direct ? read_imagef(unprocessed, at) : sampled_color(unprocessed, size, at);
    const float3 rgb = opacity == 1.0f ? c.xyz : o.xyz + (c.xyz - o.xyz) * opacity;
    return (float4)(rgb, o.w);
}

TSRN_INLINE bool output_blend_direct(__read_only image2d_t source, __read_only image2d_t unprocessed, int2 size) {
    return all(get_image_dim(source) == size) && all(get_image_dim(unprocessed) == size);
}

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
    const bool direct = output_blend_direct(source, unprocessed, size);
    for (int j = 0; j < n; ++j) {
        const int2 at = (int2)(x0 + j, y);
        write_imagef(destination, at, output_blend_texel(source, unprocessed, size, at, direct, opacity));
    }
}

// The same blend written straight into float RGBA rows (the host's output frame, the last pass
// of a frame): no destination image is written and read back. Row y of the frame starts at
// element first_row + y * row_stride of rows; a negative stride walks the rows downwards.
__kernel void kernel_tessaran_output_blend_rows(__read_only image2d_t source,
                                                __global float* rows,
                                                long first_row,
                                                long row_stride,
                                                __read_only image2d_t unprocessed,
                                                float opacity,
                                                int2 size)
{
    const int x0 = (int)get_global_id(0) * OUTPUT_BLEND_STRIP;
    const int y = (int)get_global_id(1);
    if (x0 >= size.x || y >= size.y) return;
    const int n = min(OUTPUT_BLEND_STRIP, size.x - x0);
    const bool direct = output_blend_direct(source, unprocessed, size);
    __global float* row = rows + first_row + (long)y * row_stride;
    for (int j = 0; j < n; ++j) {
        const int2 at = (int2)(x0 + j, y);
        vstore4(output_blend_texel(source, unprocessed, size, at, direct, opacity), x0 + j, row);
    }
}
