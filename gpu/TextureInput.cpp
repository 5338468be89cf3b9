/*
 * Implements TextureInput over a private impl that holds the queue, the requested pixel format and
 * the last texture made. Encoded images are opened through RgbaRows, converted a band of rows at a
 * time and written into a texture that starts empty. Raw pixel loads go through upload, which
 * derives the description from width, height and depth and has TextureHolder::Make take the host
 * data. Each path turns construction exceptions into Error values. The stored texture is replaced
 * only at the end of a successful load, so a failed load leaves the previous one in place.
 */
#include "gpu/TextureInput.h"

#include <CL/cl.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace tessaran {

namespace impl {
// Held through shared_ptr, so copies of a TextureInput share one queue, one format and one texture
// slot.
class TextureInput {
 public:
  TextureInput(void* queue, TextureDesc::PixelFormat format) : command_queue(queue), pixel_format(format) {}
  void* command_queue;
  std::shared_ptr<TextureHolder> texture;
  TextureDesc::PixelFormat pixel_format;
};
}  // namespace impl

TextureInput::TextureInput(void* command_queue, TextureDesc::PixelFormat pixel_format)
    : impl_(std::make_shared<impl::TextureInput>(command_queue, pixel_format)) {}

TextureInput::~TextureInput() = default;

// Returns a reference to the slot itself, so callers can reset or replace the stored texture.
std::shared_ptr<TextureHolder>& TextureInput::get_texture() { return impl_->texture; }
const std::shared_ptr<TextureHolder>& TextureInput::get_texture() const { return impl_->texture; }
TextureDesc::PixelFormat TextureInput::get_pixel_format() const { return impl_->pixel_format; }
void* TextureInput::get_command_queue() const { return impl_->command_queue; }

Error TextureInput::load_from_image(const std::uint8_t* data, std::size_t length) {
  if (data == nullptr || length == 0) return Error(error_code::kFailed, "Image could not be decoded");
  // The bytes are copied into a vector for the vector overload.
  return load_from_image(std::vector<std::uint8_t>(data, data + length));
}

// The texture is made empty and filled a band of converted rows at a time: a float texture of
// a large image (a 4K gate frame is 150 MB as float) is never held on the host as well.
Error TextureInput::load_from_image(const std::vector<std::uint8_t>& image) {
  RgbaRows rows;
  if (Error error = rows.open(image, impl_->pixel_format)) return error;
  // The description below takes its format and row size from rows rather than impl_, so this
  // choice reaches the texture.
  if (half_when_exact_) rows.hold_as_half();
  const std::size_t width = rows.width(), height = rows.height(), row_bytes = rows.row_bytes();
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = 1;
  desc.channels = 4;
  desc.pixel_format = rows.pixel_format();
  // A single-row image becomes a one-dimensional texture.
  desc.type = height == 1 ? TextureDesc::type1D : TextureDesc::type2D;
  desc.mem_flags = TextureDesc::kReadWrite;
  std::shared_ptr<TextureHolder> texture;
  try {
    texture = TextureHolder::Make(impl_->command_queue, desc, nullptr);
  } catch (const std::exception& e) {
    return Error(error_code::kFailed, e.what());
  }
  if (!texture) {
    return Error(error_code::kUnsupported, make_error_message("Texture could not be created from the image"));
  }
  // Band height is 4 MiB divided by the row size, clamped to between 1 and height. Example: a
  // 3840-wide float row is 61,440 bytes, so 68 rows per band. A row over 4 MiB still gives one row
  // per band.
  constexpr std::size_t kBandBytes = std::size_t{4} << 20;
  const std::size_t band_rows =
      std::max<std::size_t>(1, std::min(height, kBandBytes / std::max<std::size_t>(row_bytes, 1)));
  std::vector<std::uint8_t> band(band_rows * row_bytes);
  for (std::size_t first = 0; first < height; first += band_rows) {
    // The last band may be short. With a height of 2160 and 68 rows per band, 31 full bands cover
    // 2108 rows and the last band holds 52.
    const std::size_t count = std::min(band_rows, height - first);
    if (Error error = rows.convert(first, count, band.data())) return error;
    const std::size_t origin[3] = {0, first, 0};
    const std::size_t region[3] = {width, count, 1};
    // Blocking: the band is refilled for the next rows.
    const cl_int status = clEnqueueWriteImage(static_cast<cl_command_queue>(impl_->command_queue),
                                              static_cast<cl_mem>(texture->get_memory()), CL_TRUE, origin, region,
                                              row_bytes, 0, band.data(), 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
      return Error(error_code::kFailed, make_error_message("Texture could not be filled from the image: %d", status));
    }
  }
  // Only reached after every band was written.
  impl_->texture = std::move(texture);
  return ok();
}

