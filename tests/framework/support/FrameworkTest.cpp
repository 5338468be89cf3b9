/*
 * Test helpers that upload host RGBA floats as textures or grain canvases through gpu_queue() and
 * read them back. Half-float textures are converted to and from float on the host. The file also
 * provides a State with every section unavailable and small double-precision statistics over
 * read-back channels. A failed read-back is reported with EXPECT_FALSE, and the test then
 * continues with whatever bytes came back.
 */
#include "framework/support/FrameworkTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "framework/FilmGrain.h"


namespace tessaran::test {

namespace {
// Converts float bits to a half float. The sign moves from bit 31 to bit 15 and the exponent is
// rebiased from 127 to 15. Results below the normal half range become signed zero rather than
// subnormals, and anything with a half exponent of 31 or more becomes infinity.
std::uint16_t to_half(float f) {
  std::uint32_t x;
  std::memcpy(&x, &f, 4);
  const std::uint32_t sign = (x >> 16) & 0x8000u;
  const int exponent = static_cast<int>((x >> 23) & 0xff) - 127 + 15;
  std::uint32_t mantissa = x & 0x7fffffu;
  if (exponent <= 0) return static_cast<std::uint16_t>(sign);
  if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7c00u);
  // round to nearest
  mantissa += 0x1000u;
  if (mantissa & 0x800000u) return static_cast<std::uint16_t>(sign | ((exponent + 1) << 10));
  return static_cast<std::uint16_t>(sign | (exponent << 10) | (mantissa >> 13));
}

// Subnormals (e = 0) decode as m·2^-24 and normals as (1024 + m)·2^(e − 25). For example, 0x3c00
// has e = 15 and m = 0, giving 1024·2^-10 = 1.
float from_half(std::uint16_t h) {
  const int s = (h >> 15) & 1, e = (h >> 10) & 31, m = h & 1023;
  float v;
  if (e == 0)
    v = std::ldexp(static_cast<float>(m), -24);
  else if (e == 31)
    v = m ? NAN : INFINITY;
  else
    v = std::ldexp(static_cast<float>(m | 1024), e - 25);
  return s ? -v : v;
}
}  // namespace

std::shared_ptr<TextureHolder> make_texture(const std::vector<float>& pixels, std::uint64_t width, std::uint64_t height,
                                            TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = format;
  // The host data handed to Make follows the texture's format: 2 bytes per channel for rgba16float
  // and 4 otherwise.
  if (format == TextureDesc::rgba16float) {
    std::vector<std::uint16_t> half(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) half[i] = to_half(pixels[i]);
    return TextureHolder::Make(gpu_queue(), desc, half.data());
  }
  return TextureHolder::Make(gpu_queue(), desc, pixels.data());
}

std::shared_ptr<TextureHolder> make_flat(std::uint64_t width, std::uint64_t height, float r, float g, float b,
                                         float a) {
  std::vector<float> pixels(width * height * 4);
  for (std::size_t i = 0; i < width * height; ++i) {
    pixels[i * 4 + 0] = r;
    pixels[i * 4 + 1] = g;
    pixels[i * 4 + 2] = b;
    pixels[i * 4 + 3] = a;
  }
  return make_texture(pixels, width, height);
}

std::shared_ptr<TextureHolder> make_empty(std::uint64_t width, std::uint64_t height, TextureDesc::PixelFormat format) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.pixel_format = format;
  // No initial data is passed.
  return TextureHolder::Make(gpu_queue(), desc);
}

