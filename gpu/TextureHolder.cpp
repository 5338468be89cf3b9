/*
 * Implements the device-neutral texture and buffer factories over the OpenCL backend. Make builds
 * an opencl::TextureHolder from the opaque queue pointer, logs every failure and lets only
 * texture::limit_exception or texture::memory_exception leave. Crop, Flip and Rotate90 each copy
 * the source's description, swap in the requested pixel format and adjust the size. They then hand
 * off to one helper that makes an empty destination on the source's queue and runs a named kernel
 * from source to destination, with the operation's own values bound from index 2.
 */
#include "gpu/TextureHolder.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/Log.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"
#include "gpu/opencl/TextureHolder.h"

namespace tessaran {

std::size_t TextureDesc::component_size() const {
  switch (pixel_format) {
    case rgba16float: return 2;
    case rgba32float: return 4;
    case rgba8uint: return 1;
    case rgba16uint: return 2;
    case rgba32uint: return 4;
  }
  // Reached only for a pixel_format value outside the enum; such a value is sized as 4 bytes per
  // component.
  return 4;
}

// For example, 1920 x 1080 x 1 x 4 channels x 4 bytes (rgba32float) gives 33,177,600 bytes.
std::size_t TextureDesc::length() const { return width * height * depth * channels * component_size(); }

bool operator==(const TextureDesc& a, const TextureDesc& b) {
  // Because label is left out, a description built fresh for a reusable texture matches it
  // whatever the labels say.
  return a.width == b.width && a.height == b.height && a.depth == b.depth && a.channels == b.channels &&
         a.pixel_format == b.pixel_format && a.type == b.type && a.mem_flags == b.mem_flags;
}

std::shared_ptr<TextureHolder> TextureHolder::Make(void* command_queue, const TextureDesc& desc,
                                                   const void* data, bool from_device) {
  // The handler order matters: limit_exception derives from std::runtime_error, so its handler
  // must come before the runtime_error one or it would be turned into a memory error.
  try {
    return std::make_shared<opencl::TextureHolder>(static_cast<cl_command_queue>(command_queue), desc, data,
                                                   from_device);
  } catch (const texture::limit_exception& e) {
    log_error(true, "TextureHolder::Make: %s", e.what());
    // Rethrown unchanged, so callers can still tell a size limit apart from a memory failure.
    throw;
  } catch (const texture::memory_exception& e) {
    log_error(true, "TextureHolder::Make: memory error: %s", e.what());
    throw texture::memory_exception(e.what());
  } catch (const std::runtime_error& e) {
    log_error(true, "TextureHolder::Make: %s", e.what());
    // Any other runtime error from the backend is reported as a memory failure.
    throw texture::memory_exception(e.what());
  } catch (...) {
    log_error(true, "TextureHolder::Make: unknown error");
    throw texture::memory_exception("Texture GPU memory allocation error");
  }
}

std::shared_ptr<TextureHolder> TextureHolder::Make(void* command_queue, const TextureDesc& desc,
                                                   const void* data) {
  // The data pointer is treated as host memory.
  return Make(command_queue, desc, data, false);
}

namespace {

// Both textures share the source's queue. Each caller's callback binds its own parameters from
// index 2 onward.
std::shared_ptr<TextureHolder> run_texture_function(const std::shared_ptr<TextureHolder>& source,
                                                    const TextureDesc& desc, const char* kernel_name,
                                                    const Kernel::ArgumentCallback& arguments) {
  auto destination = TextureHolder::Make(source->get_command_queue(), desc, nullptr);
  Kernel kernel(source->get_command_queue(), kernel_name, source, destination, arguments);
  kernel.process();
  return destination;
}

}  // namespace

std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& texture, float left,
                                                   float right, float top, float bottom,
                                                   TextureDesc::PixelFormat pixel_format) {
  TextureDesc desc = texture->get_desc();
  desc.pixel_format = pixel_format;
  // The margin is the floor of size times fraction, and a negative or NaN product becomes 0. For
  // example, width 1000 with left 0.1 gives 100.
  const auto margin = [](std::uint64_t size, float fraction) {
    const float v = std::floor(static_cast<float>(size) * fraction);
    return v > 0.0f ? static_cast<std::int64_t>(v) : std::int64_t{0};
  };
  const std::int64_t l = margin(desc.width, left), r = margin(desc.width, right);
  const std::int64_t t = margin(desc.height, top), b = margin(desc.height, bottom);
  // Example: a 1000 x 500 texture with left 0.1, right 0.25, top 0.2 and bottom 0 gives l 100, r
  // 250, t 100, b 0. The result is 650 x 400, read from origin (100, 100).
  const std::int64_t width = static_cast<std::int64_t>(desc.width) - (l + r);
  const std::int64_t height = static_cast<std::int64_t>(desc.height) - (t + b);
  // Margins that eat the whole texture leave nothing to crop (never a wrapped-around size).
  if (width <= 0 || height <= 0) return nullptr;
  desc.width = static_cast<std::uint64_t>(width);
  desc.height = static_cast<std::uint64_t>(height);
  const std::int32_t origin_left = static_cast<std::int32_t>(l), origin_top = static_cast<std::int32_t>(t);
  return run_texture_function(texture, desc, "kernel_crop", [=](CommandEncoder& encoder) {
    encoder.bind_value(origin_left, 2);
    encoder.bind_value(origin_top, 3);
  });
}