Error TextureInput::decode_image(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& pixels,
                                 std::size_t& width, std::size_t& height, std::size_t& channels) {
  width = height = channels = 0;
  std::vector<std::uint8_t> converted;
  std::size_t w = 0, h = 0;
  if (Error error = decode_to_rgba(image, impl_->pixel_format, converted, w, h)) return error;
  // Outputs are assigned only after decoding succeeds. On an error, pixels keeps the caller's
  // contents and the sizes stay 0.
  pixels = std::move(converted);
  width = w;
  height = h;
  channels = 4;
  return ok();
}

Error TextureInput::load_from_image(const std::vector<std::uint8_t>&, int) {
  return Error(error_code::kUnsupported, std::string());
}

Error TextureInput::load_from_data(const void*, std::size_t) {
  return Error(error_code::kUnsupported, std::string());
}

Error TextureInput::load_from_data(const std::vector<float>&, std::size_t) {
  return Error(error_code::kUnsupported, std::string());
}

Error TextureInput::load_from_data(const void* data, std::size_t width, std::size_t height) {
  // A depth of 1 means the usual type choice in upload applies.
  return load_from_data(data, width, height, 1);
}

Error TextureInput::load_from_data(const void* data, std::size_t width, std::size_t height, std::size_t depth) {
  return upload(data, width, height, depth);
}

Error TextureInput::load_from_data(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height) {
  return load_from_data(data, width, height, 1);
}

Error TextureInput::load_from_data(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height,
                                   std::size_t depth) {
  // The description keeps the default 4 channels. Example: a 2 x 2 x 1 rgba8uint load needs 16
  // bytes, and a 2 x 2 x 1 rgba32float load needs 64.
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
  desc.pixel_format = impl_->pixel_format;
  // A vector shorter than the texture would be read past its end.
  if (data.size() < desc.length()) {
    return Error(error_code::kBadDeviceBuffer, "Pixel data shorter than the texture");
  }
  return load_from_data(data.data(), width, height, depth);
}

Error TextureInput::upload(const void* data, std::size_t width, std::size_t height, std::size_t depth,
                           int forced_type) {
  // Checked here because the pointer forms pass data straight through.
  if (data == nullptr) return Error(error_code::kFailed, "No pixel data to upload");
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
  desc.channels = 4;
  desc.pixel_format = impl_->pixel_format;
  // depth 2 or more gives 3D, otherwise a height of 1 gives 1D, otherwise 2D. Example: 64 x 64 x
  // 64 is 3D, 256 x 1 x 1 is 1D, and 1 x 1 x 1 would be 1D.
  desc.type = depth >= 2 ? TextureDesc::type3D : (height == 1 ? TextureDesc::type1D : TextureDesc::type2D);
  // A non-negative forced_type overrides the choice above.
  if (forced_type >= 0) desc.type = static_cast<TextureDesc::Type>(forced_type);
  desc.mem_flags = TextureDesc::kReadWrite;
  std::shared_ptr<TextureHolder> texture;
  try {
    texture = TextureHolder::Make(impl_->command_queue, desc, data);
  } catch (const std::exception& e) {
    return Error(error_code::kFailed, e.what());
  }
  // Make's exceptions are caught above; this covers a factory that hands back nothing.
  if (!texture) {
    return Error(error_code::kUnsupported, make_error_message("Texture could not be created from the image"));
  }
  impl_->texture = std::move(texture);
  return ok();
}

}  // namespace tessaran
