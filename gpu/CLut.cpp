/*
 * Builds the texture-backed look-up tables. Square inputs recompute their size after each
 * successful load, and cube inputs upload a size-cubed 3D texture. The identity classes create an
 * empty four-channel table texture, then run their GPU kernel once from the constructor to fill
 * it. Each identity constructor throws on a zero size before any texture is made. Each one assigns
 * texture_ before execute, because the encoding lambda reads it through this.
 */
#include "gpu/CLut.h"

#include <cmath>
#include <stdexcept>

#include "common/Math.h"

namespace tessaran {

std::uint64_t CLut::get_channels() const {
  const auto& texture = get_texture();
  return texture ? texture->get_channels() : 0;
}

// The float exponent is slightly inexact, so rounding recovers the integer root: width 512 gives
// 8, and width 4096 gives 16.
std::uint64_t square_lut_level(std::uint64_t width) {
  return static_cast<std::uint64_t>(std::round(std::pow(static_cast<float>(width), 0.33333334f)));
}

// ---- square input --------------------------------------------------------------------------

CLutSquareInput::CLutSquareInput(void* command_queue) : TextureInput(command_queue, TextureDesc::rgba32float) {}

std::shared_ptr<TextureHolder>& CLutSquareInput::get_texture() { return TextureInput::get_texture(); }
const std::shared_ptr<TextureHolder>& CLutSquareInput::get_texture() const { return TextureInput::get_texture(); }
std::uint64_t CLutSquareInput::get_size() const { return size_; }

// Without a texture the size is 0; otherwise it is L squared, so a 512-wide image gives L 8 and 64
// steps.
void CLutSquareInput::update_size() {
  const auto& texture = TextureInput::get_texture();
  if (!texture) {
    size_ = 0;
    return;
  }
  const std::uint64_t level = square_lut_level(texture->get_width());
  size_ = level * level;
}

// The size is recomputed only when the base load reports no error.
Error CLutSquareInput::load_from_image(const std::vector<std::uint8_t>& image) {
  Error error = TextureInput::load_from_image(image);
  if (!error) update_size();
  return error;
}

Error CLutSquareInput::load_from_data(const void* data, std::size_t width, std::size_t height, std::size_t depth) {
  Error error = TextureInput::load_from_data(data, width, height, depth);
  if (!error) update_size();
  return error;
}

// Routes through the overriding load_from_image, so the size follows the new image.
Error CLutSquareInput::load_square_lut_image(const std::vector<std::uint8_t>& image) { return load_from_image(image); }

Error CLutSquareInput::load_square_lut_image(const std::uint8_t* data, std::size_t length) {
  return TextureInput::load_from_image(data, length);
}

// ---- cube input ----------------------------------------------------------------------------

CLutCubeInput::CLutCubeInput(void* command_queue) : TextureInput(command_queue, TextureDesc::rgba32float) {}

std::shared_ptr<TextureHolder>& CLutCubeInput::get_texture() { return TextureInput::get_texture(); }
const std::shared_ptr<TextureHolder>& CLutCubeInput::get_texture() const { return TextureInput::get_texture(); }

// Uploads one size x size x size 3D texture; size 33 gives 35937 texels.
Error CLutCubeInput::load_from_data(const void* data, std::size_t size) {
  size_ = size;
  return upload(data, size, size, size, TextureDesc::type3D);
}

Error CLutCubeInput::load_from_data(const std::vector<float>& data, std::size_t size) {
  // Each entry takes four floats: size 33 needs at least 143748 floats, and shorter data returns
  // kBadDeviceBuffer without uploading.
  if (data.size() < size * size * size * 4) {
    return Error(error_code::kBadDeviceBuffer, "Cube table data shorter than size^3 entries");
  }
  return load_from_data(static_cast<const void*>(data.data()), size);
}

// ---- identities ----------------------------------------------------------------------------

namespace {

// Four channels and no initial data; the identity kernels fill it afterwards.
std::shared_ptr<TextureHolder> make_table_texture(void* queue, std::uint64_t w, std::uint64_t h, std::uint64_t d,
                                                  TextureDesc::Type type, TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  desc.depth = d;
  desc.channels = 4;
  desc.pixel_format = format;
  desc.type = type;
  desc.mem_flags = TextureDesc::kReadWrite;
  return TextureHolder::Make(queue, desc, nullptr);
}

// Throws so that a zero size never reaches texture creation or a dispatch.
void check_size(std::uint64_t size, const char* what) {
  if (size == 0) throw std::runtime_error(std::string(what) + ": a table needs at least one step");
}

}  // namespace

CLut1DIdentity::CLut1DIdentity(void* command_queue, std::uint64_t size, bool wait_until_completed,
                               const std::string& library_path)
    : Function(command_queue, "kernel_make1DLut", wait_until_completed, library_path), size_(size) {
  check_size(size, "CLut1DIdentity");
  texture_ = make_table_texture(command_queue, size, 1, 1, TextureDesc::type1D, TextureDesc::rgba32float);
  // Dispatches over the whole texture, size x 1 x 1.
  execute([this](CommandEncoder& encoder) {
    encoder.bind_texture(texture_, 0);
    encoder.bind_value(math::float2(1.0f, 0.0f), 1);
    return CommandEncoder::Size{texture_->get_width(), texture_->get_height(), texture_->get_depth()};
  });
}

CLut2DIdentity::CLut2DIdentity(void* command_queue, const Options& options, bool wait_until_completed,
                               const std::string& library_path)
    : Function(command_queue, "kernel_make2DLut", wait_until_completed, library_path),
      size_(options.size),
      level_(static_cast<std::uint32_t>(std::sqrt(static_cast<float>(options.size)))) {
  // Runs after the initialisers, where size 0 only yields level 0 before the throw.
  check_size(size_, "CLut2DIdentity");
  // The side is level cubed: size 64 gives level 8 and a 512 x 512 texture. level_ truncates the
  // square root, so size 60 gives level 7 and 343 x 343.
  const std::uint64_t side = static_cast<std::uint64_t>(level_) * level_ * level_;
  texture_ = make_table_texture(command_queue, side, side, 1, TextureDesc::type2D, options.pixel_format);
  execute([this](CommandEncoder& encoder) {
    encoder.bind_texture(texture_, 0);
    encoder.bind_value(math::float2(1.0f, 0.0f), 1);
    encoder.bind_value(level_, 2);
    return CommandEncoder::Size{texture_->get_width(), texture_->get_height(), 1};
  });
}

CLut2DIdentity::CLut2DIdentity(void* command_queue, std::uint64_t size, bool wait_until_completed,
                               const std::string& library_path)
    : CLut2DIdentity(command_queue, Options{size, TextureDesc::rgba32float}, wait_until_completed, library_path) {}

CLut3DIdentity::CLut3DIdentity(void* command_queue, const Options& options, bool wait_until_completed,
                               const std::string& library_path)
    : Function(command_queue, "kernel_make3DLut", wait_until_completed, library_path), size_(options.size) {
  check_size(size_, "CLut3DIdentity");
  // Uses the same size on all three axes, in the pixel format from the options.
  texture_ = make_table_texture(command_queue, size_, size_, size_, TextureDesc::type3D, options.pixel_format);
  execute([this](CommandEncoder& encoder) {
    encoder.bind_texture(texture_, 0);
    encoder.bind_value(math::float2(1.0f, 0.0f), 1);
    return CommandEncoder::Size{size_, size_, size_};
  });
}

// Delegates with the rgba32float format, matching the Options default.
CLut3DIdentity::CLut3DIdentity(void* command_queue, std::uint64_t size, bool wait_until_completed,
                               const std::string& library_path)
    : CLut3DIdentity(command_queue, Options{size, TextureDesc::rgba32float}, wait_until_completed, library_path) {}

}  // namespace tessaran
