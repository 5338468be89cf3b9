#pragma once
// Image files for the test host: PNG, TIFF and whatever else OpenCV reads, as float RGBA.
#include <string>

#include "tools/ofxhost/Host.h"

namespace ofxhost {

// 8- and 16-bit files scale to 0..1, float files keep their values; grey and RGB get alpha 1.
// Throws std::runtime_error when the file cannot be read.
FloatImage read_image(const std::string& path);

// ".tif"/".tiff": 32-bit float RGBA; anything else: 16-bit RGBA (values clamped to 0..1).
// Throws std::runtime_error when the file cannot be written.
void write_image(const std::string& path, const FloatImage& image);

}  // namespace ofxhost
