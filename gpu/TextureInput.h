#pragma once
// Textures from encoded images held in memory (PNG and the other formats OpenCV decodes) or
// from host pixels already laid out as four components of the input's pixel format. Failures
// come back as Error values, never as exceptions.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Error.h"
#include "gpu/ImageDecode.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

namespace impl {
class TextureInput;
}

class TextureIO {
 public:
  virtual std::shared_ptr<TextureHolder>& get_texture() = 0;
  virtual const std::shared_ptr<TextureHolder>& get_texture() const = 0;
  virtual ~TextureIO() = default;
};

class TextureInput : public TextureIO {
 public:
  TextureInput(void* command_queue, TextureDesc::PixelFormat pixel_format);

  // Empty before the first successful load.
  std::shared_ptr<TextureHolder>& get_texture() override;
  const std::shared_ptr<TextureHolder>& get_texture() const override;

  virtual Error load_from_image(const std::uint8_t* data, std::size_t length);
  virtual Error load_from_image(const std::vector<std::uint8_t>& image);
  // Decodes and converts like load_from_image but makes no texture: the converted pixels (four
  // components of the pixel format's type per texel) and their size. The outputs are 0 first.
  virtual Error decode_image(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& pixels,
                             std::size_t& width, std::size_t& height, std::size_t& channels);
  // A load with a further option that no input supports: 300.
  virtual Error load_from_image(const std::vector<std::uint8_t>& image, int option);
  // The cube forms (a size^3 table); a plain input answers 300.
  virtual Error load_from_data(const void* data, std::size_t size);
  virtual Error load_from_data(const void* data, std::size_t width, std::size_t height);
  virtual Error load_from_data(const void* data, std::size_t width, std::size_t height, std::size_t depth);
  virtual Error load_from_data(const std::vector<float>& data, std::size_t size);
  virtual Error load_from_data(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height);
  virtual Error load_from_data(const std::vector<std::uint8_t>& data, std::size_t width, std::size_t height,
                               std::size_t depth);
  virtual ~TextureInput();

  TextureDesc::PixelFormat get_pixel_format() const;
  void* get_command_queue() const;
  // A float input of an image whose values are all exact in half floats (8-bit images) makes a
  // rgba16float texture of it instead, of half the size and with the same values read. For
  // textures that are only read (resampled into textures of their own).
  void set_half_when_exact(bool half) { half_when_exact_ = half; }

 protected:
  bool half_when_exact_ = false;
  // Uploads width x height x depth texels; a forced type keeps a one-texel cube three-dimensional.
  Error upload(const void* data, std::size_t width, std::size_t height, std::size_t depth,
               int forced_type = -1);

  std::shared_ptr<impl::TextureInput> impl_;
};

}  // namespace tessaran
