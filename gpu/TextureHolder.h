#pragma once
// Device images. A TextureDesc describes one; TextureHolder is the shared handle every kernel
// reads and writes. Textures are always held through std::shared_ptr.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Error.h"

namespace tessaran {

struct TextureDesc {
  enum PixelFormat : std::int32_t {
    rgba16float = 0,
    rgba32float = 1,
    rgba8uint = 2,
    rgba16uint = 3,
    rgba32uint = 4,
  };
  enum Type : std::int32_t { type1D = 0, type2D = 1, type3D = 2 };
  // Memory flag bits; the same numbers serve textures and buffers.
  static constexpr std::int32_t kReadWrite = 1;
  static constexpr std::int32_t kWriteOnly = 2;
  static constexpr std::int32_t kReadOnly = 4;
  static constexpr std::int32_t kDeviceOnly = 8;

  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t depth = 1;
  std::uint64_t channels = 4;  // 4 (RGBA), or 1 (one channel, read as red)
  PixelFormat pixel_format = rgba32float;
  Type type = type2D;
  std::int32_t mem_flags = kReadWrite;
  std::string label;  // not part of equality

  // Bytes per component of the pixel format.
  std::size_t component_size() const;
  // width x height x depth x channels x bytes per component.
  std::size_t length() const;

  friend bool operator==(const TextureDesc& a, const TextureDesc& b);
  friend bool operator!=(const TextureDesc& a, const TextureDesc& b) { return !(a == b); }
};

namespace texture {
// A texture larger than the device takes in some dimension: nothing ran out, so it is told
// apart from a memory failure (the message names the limit and the size asked for).
class limit_exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A texture could not be made (device memory, unsupported format, bad source object).
class memory_exception : public std::exception {
 public:
  explicit memory_exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};
}  // namespace texture

// Bits: 1 mirrors left-right, 2 mirrors top-bottom.
enum FlipMode : std::int32_t { kFlipNone = 0, kFlipHorizontal = 1, kFlipVertical = 2, kFlipBoth = 3 };
// 1 a quarter turn counter-clockwise, 2 clockwise (y pointing down the picture), 0 a copy.
enum Rotate90Mode : std::int32_t { kRotateNone = 0, kRotateLeft = 1, kRotateRight = 2 };

class TextureHolder : public std::enable_shared_from_this<TextureHolder> {
 public:
  virtual ~TextureHolder() = default;
  virtual void* get_command_queue() const = 0;
  virtual void* get_memory() const = 0;
  virtual void* get_memory() = 0;
  // Blocking read of the whole image; 603 when length is below get_length(), 400 when the read
  // fails.
  virtual Error get_contents(void* buffer, std::size_t length) const = 0;
  virtual Error get_contents(std::vector<std::uint8_t>& buffer) const = 0;
  // Enqueues an image-to-buffer copy; 603 when the buffer is null or smaller than the image.
  virtual Error copy_to_buffer(void* buffer, std::size_t length) const = 0;
  virtual std::uint64_t get_width() const = 0;
  virtual std::uint64_t get_height() const = 0;
  virtual std::uint64_t get_depth() const = 0;
  virtual std::uint64_t get_channels() const = 0;
  virtual std::size_t get_length() const = 0;
  virtual TextureDesc::PixelFormat get_pixel_format() const = 0;
  virtual TextureDesc::Type get_type() const = 0;
  virtual TextureDesc get_desc() const = 0;

  // A new image on the queue. data may be null (empty image), host memory laid out as the
  // description says, or with from_device an OpenCL buffer or 2D image whose contents are
  // copied in. A size beyond the device's image limits is thrown as texture::limit_exception,
  // every other failure as texture::memory_exception.
  static std::shared_ptr<TextureHolder> Make(void* command_queue, const TextureDesc& desc,
                                             const void* data, bool from_device);
  static std::shared_ptr<TextureHolder> Make(void* command_queue, const TextureDesc& desc,
                                             const void* data = nullptr);

  // Margins are fractions of the width and height; an empty result when nothing is left.
  static std::shared_ptr<TextureHolder> Crop(const std::shared_ptr<TextureHolder>& texture, float left,
                                             float right, float top, float bottom,
                                             TextureDesc::PixelFormat pixel_format);
  static std::shared_ptr<TextureHolder> Crop(const std::shared_ptr<TextureHolder>& texture, float left,
                                             float right, float top, float bottom);
  static std::shared_ptr<TextureHolder> Flip(const std::shared_ptr<TextureHolder>& texture, FlipMode mode,
                                             TextureDesc::PixelFormat pixel_format);
  static std::shared_ptr<TextureHolder> Flip(const std::shared_ptr<TextureHolder>& texture, FlipMode mode);
  static std::shared_ptr<TextureHolder> Rotate90(const std::shared_ptr<TextureHolder>& texture,
                                                 Rotate90Mode mode, TextureDesc::PixelFormat pixel_format);
  static std::shared_ptr<TextureHolder> Rotate90(const std::shared_ptr<TextureHolder>& texture,
                                                 Rotate90Mode mode);
};

}  // namespace tessaran
