// Splitting a texture into one float buffer per channel and joining the buffers back, with a
// per-channel tone curve on the way and resampling when a buffer has another size.
#include "gpu/kernels/resample.cl"

TSRN_INLINE float channel_component(float4 c, int index) {
  return index == 0 ? c.x : index == 1 ? c.y : index == 2 ? c.z : c.w;
}

TSRN_INLINE float4 channel_replace(float4 c, int index, float v) {
  c.x = index == 0 ? v : c.x;
  c.y = index == 1 ? v : c.y;
  c.z = index == 2 ? v : c.z;
  c.w = index == 3 ? v : c.w;
  return c;
}

// The log curve maps a log-encoded value to linear light forward and back inverse; the power
// curve ignores the offset. One texel, or sixteen on float lanes.
#define CHANNEL_CURVE(T)                                                                             \
  TSRN_OVERLOAD T channel_curve(T v, float slope, float offset, int direction, int trtype) {         \
    if (direction == TSRN_None) return v;                                                            \
    if (trtype == TSRN_log_linear) {                                                                 \
      if (slope == 0.0f) return v;                                                                   \
      return direction == TSRN_Forward ? exp2(v * slope - offset) : (log2(v) + offset) / slope;      \
    }                                                                                                \
    return direction == TSRN_Forward ? pow(v, (T)(slope)) : pow(v, (T)(1.0f / slope));               \
  }
CHANNEL_CURVE(float)
CHANNEL_CURVE(float16)

__kernel void image_to_one_channel(__read_only image2d_t source, __global float* channel, int channel_w,
                                   int channel_h, int channel_index, float slope, float offset,
                                   uint transform, int direction, int trtype) {
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= channel_w || gid.y >= channel_h) return;
  float v = channel_component(sampled_color(source, (int2)(channel_w, channel_h), gid), channel_index);
  if (transform != 0) v = channel_curve(v, slope, offset, direction, trtype);
  channel[(size_t)gid.y * (size_t)channel_w + gid.x] = v;
}

// The destination takes the source with one channel replaced (source and destination of one
// size, never the same image).
__kernel void one_channel_to_image(__read_only image2d_t source, __write_only image2d_t destination,
                                   __global const float* channel, int channel_w, int channel_h,
                                   int channel_index, float slope, float offset, uint transform,
                                   int direction, int trtype) {
  int2 size = (int2)(get_image_width(destination), get_image_height(destination));
  int2 gid = (int2)(get_global_id(0), get_global_id(1));
  if (gid.x >= size.x || gid.y >= size.y) return;
  float4 c = sampled_color(source, size, gid);
  float v;
  if (channel_w == size.x && channel_h == size.y) {
    v = channel[(size_t)gid.y * (size_t)channel_w + gid.x];
  } else {
    v = channel_bicubic(channel, (int2)(channel_w, channel_h), (float)gid.x * channel_w / size.x,
                        (float)gid.y * channel_h / size.y);
  }
  if (transform != 0) v = channel_curve(v, slope, offset, direction, trtype);
  write_imagef(destination, gid, channel_replace(c, channel_index, v));
}

__kernel void swap_channels_kernel(__global const float* source, __global float* target, int w, int h) {
  int x = get_global_id(0), y = get_global_id(1);
  if (x >= w || y >= h) return;
  size_t index = (size_t)y * (size_t)w + x;
  target[index] = source[index];
}
