// Vignette: an exposure change that grows along an elliptical fall-off from a centre, as a lens
// darkens towards its edges. Distances are in units of the frame height, the width scaled by
// the aspect ratio, so the fall-off is round on any frame shape before the ratio stretches it.

#include "gpu/kernels/common.cl"
#include "gpu/kernels/blend.cl"
#include "gpu/kernels/resample.cl"

__kernel void kernel_vignette(__read_only image2d_t source, __write_only image2d_t destination, float2 center_point,
                              float start_point, float end_point, float exposure, float ratio, float opacity,
                              int gate_height, int gate_offset_y, int gate_border_y, int gate_left, int gate_right,
                              float2 roi_min, float2 roi_max) {
  Texel2d tex = {(int2)(get_global_id(0), get_global_id(1)), get_image_dim(destination)};
  if (!get_texel_boundary(tex)) return;
  const float4 c = sampled_color(source, tex.size, tex.gid);
  const float2 size = convert_float2(tex.size);

  // A region of interest that is empty or leaves the frame is the whole frame.
  if (!(roi_max.x - roi_min.x > 0.0f && roi_max.y - roi_min.y > 0.0f) || roi_min.x < 0.0f || roi_min.y < 0.0f ||
      roi_max.x > 1.0f || roi_max.y > 1.0f) {
    roi_min = (float2)(0.0f);
    roi_max = (float2)(1.0f);
  }
  const float rw = fmax(roi_max.x - roi_min.x, 1e-8f);
  const float rh = fmax(roi_max.y - roi_min.y, 1e-8f);

  const float2 p = convert_float2(tex.gid) + 0.5f;
  const float2 uv = roi_min + p / size * (float2)(rw, rh);
  const float2 aspect = (float2)(rh * size.x / fmax(rw * size.y, 1e-8f), 1.0f);
  const float2 ellipse = ratio < 0.0f ? (float2)(1.0f, 1.0f - ratio) : (float2)(1.0f + ratio, 1.0f);
  const float2 s = aspect * ellipse;
  const float2 coords = uv * s;
  float2 centre = center_point * s;

  // Over a film gate the centre moves with the picture above or below the gate's frame line.
  const float full_height = size.y / rh;
  const float y_full = p.y / fmax(rh, 1e-8f) + roi_min.y * full_height;
  const float shift = ((float)(gate_height + gate_border_y) / fmax(full_height, 1e-8f)) * s.y;
  if (y_full < (float)gate_offset_y)
    centre.y -= shift;
  else if (y_full >= (float)(gate_height + gate_offset_y))
    centre.y += shift;

  const float t = smoothstep(start_point, end_point, distance(coords, centre));
  const float3 rgb = c.xyz + (c.xyz * exp2(exposure) - c.xyz) * t;
  write_image(destination, tex.gid, blend(c, (float4)(rgb, c.w), TSRN_Normal, opacity));
}
