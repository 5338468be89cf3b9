#pragma once
// Test support of the kernel suite: an OpenCL queue on the first device, textures from and to
// OpenCV matrices, random images, and ImageMagick as an external reference.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

#include "gpu/TextureHolder.h"
#include "support/Gpu.h"

namespace tessaran::test {

// One context and in-order queue for the whole suite (the program is built once).
void* queue();
// A second queue on another context of the same device.
void* other_queue();

// A 2D texture of the matrix (CV_32FC4, rows top to bottom) in the pixel format.
std::shared_ptr<TextureHolder> upload(const cv::Mat& rgba, TextureDesc::PixelFormat format = TextureDesc::rgba32float);
// An empty texture of the size and format.
std::shared_ptr<TextureHolder> make(int width, int height, TextureDesc::PixelFormat format = TextureDesc::rgba32float);
// The texture as CV_32FC4 (half, 8-bit and 16-bit textures are converted without scaling).
cv::Mat download(const std::shared_ptr<TextureHolder>& texture);
// The texture's raw texels as floats (float textures only), any type.
std::vector<float> download_floats(const std::shared_ptr<TextureHolder>& texture);

// Uniform random CV_32FC4 image in [lo, hi).
cv::Mat random_image(int width, int height, std::uint32_t seed, float lo = 0.0f, float hi = 1.0f);
// A smooth CV_32FC4 image: low-frequency sinusoids per channel, alpha 1.
cv::Mat smooth_image(int width, int height, float period = 23.0f);

// Largest absolute difference over the region (all four channels unless channels < 4).
double max_difference(const cv::Mat& a, const cv::Mat& b, cv::Rect region = cv::Rect(), int channels = 4);

// Runs ImageMagick's convert with the arguments (each quoted); true when it exits 0.
bool run_convert(const std::string& arguments);
// A fresh file path in the test's temporary folder.
std::string temp_path(const std::string& name);
std::vector<std::uint8_t> read_file(const std::string& path);

}  // namespace tessaran::test
