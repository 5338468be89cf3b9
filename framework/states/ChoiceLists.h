#pragma once
// The fixed choice lists of the parameter panel: the panel offers the labels, the record stores
// the value at the chosen position.
#include <cstdint>
#include <string>
#include <vector>

namespace tessaran::states {

inline const std::vector<std::int32_t> ExpandColorModeValues{0, 1};
inline const std::vector<std::string> ExpandColorModeLabels{"Normal", "Luma"};

inline const std::vector<std::int32_t> PerforationModeValues{0, 1, 2};
inline const std::vector<std::string> PerforationModeLabels{"Negative", "Positive", "OFF"};

inline const std::vector<std::int32_t> FilmOrientationValues{0, 1};
inline const std::vector<std::string> FilmOrientationLabels{"Vertical", "Horizontal"};

inline const std::vector<std::int32_t> LutSizeValues{0, 1};
inline const std::vector<std::string> LutSizeLabels{"Small (17x17x17)", "Normal (33x33x33)"};

// No value list: the position itself is stored.
inline const std::vector<std::string> ColorCheckerLabels{"SG140, R0 (Velmar Lab)", "SG96, R0 (Velmar Lab)",
                                                         "CC24 Passport"};

// The same lists under the names the plug-in layer uses.
inline const std::vector<std::string>& lut_size_names = LutSizeLabels;
inline const std::vector<std::int32_t>& lut_size_values = LutSizeValues;
inline const std::vector<std::string>& expand_mode_names = ExpandColorModeLabels;
inline const std::vector<std::int32_t>& expand_mode_values = ExpandColorModeValues;
inline const std::vector<std::string>& perforation_mode_names = PerforationModeLabels;
inline const std::vector<std::int32_t>& perforation_mode_values = PerforationModeValues;
inline const std::vector<std::string>& film_orientation_names = FilmOrientationLabels;
inline const std::vector<std::int32_t>& film_orientation_values = FilmOrientationValues;
inline const std::vector<std::string>& color_checker_names = ColorCheckerLabels;

}  // namespace tessaran::states
