// Gate weave: the picture scaled, turned and shifted a little, as a frame wanders in the gate.

#include "gpu/kernels/common.cl"

// The read position is worked out in source texels around the frame centre, with the vertical
// offset measured in widths so that the turn keeps the picture's proportions; the reference
// point is the texel centre. At zero weave the position is exactly the texel itself and the
// filter returns it unchanged (a position of gid/size would blend four texels by half).
// Bilinear filtering with clamped reads equals the linear, mirrored-repeat sampler over the
// range that is written ([0, 1] in normalised coordinates).
__kernel void kernel_gate_weave(__read_only image2d_t source,
                                __write_only image2d_t destination,
                                float scale,
                                float x,
                                float y,
                                float angle)
{
    Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
    if (!get_texel_boundary(tex)) return;

    const float2 size = convert_float2(tex.size);
    const float2 half_size = 0.5f * size;
    const float2 d = convert_float2(tex.gid) + 0.5f - half_size;
    const float c = cos(angle), s = sin(angle);
    const float2 p = (float2)(scale * (c * d.x + s * d.y), scale * (-s * d.x + c * d.y)) +
                     (float2)(x, y) * size + half_size - 0.5f;
    if (p.x < -0.5f || p.y < -0.5f || p.x > size.x - 0.5f || p.y > size.y - 0.5f) return;

    const float2 base = floor(p);
    const float2 f = p - base;
    const int2 q = convert_int2(base);
    const float4 q00 = read_image(source, q);
    const float4 q10 = read_image(source, q + (int2)(1, 0));
    const float4 q01 = read_image(source, q + (int2)(0, 1));
    const float4 q11 = read_image(source, q + (int2)(1, 1));
    write_image(destination, tex.gid, mix(mix(q00, q10, f.x), mix(q01, q11, f.x), f.y));
}
