#pragma once
// Process-wide settings stored by the plug-in layer at load and read by the input colour-space
// list and the false-colour display, and two constants of the engine.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Math.h"

namespace tessaran::processor {

void set_stream_input_mode(std::int32_t mode);
std::int32_t stream_input_mode();
void set_camera_input_enabled(bool enabled);
bool camera_input_enabled();
void set_extended_input_spaces(bool enabled);
bool extended_input_spaces();
void set_false_color_type(std::int32_t type);
std::int32_t false_color_type();

// The film profile the film-profile section selects when its own selection is empty.
const std::string& default_film_profile_id();

// The 16 colours of the false-colour display, darkest first.
const std::vector<math::float3>& false_color_palette();

}  // namespace tessaran::processor