std::shared_ptr<TextureHolder> TextureHolder::Crop(const std::shared_ptr<TextureHolder>& texture, float left,
                                                   float right, float top, float bottom) {
  return Crop(texture, left, right, top, bottom, texture->get_pixel_format());
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& texture, FlipMode mode,
                                                   TextureDesc::PixelFormat pixel_format) {
  TextureDesc desc = texture->get_desc();
  desc.pixel_format = pixel_format;
  // Bit 1 mirrors horizontally and bit 2 vertically, so kFlipBoth (3) sets both. Any higher bits
  // are ignored.
  const bool horizon = (mode & 1) != 0, vertical = (mode & 2) != 0;
  return run_texture_function(texture, desc, "kernel_flip", [=](CommandEncoder& encoder) {
    encoder.bind_value(horizon, 2);
    encoder.bind_value(vertical, 3);
  });
}

std::shared_ptr<TextureHolder> TextureHolder::Flip(const std::shared_ptr<TextureHolder>& texture, FlipMode mode) {
  return Flip(texture, mode, texture->get_pixel_format());
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& texture,
                                                       Rotate90Mode mode, TextureDesc::PixelFormat pixel_format) {
  TextureDesc desc = texture->get_desc();
  desc.pixel_format = pixel_format;
  // Any mode other than kRotateNone swaps the sides, so a 1920 x 1080 source becomes 1080 x 1920.
  // kRotateNone keeps the size and makes a copy.
  if (mode != kRotateNone) std::swap(desc.width, desc.height);
  // The mode goes to the kernel as a plain int32 at index 2.
  const std::int32_t up = mode;
  return run_texture_function(texture, desc, "kernel_rotate90",
                              [=](CommandEncoder& encoder) { encoder.bind_value(up, 2); });
}

std::shared_ptr<TextureHolder> TextureHolder::Rotate90(const std::shared_ptr<TextureHolder>& texture,
                                                       Rotate90Mode mode) {
  return Rotate90(texture, mode, texture->get_pixel_format());
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(void* command_queue, const void* data, std::size_t length,
                                                 std::int32_t mem_flags) {
  // A buffer of length bytes on the queue, made with the given flags and data.
  return std::make_shared<opencl::MemoryHolder>(static_cast<cl_command_queue>(command_queue), data, length,
                                                mem_flags);
}

std::shared_ptr<MemoryHolder> MemoryHolder::Make(void* command_queue, void* buffer) {
  // Wraps a cl_mem the caller already has rather than allocating one.
  return std::make_shared<opencl::MemoryHolder>(static_cast<cl_command_queue>(command_queue),
                                                static_cast<cl_mem>(buffer));
}

}  // namespace tessaran