std::vector<float> read_pixels(const std::shared_ptr<TextureHolder>& texture) {
  std::vector<std::uint8_t> bytes;
  // A failed read is reported but does not stop the test, so the result is built from whatever
  // bytes holds.
  Error error = texture->get_contents(bytes);
  EXPECT_FALSE(error) << error.message();
  std::vector<float> out;
  // Only rgba16float is widened. Every other format is copied as 4-byte floats.
  if (texture->get_pixel_format() == TextureDesc::rgba16float) {
    out.resize(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      std::uint16_t h;
      std::memcpy(&h, bytes.data() + i * 2, 2);
      out[i] = from_half(h);
    }
  } else {
    out.resize(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
  }
  return out;
}

std::shared_ptr<MemoryHolder> make_grain_canvas(const std::vector<float>& pixels, std::uint64_t width,
                                                std::uint64_t height) {
  // The buffer is sized by grain_canvas_length of the whole canvas. Any float not written by the
  // loop below keeps its NaN.
  const std::size_t length = grain_canvas_length(whole_grain_canvas(width, height));
  // The padding holds a NaN: a kernel that read it would show.
  std::vector<float> texels(length / sizeof(float), std::nanf(""));
  // Only R, G and B are copied, and the alpha of the input is dropped.
  for (std::uint64_t y = 0; y < height; ++y)
    for (std::uint64_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        texels[grain_canvas_index(width, x, y, c)] = pixels[(y * width + x) * 4 + static_cast<std::uint64_t>(c)];
  return MemoryHolder::Make(gpu_queue(), texels.data(), length);
}

std::vector<float> read_grain_canvas(const std::shared_ptr<MemoryHolder>& canvas, std::uint64_t width,
                                     std::uint64_t height) {
  std::vector<std::uint8_t> bytes;
  Error error = canvas->get_contents(bytes);
  EXPECT_FALSE(error) << error.message();
  // Alpha is preset to 1 and never read from the canvas.
  std::vector<float> out(width * height * 4, 1.0f);
  for (std::uint64_t y = 0; y < height; ++y)
    for (std::uint64_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = grain_canvas_index(width, x, y, c);
        float v = 0.0f;
        // Indices past the returned bytes leave the colour at 0 instead of reading beyond the
        // buffer.
        if ((i + 1) * sizeof(float) <= bytes.size()) std::memcpy(&v, bytes.data() + i * sizeof(float), sizeof(float));
        out[(y * width + x) * 4 + static_cast<std::uint64_t>(c)] = v;
      }
  return out;
}

// Clears the available flag of each section and sub-section listed, starting from a default State.
State unavailable_state() {
  State state;
  state.input.available = false;
  state.input.camera.available = false;
  state.input.ca_reduction.available = false;
  state.film.available = false;
  state.film_compression.available = false;
  state.expand.available = false;
  state.print_options.available = false;
  state.print_options.print_media.available = false;
  state.print_options.color_head.available = false;
  state.grain_options.available = false;
  state.halation_options.available = false;
  state.bloom_options.available = false;
  state.vignette_options.available = false;
  state.film_damage.available = false;
  state.film_breath.available = false;
  state.overscan.available = false;
  state.gate_weave.available = false;
  state.output.available = false;
  state.output.false_colors.available = false;
  state.output.clipping_colors.available = false;
  return state;
}

std::vector<double> channel(const std::vector<float>& pixels, int c) {
  // c selects the channel: 0 is red and 3 is alpha.
  std::vector<double> out(pixels.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = pixels[i * 4 + static_cast<std::size_t>(c)];
  return out;
}

double mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  // An empty vector gives 0/0, which is NaN.
  return s / static_cast<double>(v.size());
}

double stddev(const std::vector<double>& v) {
  const double m = mean(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  // Population deviation: the sum is divided by n, not n − 1.
  return std::sqrt(s / static_cast<double>(v.size()));
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double ma = mean(a), mb = mean(b);
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  // Pearson correlation. A constant input makes saa or sbb zero, which gives a NaN or infinite
  // result.
  return sab / std::sqrt(saa * sbb);
}

// Pairs are taken only within a row, so the last pixel of a row is never paired with the first
// pixel of the next.
double neighbour_correlation(const std::vector<double>& plane, std::uint64_t width, std::uint64_t height) {
  std::vector<double> a, b;
  for (std::uint64_t y = 0; y < height; ++y)
    for (std::uint64_t x = 0; x + 1 < width; ++x) {
      a.push_back(plane[y * width + x]);
      b.push_back(plane[y * width + x + 1]);
    }
  return correlation(a, b);
}

}  // namespace tessaran::test

#include <random>

namespace tessaran::test {
// Draws four values per texel, so alpha is random as well.
std::vector<float> random_frame(std::uint64_t width, std::uint64_t height, std::uint32_t seed, float lo, float hi) {
  return random_floats(width * height * 4, seed, lo, hi);
}
}  // namespace tessaran::test
