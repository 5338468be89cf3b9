#pragma once
// Frames in and out of the GPU: pixel buffers of four 32-bit floats per texel (host memory or an
// OpenCL buffer of the same queue) to textures and back.
#include <cstdint>
#include <memory>
#include <string>

#include "common/Error.h"
#include "gpu/Command.h"

namespace tessaran {

class Rgba2Texture : public Function {
 public:
  // row_bytes is the distance between rows of the pixels; 0 means tightly packed (16 bytes per
  // texel with the default kernel). A negative value walks the rows downwards in memory.
  Rgba2Texture(void* command_queue, const void* pixels, std::uint64_t width, std::uint64_t height,
               bool is_device_buffer, bool is_half, const std::string& kernel_name = "kernel_buffer_to_texture",
               bool wait_until_completed = false, const std::string& library_path = "",
               std::int64_t row_bytes = 0);

  // Uploads the pixels into a new texture; a null pointer leaves the texture as it was.
  void set(const void* pixels, std::uint64_t width, std::uint64_t height, bool is_device_buffer,
           std::int64_t row_bytes = 0);
  virtual std::shared_ptr<TextureHolder> get_texture() const;
  // Non-finite components (NaN, infinities) among the pixels of the last upload from host
  // memory in the float layout of the plain kernel; 0 for any other upload.
  std::uint64_t get_non_finite_count() const { return non_finite_; }
  // True when the last upload went through the host-row kernel, which writes every texel
  // finite (gpu/kernels/finite.cl): the film chain then needs no finite copy of its own.
  bool is_finite() const { return finite_; }

 private:
  std::uint64_t width_ = 0;
  std::uint64_t non_finite_ = 0;
  bool finite_ = false;
  std::uint64_t height_ = 0;
  std::shared_ptr<TextureHolder> texture_;
  bool is_device_buffer_ = false;
  bool is_half_ = false;
  bool is_plain_kernel_ = true;   // float RGBA rows as they are
  bool is_named_kernel_ = false;  // a packed layout whose kernel takes the row distance
  std::uint64_t texel_bytes_ = 16;
};

class RgbaFromTexture : public Function {
 public:
  // Writes the texture into the pixels. length is the number of bytes the caller may write from
  // the pixel pointer (host memory; 0 when unknown, then the image's own size is assumed); a
  // device buffer's size is asked of the buffer. A destination too small gives Error 603 and
  // nothing is written. Any texture format reaches host memory as 32-bit floats.
  RgbaFromTexture(void* command_queue, void* pixels, const std::shared_ptr<TextureHolder>& texture,
                  bool is_device_buffer, bool is_half, const std::string& kernel_name = "kernel_texture_to_buffer",
                  bool wait_until_completed = false, const std::string& library_path = "",
                  std::int64_t row_bytes = 0, std::size_t length = 0);

  // The outcome of the write-back made by the constructor.
  const Error& get_error() const { return error_; }

 private:
  Error write_back(void* pixels, const std::shared_ptr<TextureHolder>& texture, std::int64_t row_bytes,
                   std::size_t length);

  Error error_;
  bool is_device_buffer_ = false;
  bool is_half_ = false;
  bool is_plain_kernel_ = true;
  bool is_named_kernel_ = false;
  std::uint64_t texel_bytes_ = 16;
};

}  // namespace tessaran
