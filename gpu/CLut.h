#pragma once
// Colour look-up tables held as GPU textures: square 2D tables loaded from images, cube tables
// from raw data, and identity tables generated on the GPU (which the conversions of
// CLutTransform overwrite with converted values).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/Command.h"
#include "gpu/TextureInput.h"

namespace tessaran {

class CLut {
 public:
  enum Type : std::int32_t {
    lut_1d = 0,    // N texels; texel i holds the output for i / (N - 1), channel by channel
    lut_2d = 1,    // L^3 x L^3 square of L x L tiles of N x N texels, N = L^2; blue picks the tile
    lut_3d = 2,    // N x N x N; texel (r, g, b) holds the output for (r, g, b) / (N - 1)
    lut_hald = 3,  // a Hald image; becomes a lut_3d before use
  };

  struct Options {
    std::uint64_t size = 0;  // the table's steps N
    TextureDesc::PixelFormat pixel_format = TextureDesc::rgba32float;
  };

  virtual std::shared_ptr<TextureHolder>& get_texture() = 0;
  virtual const std::shared_ptr<TextureHolder>& get_texture() const = 0;
  virtual std::uint64_t get_size() const = 0;
  virtual Type get_lut_type() const = 0;
  // The texture's channel count; 0 without a texture.
  virtual std::uint64_t get_channels() const;
  virtual ~CLut() = default;
};

// A square table image (the layout of profile LUT images). Its size follows each load: L is the
// cube root of the image width rounded, and the size L^2.
class CLutSquareInput : public CLut, public TextureInput {
 public:
  explicit CLutSquareInput(void* command_queue);

  std::shared_ptr<TextureHolder>& get_texture() override;
  const std::shared_ptr<TextureHolder>& get_texture() const override;
  std::uint64_t get_size() const override;
  Type get_lut_type() const override { return lut_2d; }

  using TextureInput::load_from_data;
  using TextureInput::load_from_image;
  Error load_from_image(const std::vector<std::uint8_t>& image) override;
  Error load_from_data(const void* data, std::size_t width, std::size_t height, std::size_t depth) override;

  Error load_square_lut_image(const std::vector<std::uint8_t>& image);
  Error load_square_lut_image(const std::uint8_t* data, std::size_t length);

 protected:
  void update_size();
  std::uint64_t size_ = 0;
};

// A cube table from raw data: size^3 entries of four floats, red fastest, then green, then blue.
class CLutCubeInput : public CLut, public TextureInput {
 public:
  explicit CLutCubeInput(void* command_queue);

  std::shared_ptr<TextureHolder>& get_texture() override;
  const std::shared_ptr<TextureHolder>& get_texture() const override;
  std::uint64_t get_size() const override { return size_; }
  Type get_lut_type() const override { return lut_3d; }

  using TextureInput::load_from_data;
  // Always a 3D texture, also for a table of one entry, so it binds to image3d_t arguments.
  Error load_from_data(const void* data, std::size_t size) override;
  Error load_from_data(const std::vector<float>& data, std::size_t size) override;

 private:
  std::uint64_t size_ = 0;
};

class CLut1DIdentity : public Function, public CLut {
 public:
  CLut1DIdentity(void* command_queue, std::uint64_t size, bool wait_until_completed = false,
                 const std::string& library_path = "");
  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::uint64_t get_size() const override { return size_; }
  Type get_lut_type() const override { return lut_1d; }

 private:
  std::uint64_t size_;
  std::shared_ptr<TextureHolder> texture_;
};

// Step k of every axis holds k / (N - 1), the value sample2DLut reads at step k.
class CLut2DIdentity : public Function, public CLut {
 public:
  CLut2DIdentity(void* command_queue, const Options& options, bool wait_until_completed = false,
                 const std::string& library_path = "");
  CLut2DIdentity(void* command_queue, std::uint64_t size, bool wait_until_completed = false,
                 const std::string& library_path = "");
  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::uint64_t get_size() const override { return size_; }
  Type get_lut_type() const override { return lut_2d; }
  std::uint32_t get_level() const { return level_; }

 private:
  std::uint64_t size_;
  std::uint32_t level_;
  std::shared_ptr<TextureHolder> texture_;
};

class CLut3DIdentity : public Function, public CLut {
 public:
  CLut3DIdentity(void* command_queue, const Options& options, bool wait_until_completed = false,
                 const std::string& library_path = "");
  CLut3DIdentity(void* command_queue, std::uint64_t size, bool wait_until_completed = false,
                 const std::string& library_path = "");
  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::uint64_t get_size() const override { return size_; }
  Type get_lut_type() const override { return lut_3d; }

 private:
  std::uint64_t size_;
  std::shared_ptr<TextureHolder> texture_;
};

// L of a square table image of the given width: round(width^(1/3)) in single precision.
std::uint64_t square_lut_level(std::uint64_t width);

}  // namespace tessaran
