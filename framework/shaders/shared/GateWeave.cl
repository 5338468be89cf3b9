// Gate weave: the picture scaled, turned and shifted a little, as a frame wanders in the gate.

#include "gpu/kernels/rgba_plane.cl"

#define GATE_WEAVE_STRIP RGBA_PLANE_STRIP

// The read position is worked out in source texels around the frame centre, with the vertical
// offset measured in widths so that the turn keeps the picture's proportions; the reference
// point is the texel centre. At zero weave the position is exactly the texel itself and the
// filter returns it unchanged (a position of gid/size would blend four texels by half).
// Bilinear filtering with reads clamped to the edge equals the linear, mirrored-repeat sampler
// over the range that is written ([0, 1] in normalised coordinates). Texels whose position
// falls outside the frame keep the source texel under them, as an in-place run leaves them: the
// destination may be a pooled texture holding another frame. The source is read from its RGBA plane (of
// plane_size). Each work-item works out the positions of a strip of GATE_WEAVE_STRIP texels of
// one row and filters them in float16 lanes; only the plane's loads and the writes go texel by texel.
__kernel void kernel_gate_weave(__global const float* plane,
                                int2 plane_size,
                                int half_plane,
                                __write_only image2d_t destination,
                                float scale,
                                float x,
                                float y,
                                float angle)
{
    const int2 isize = get_image_dim(destination);
    const int x0 = (int)get_global_id(0) * GATE_WEAVE_STRIP, row = (int)get_global_id(1);
    if (x0 >= isize.x || row >= isize.y) return;
    const int n = min(GATE_WEAVE_STRIP, isize.x - x0);

    const float2 size = convert_float2(isize);
    const float2 half_size = 0.5f * size;
    const float16 dx = ((float16)((float)x0) + RGBA_PLANE_LANES) + 0.5f - half_size.x;
    const float dy = (float)row + 0.5f - half_size.y;
    const float c = cos(angle), s = sin(angle);
    const float2 shift = (float2)(x, y) * size;
    const float16 px = scale * (c * dx + s * dy) + shift.x + half_size.x - 0.5f;
    const float16 py = scale * (-s * dx + c * dy) + shift.y + half_size.y - 0.5f;

    const float16 column = (float16)((float)x0) + RGBA_PLANE_LANES;
    const int16 uncovered = px < -0.5f || py < -0.5f || px > size.x - 0.5f || py > size.y - 0.5f;
    float16 r, g, b, a;
    rgba_plane_bilinear16(plane, half_plane, select(px, column, uncovered), select(py, (float16)((float)row), uncovered),
                          uncovered, plane_size, &r, &g, &b, &a);
    float cr[GATE_WEAVE_STRIP], cg[GATE_WEAVE_STRIP], cb[GATE_WEAVE_STRIP], ca[GATE_WEAVE_STRIP];
    vstore16(r, 0, cr);
    vstore16(g, 0, cg);
    vstore16(b, 0, cb);
    vstore16(a, 0, ca);
    for (int k = 0; k < n; ++k) write_imagef(destination, (int2)(x0 + k, row), (float4)(cr[k], cg[k], cb[k], ca[k]));
}
