// White balance by temperature and tint: a von Kries scaling in the LMS cone space whose
// reference white moves along the daylight locus (x) and across it (y, tint).

#include "gpu/kernels/common.cl"
#include "gpu/kernels/resample.cl"

TSRN_INLINE float3 source_white_balance(float3 rgb, float t1, float t2)
{
    const float x = 0.31271f - t1 * (t1 < 0.0f ? 0.1f : 0.05f);
    const float y = 2.87f * x - 3.0f * x * x - 0.27509507f + 0.05f * t2;
    const float X = x / y, Y = 1.0f, Z = (1.0f - x - y) / y;
    const float L = 0.7328f * X + 0.4296f * Y - 0.1624f * Z;
    const float M = -0.7036f * X + 1.6975f * Y + 0.0061f * Z;
    const float S = 0.0030f * X + 0.0136f * Y + 0.9834f * Z;
    const float3 balance = (float3)(0.949237f / L, 1.03542f / M, 1.08728f / S);

    float3 lms = (float3)(dot((float3)(0.390405f, 0.549941f, 0.00892632f), rgb),
                          dot((float3)(0.0708416f, 0.963172f, 0.00135775f), rgb),
                          dot((float3)(0.0231082f, 0.128021f, 0.936245f), rgb));
    lms *= balance;
    const float3 result = (float3)(dot((float3)(2.85847f, -1.62879f, -0.024891f), lms),
                                   dot((float3)(-0.210182f, 1.1582f, 0.000324281f), lms),
                                   dot((float3)(-0.041812f, -0.118169f, 1.06867f), lms));
    return clamp(result, 0.0f, 1.0f);
}

__kernel void kernel_white_balance(__read_only image2d_t source,
                                   __write_only image2d_t destination,
                                   float temperature,
                                   float tint)
{
    Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
    if (!get_texel_boundary(tex)) return;
    const float4 c = sampled_color(source, tex.size, tex.gid);
    write_image(destination, tex.gid, (float4)(source_white_balance(c.xyz, temperature, tint), c.w));
}
