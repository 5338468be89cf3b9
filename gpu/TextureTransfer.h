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

namespace impl {
struct HostRows;
}

// Float RGBA rows that a kernel writes in place, in host memory or in an OpenCL buffer of the
// queue: the last pass of a frame can write the host's output image itself instead of an image
// that a download then reads back.
class OutputRows {
 public:
  // The rows of a width x height frame in host memory, row_bytes apart (0: packed; negative:
  // the rows walk downwards in memory), of which the caller may write length bytes from the
  // pixel pointer (0 when unknown). Null when a kernel cannot write them in place: a pointer or
  // row distance that is no multiple of 4 bytes, rows shorter than their pixels, a length too
  // short for them.
  static std::unique_ptr<OutputRows> wrap(void* command_queue, void* pixels, std::uint64_t width,
                                          std::uint64_t height, std::int64_t row_bytes = 0, std::size_t length = 0);
  // The same rows in an OpenCL buffer (cl_mem) of the queue, from its start upwards. Null when
  // the buffer is shorter than the rows or the row distance is not a positive multiple of 4
  // bytes at least as long as the pixels.
  static std::unique_ptr<OutputRows> wrap_buffer(void* command_queue, void* buffer, std::uint64_t width,
                                                 std::uint64_t height, std::int64_t row_bytes = 0);
  ~OutputRows();
  OutputRows(const OutputRows&) = delete;
  OutputRows& operator=(const OutputRows&) = delete;

  std::uint64_t width() const { return width_; }
  std::uint64_t height() const { return height_; }
  // The rows (a float buffer), the element where row 0 starts and the elements from one row to
  // the next (both a long), at index, index + 1 and index + 2.
  void bind(CommandEncoder& encoder, std::uint32_t index) const;
  // Host memory: makes what the kernels wrote visible there (a CPU device wrote it in place,
  // others copy it back here) and waits for it. A buffer needs nothing: the queue orders the
  // host's own reads after the kernels.
  Error finish();

 private:
  OutputRows(void* command_queue, std::unique_ptr<impl::HostRows> rows, std::uint64_t width, std::uint64_t height);

  void* queue_;
  std::unique_ptr<impl::HostRows> rows_;
  std::uint64_t width_;
  std::uint64_t height_;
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
