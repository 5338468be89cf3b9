// The parameter record of the overscan assembly, as the host uploads it (framework/
// OverscanAssembler.h mirrors it byte for byte: 68 bytes of fields, padded to 72 by the float2
// alignment). Offsets are fractions of the gate image; only the y of the left perforation
// offset, the right perforation offset, the two opacities, the exposure and the overall opacity
// are read.
typedef struct {
  float2 l_offset;
  float2 r_offset;
  float2 t_offset;
  float2 b_offset;
} gate_t;

typedef struct {
  float2 l_offset;
  float2 r_offset;
  float left_opacity;
  float right_opacity;
  float exposure;
  float pad;
} perforation_t;

typedef struct {
  gate_t gate;
  perforation_t perforation;
  float opacity;
} overscan_params_t;

// Sizes of the pieces a frame is drawn from, and 2^exposure of the strips: the same for every
// texel, so worked out once on the host rather than asked of the images per texel.
typedef struct {
  int2 layer;
  int2 gate_left;
  int2 gate_right;
  int2 gate_top;
  int2 gate_bottom;
  int2 perforation_left;
  int2 perforation_right;
  float exposure_gain;
  float pad;
} overscan_sizes_t;
