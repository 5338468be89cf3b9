#include "gpu/TextureTransfer.h"

#include <CL/cl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "gpu/MemoryHolder.h"
#include "gpu/opencl/Context.h"

namespace tessaran {

namespace {

constexpr std::uint64_t kTexelBytes = 16;

// Bytes spanned by height rows of row_bytes whose rows hold packed_row bytes each.
std::size_t span_of(std::uint64_t height, std::int64_t row_bytes, std::uint64_t packed_row) {
  if (height == 0) return 0;
  return static_cast<std::size_t>((height - 1) * static_cast<std::uint64_t>(std::llabs(row_bytes)) + packed_row);
}

// The rows of a strided image packed tightly, for the paths that need contiguous memory.
std::vector<unsigned char> pack_rows(const void* pixels, std::uint64_t height, std::int64_t row_bytes,
                                     std::uint64_t packed_row) {
  std::vector<unsigned char> packed(height * packed_row);
  const auto* base = static_cast<const unsigned char*>(pixels);
  for (std::uint64_t y = 0; y < height; ++y) {
    std::memcpy(packed.data() + y * packed_row, base + static_cast<std::int64_t>(y) * row_bytes, packed_row);
  }
  return packed;
}

// Copies rows that lie row_bytes apart in one device buffer to packed rows in another (or back).
cl_int copy_rows(void* queue, cl_mem from, std::size_t from_pitch, cl_mem to, std::size_t to_pitch,
                 std::uint64_t height, std::uint64_t packed_row) {
  const std::size_t origin[3] = {0, 0, 0};
  const std::size_t region[3] = {packed_row, height, 1};
  return clEnqueueCopyBufferRect(static_cast<cl_command_queue>(queue), from, to, origin, origin, region, from_pitch,
                                 0, to_pitch, 0, 0, nullptr, nullptr);
}

// Bytes per texel of a transfer kernel's buffer: the packed ARGB layouts name their component
// size; the float layouts (the plain pair and the colour-space converting pair) take 16.
std::uint64_t buffer_texel_bytes(const std::string& kernel_name) {
  if (kernel_name.ends_with("_8b")) return 4;
  if (kernel_name.ends_with("_16b")) return 8;
  return kTexelBytes;
}

// The packed layout kernels (ARGB, VUYA in 8, 16 or 32 bits) take the distance between rows as
// their third argument.
bool takes_row_bytes(const std::string& kernel_name) {
  return kernel_name.ends_with("_8b") || kernel_name.ends_with("_16b") || kernel_name.ends_with("_32b");
}

// The strip pair over host rows (kernel_rows_to_texture, kernel_texture_to_rows): each work-item
// covers kRowStrip texels of a row (TSRN_ROW_STRIP of the kernels).
constexpr std::uint64_t kRowStrip = 64;

class RowStrips : public StripFunction {
 public:
  RowStrips(void* queue, const std::string& name) : StripFunction(queue, name, true) {}
};

}  // namespace

namespace impl {

// The caller's host rows as a buffer over their own memory: a CPU device reads and writes them
// in place and other devices move them themselves, so a frame costs one parallel pass over its
// pixels and no frame-sized allocation (a fresh one per frame pays a page fault for every 4 KiB
// of a 4K frame, which cost far more than the copy). Held only while the kernel runs.
struct HostRows {
  cl_mem buffer = nullptr;
  std::shared_ptr<MemoryHolder> memory;
  std::int64_t first_row = 0;  // floats from the buffer's start to row 0
  std::int64_t row_stride = 0;  // floats from one row to the next
  std::size_t span = 0;
  void* lowest = nullptr;

  HostRows() = default;
  HostRows(const HostRows&) = delete;
  HostRows& operator=(const HostRows&) = delete;
  ~HostRows() {
    memory.reset();
    if (buffer) clReleaseMemObject(buffer);
  }
};

}  // namespace impl

namespace {

using impl::HostRows;

// False when the rows cannot be addressed as floats (a pointer or row distance that is not a
// multiple of 4 bytes): the caller then takes the staged path.
bool wrap_host_rows(void* queue, const void* pixels, std::uint64_t height, std::int64_t row_bytes,
                    std::uint64_t packed_row, cl_mem_flags access, HostRows& rows) {
  if (height == 0 || row_bytes % 4 != 0 || reinterpret_cast<std::uintptr_t>(pixels) % 4 != 0) return false;
  cl_context context = nullptr;
  if (clGetCommandQueueInfo(static_cast<cl_command_queue>(queue), CL_QUEUE_CONTEXT, sizeof(context), &context,
                            nullptr) != CL_SUCCESS) {
    return false;
  }
  const std::int64_t below = row_bytes < 0 ? static_cast<std::int64_t>(height - 1) * row_bytes : 0;
  rows.lowest = static_cast<unsigned char*>(const_cast<void*>(pixels)) + below;
  rows.span = span_of(height, row_bytes, packed_row);
  rows.first_row = -below / 4;
  rows.row_stride = row_bytes / 4;
  cl_int status = CL_SUCCESS;
  rows.buffer = clCreateBuffer(context, access | CL_MEM_USE_HOST_PTR, rows.span, rows.lowest, &status);
  if (status != CL_SUCCESS || !rows.buffer) {
    rows.buffer = nullptr;
    return false;
  }
  rows.memory = MemoryHolder::Make(queue, rows.buffer);
  return true;
}

// Runs the upload strips from host rows into a texture, counting the non-finite components into
// `counter`.
void run_rows_to_texture(void* queue, const std::shared_ptr<TextureHolder>& texture, const HostRows& rows,
                         const std::shared_ptr<MemoryHolder>& counter) {
  RowStrips strips(queue, "kernel_rows_to_texture");
  strips.execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(rows.memory, 0);
    encoder.bind_texture(texture, 1);
    encoder.bind_bytes(&rows.first_row, sizeof(rows.first_row), 2);
    encoder.bind_bytes(&rows.row_stride, sizeof(rows.row_stride), 3);
    encoder.bind_memory(counter, 4);
    return CommandEncoder::Size{(texture->get_width() + kRowStrip - 1) / kRowStrip, texture->get_height(), 1};
  });
}

// Non-finite components of host rows, counted on the host (the staged paths).
std::uint64_t count_non_finite(const void* pixels, std::uint64_t width, std::uint64_t height,
                               std::int64_t row_bytes) {
  std::uint64_t bad = 0;
  const auto* base = static_cast<const unsigned char*>(pixels);
  for (std::uint64_t y = 0; y < height; ++y) {
    const unsigned char* row = base + static_cast<std::int64_t>(y) * row_bytes;
    for (std::uint64_t i = 0; i < width * 4; ++i) {
      float v;
      std::memcpy(&v, row + i * 4, 4);
      bad += !std::isfinite(v);
    }
  }
  return bad;
}

void check_device_pitch(std::int64_t row_bytes, std::uint64_t packed_row) {
  if (row_bytes < static_cast<std::int64_t>(packed_row)) {
    throw std::runtime_error("Unsupported row pitch for a device buffer: " + std::to_string(row_bytes));
  }
}

}  // namespace

OutputRows::OutputRows(void* command_queue, std::unique_ptr<impl::HostRows> rows, std::uint64_t width,
                       std::uint64_t height)
    : queue_(command_queue), rows_(std::move(rows)), width_(width), height_(height) {}

OutputRows::~OutputRows() = default;

std::unique_ptr<OutputRows> OutputRows::wrap(void* command_queue, void* pixels, std::uint64_t width,
                                             std::uint64_t height, std::int64_t row_bytes, std::size_t length) {
  const std::uint64_t packed_row = width * kTexelBytes;
  if (!pixels || width == 0) return nullptr;
  if (row_bytes == 0) row_bytes = static_cast<std::int64_t>(packed_row);
  if (static_cast<std::uint64_t>(std::llabs(row_bytes)) < packed_row) return nullptr;
  if (length != 0 && length < span_of(height, row_bytes, packed_row)) return nullptr;
  auto rows = std::make_unique<HostRows>();
  if (!wrap_host_rows(command_queue, pixels, height, row_bytes, packed_row, CL_MEM_WRITE_ONLY, *rows)) return nullptr;
  return std::unique_ptr<OutputRows>(new OutputRows(command_queue, std::move(rows), width, height));
}

std::unique_ptr<OutputRows> OutputRows::wrap_buffer(void* command_queue, void* buffer, std::uint64_t width,
                                                    std::uint64_t height, std::int64_t row_bytes) {
  const std::uint64_t packed_row = width * kTexelBytes;
  if (!buffer || width == 0 || height == 0) return nullptr;
  if (row_bytes == 0) row_bytes = static_cast<std::int64_t>(packed_row);
  if (row_bytes < static_cast<std::int64_t>(packed_row) || row_bytes % 4 != 0) return nullptr;
  auto rows = std::make_unique<HostRows>();
  try {
    rows->memory = MemoryHolder::Make(command_queue, buffer);
  } catch (const std::exception&) {
    return nullptr;
  }
  rows->span = span_of(height, row_bytes, packed_row);
  if (!rows->memory || rows->memory->get_length() < rows->span) return nullptr;
  rows->row_stride = row_bytes / 4;
  return std::unique_ptr<OutputRows>(new OutputRows(command_queue, std::move(rows), width, height));
}

void OutputRows::bind(CommandEncoder& encoder, std::uint32_t index) const {
  encoder.bind_memory(rows_->memory, index);
  encoder.bind_bytes(&rows_->first_row, sizeof(rows_->first_row), index + 1);
  encoder.bind_bytes(&rows_->row_stride, sizeof(rows_->row_stride), index + 2);
}

Error OutputRows::finish() {
  if (!rows_->buffer) return Error();
  const auto queue = static_cast<cl_command_queue>(queue_);
  cl_int status = CL_SUCCESS;
  void* mapped = clEnqueueMapBuffer(queue, rows_->buffer, CL_TRUE, CL_MAP_READ, 0, rows_->span, 0, nullptr, nullptr,
                                    &status);
  if (status != CL_SUCCESS || !mapped) return Error(error_code::kFailed, "Texture could not be read");
  status = clEnqueueUnmapMemObject(queue, rows_->buffer, mapped, 0, nullptr, nullptr);
  if (status == CL_SUCCESS) status = clFinish(queue);
  return status == CL_SUCCESS ? Error() : Error(error_code::kFailed, "Texture could not be read");
}

Rgba2Texture::Rgba2Texture(void* command_queue, const void* pixels, std::uint64_t width, std::uint64_t height,
                           bool is_device_buffer, bool is_half, const std::string& kernel_name,
                           bool wait_until_completed, const std::string& library_path, std::int64_t row_bytes)
    : Function(command_queue, kernel_name, wait_until_completed, library_path),
      is_half_(is_half),
      is_plain_kernel_(kernel_name == "kernel_buffer_to_texture"),
      is_named_kernel_(takes_row_bytes(kernel_name)),
      texel_bytes_(buffer_texel_bytes(kernel_name)) {
  set(pixels, width, height, is_device_buffer, row_bytes);
}

std::shared_ptr<TextureHolder> Rgba2Texture::get_texture() const { return texture_; }

void Rgba2Texture::set(const void* pixels, std::uint64_t width, std::uint64_t height, bool is_device_buffer,
                       std::int64_t row_bytes) {
  width_ = width;
  height_ = height;
  is_device_buffer_ = is_device_buffer;
  if (!pixels) return;

  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = 1;
  desc.channels = 4;
  desc.pixel_format = is_half_ ? TextureDesc::rgba16float : TextureDesc::rgba32float;
  desc.type = TextureDesc::type2D;
  desc.mem_flags = TextureDesc::kReadWrite;
  void* queue = get_command_queue();
  const std::uint64_t packed_row = width * kTexelBytes;
  // Rows of the caller's own layout: texel size of the kernel's buffer times the width.
  const std::uint64_t layout_row = width * texel_bytes_;
  if (row_bytes == 0) row_bytes = static_cast<std::int64_t>(is_named_kernel_ ? layout_row : packed_row);
  if (is_named_kernel_ && row_bytes < static_cast<std::int64_t>(layout_row)) {
    throw std::runtime_error("Unsupported row pitch for a packed layout: " + std::to_string(row_bytes));
  }

  // A new device image costs far more than the copy into it (the driver touches every page on
  // first use), so the previous texture is filled again when nobody else holds it.
  const auto target = [&]() {
    if (texture_ && texture_.use_count() == 1 && texture_->get_desc() == desc) return texture_;
    return TextureHolder::Make(queue, desc, nullptr);
  };

  non_finite_ = 0;
  finite_ = false;
  if (!is_device_buffer && is_plain_kernel_) {
    auto texture = target();
    HostRows rows;
    if (wrap_host_rows(queue, pixels, height, row_bytes, packed_row, CL_MEM_READ_ONLY, rows)) {
      const std::uint32_t zero = 0;
      auto counter = MemoryHolder::Make(queue, &zero, sizeof(zero), TextureDesc::kReadWrite);
      run_rows_to_texture(queue, texture, rows, counter);
      std::uint32_t bad = 0;
      if (!counter->get_contents(&bad, sizeof(bad))) non_finite_ = bad;
      finite_ = true;
      texture_ = texture;
      return;
    }
    non_finite_ = count_non_finite(pixels, width, height, row_bytes);
  }

  if (!is_device_buffer && is_plain_kernel_ && !is_half_) {
    // Float pixels straight into the image: one copy, no staging buffer.
    auto texture = target();
    std::vector<unsigned char> packed;
    const void* source = pixels;
    std::size_t pitch = static_cast<std::size_t>(row_bytes);
    if (row_bytes < static_cast<std::int64_t>(packed_row)) {
      packed = pack_rows(pixels, height, row_bytes, packed_row);
      source = packed.data();
      pitch = packed_row;
    }
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {width, height, 1};
    const cl_int status = clEnqueueWriteImage(static_cast<cl_command_queue>(queue),
                                              static_cast<cl_mem>(texture->get_memory()), CL_TRUE, origin, region,
                                              pitch, 0, source, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) throw std::runtime_error("Unable to upload texture: " + std::to_string(status));
    texture_ = texture;
    return;
  }

  std::shared_ptr<MemoryHolder> device_rows;
  if (is_device_buffer && !is_named_kernel_) {
    device_rows = MemoryHolder::Make(queue, const_cast<void*>(pixels));
    check_device_pitch(row_bytes, packed_row);
    const std::size_t span = span_of(height, row_bytes, packed_row);
    if (device_rows->get_length() < span) {
      throw std::runtime_error("Device memory is smaller than the image: " +
                               std::to_string(device_rows->get_length()) + " < " + std::to_string(span));
    }
    if (row_bytes != static_cast<std::int64_t>(packed_row)) {
      // Padded rows: packed on the device first (buffer-to-image copies and the kernel read
      // tightly packed rows).
      auto packed = MemoryHolder::Make(queue, nullptr, height * packed_row, TextureDesc::kReadWrite);
      const cl_int status = copy_rows(queue, static_cast<cl_mem>(device_rows->get_memory()),
                                      static_cast<std::size_t>(row_bytes), static_cast<cl_mem>(packed->get_memory()),
                                      packed_row, height, packed_row);
      if (status != CL_SUCCESS) throw std::runtime_error("Unable to pack device rows: " + std::to_string(status));
      device_rows = packed;
      row_bytes = static_cast<std::int64_t>(packed_row);
    }
    if (!is_half_ && is_plain_kernel_) {
      // Float rows into a float image: a buffer-to-image copy, no kernel.
      texture_ = TextureHolder::Make(queue, desc, device_rows->get_memory(), true);
      return;
    }
  }

  auto texture = target();
  std::shared_ptr<MemoryHolder> memory;
  if (device_rows) {
    memory = device_rows;
  } else if (is_device_buffer) {
    memory = MemoryHolder::Make(queue, const_cast<void*>(pixels));
  } else if (is_named_kernel_) {
    // Packed layouts of other texel sizes: the rows lie row_bytes apart, and the last one ends
    // with its pixels (the caller's buffer may end there).
    memory = MemoryHolder::Make(queue, pixels, span_of(height, row_bytes, layout_row), TextureDesc::kReadWrite);
  } else if (row_bytes == static_cast<std::int64_t>(packed_row)) {
    memory = MemoryHolder::Make(queue, pixels, height * packed_row, TextureDesc::kReadWrite);
  } else {
    auto packed = pack_rows(pixels, height, row_bytes, packed_row);
    memory = MemoryHolder::Make(queue, packed.data(), packed.size(), TextureDesc::kReadWrite);
    row_bytes = static_cast<std::int64_t>(packed_row);
  }
  const std::size_t needed = is_named_kernel_ ? span_of(height, row_bytes, layout_row) : height * packed_row;
  if (memory->get_length() < needed) {
    throw std::runtime_error("Device memory is smaller than the image: " + std::to_string(memory->get_length()) +
                             " < " + std::to_string(needed));
  }
  const std::uint32_t pitch = static_cast<std::uint32_t>(std::llabs(row_bytes));
  execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(memory, 0);
    encoder.bind_texture(texture, 1);
    if (is_named_kernel_) encoder.bind_value(pitch, 2);
    return CommandEncoder::Size{texture->get_width(), texture->get_height(), texture->get_depth()};
  });
  texture_ = texture;
}

RgbaFromTexture::RgbaFromTexture(void* command_queue, void* pixels, const std::shared_ptr<TextureHolder>& texture,
                                 bool is_device_buffer, bool is_half, const std::string& kernel_name,
                                 bool wait_until_completed, const std::string& library_path,
                                 std::int64_t row_bytes, std::size_t length)
    : Function(command_queue, kernel_name, wait_until_completed, library_path),
      is_device_buffer_(is_device_buffer),
      is_half_(is_half),
      is_plain_kernel_(kernel_name == "kernel_texture_to_buffer"),
      is_named_kernel_(takes_row_bytes(kernel_name)),
      texel_bytes_(buffer_texel_bytes(kernel_name)) {
  error_ = write_back(pixels, texture, row_bytes, length);
}

Error RgbaFromTexture::write_back(void* pixels, const std::shared_ptr<TextureHolder>& texture,
                                  std::int64_t row_bytes, std::size_t length) {
  if (!pixels) return Error(error_code::kBadDeviceBuffer, "Target buffer is undefined");
  if (!texture) return Error(error_code::kBadDeviceBuffer, "Texture is undefined");
  void* queue = get_command_queue();
  const std::uint64_t width = texture->get_width(), height = texture->get_height();
  const std::uint64_t packed_row = width * kTexelBytes;
  const std::uint64_t layout_row = width * texel_bytes_;
  if (row_bytes == 0) row_bytes = static_cast<std::int64_t>(is_named_kernel_ ? layout_row : packed_row);
  if (is_named_kernel_ && row_bytes < static_cast<std::int64_t>(layout_row)) {
    return Error(error_code::kBadDeviceBuffer, "Unsupported row pitch for a packed layout");
  }
  const bool converts = !is_plain_kernel_ || is_half_ || texture->get_pixel_format() != TextureDesc::rgba32float;
  const std::uint32_t pitch = static_cast<std::uint32_t>(std::llabs(row_bytes));
  const auto run_conversion = [&](const std::shared_ptr<MemoryHolder>& memory) {
    execute([&](CommandEncoder& encoder) {
      encoder.bind_texture(texture, 0);
      encoder.bind_memory(memory, 1);
      if (is_named_kernel_) encoder.bind_value(pitch, 2);
      return CommandEncoder::Size{width, height, texture->get_depth()};
    });
  };

  if (is_device_buffer_) {
    std::shared_ptr<MemoryHolder> memory;
    try {
      memory = MemoryHolder::Make(queue, pixels);
    } catch (const std::exception& e) {
      return Error(error_code::kBadDeviceBuffer, e.what());
    }
    if (is_named_kernel_) {
      if (memory->get_length() < span_of(height, row_bytes, layout_row)) {
        return Error(error_code::kBadDeviceBuffer, "Texture length greater then buffer length");
      }
      run_conversion(memory);
      return Error();
    }
    if (row_bytes < static_cast<std::int64_t>(packed_row)) {
      return Error(error_code::kBadDeviceBuffer, "Unsupported row pitch for a device buffer");
    }
    if (memory->get_length() < span_of(height, row_bytes, packed_row)) {
      return Error(error_code::kBadDeviceBuffer, "Texture length greater then buffer length");
    }
    if (row_bytes == static_cast<std::int64_t>(packed_row)) {
      if (converts) {
        run_conversion(memory);
        return Error();
      }
      return texture->copy_to_buffer(pixels, memory->get_length());
    }
    // Padded rows: written packed into a buffer of our own, then spread out row by row.
    auto packed = MemoryHolder::Make(queue, nullptr, height * packed_row, TextureDesc::kReadWrite);
    if (converts) {
      run_conversion(packed);
    } else if (Error error = texture->copy_to_buffer(packed->get_memory(), packed->get_length())) {
      return error;
    }
    const cl_int status = copy_rows(queue, static_cast<cl_mem>(packed->get_memory()), packed_row,
                                    static_cast<cl_mem>(pixels), static_cast<std::size_t>(row_bytes), height,
                                    packed_row);
    // Releasing the staging buffer is safe: OpenCL keeps it until the enqueued copy is done.
    if (status != CL_SUCCESS) return Error(error_code::kFailed, "Texture could not be copied to device");
    return Error();
  }

  const std::size_t needed = span_of(height, row_bytes, is_named_kernel_ ? layout_row : packed_row);
  if (length != 0 && length < needed) {
    return Error(error_code::kBadDeviceBuffer, "Texture length greater then buffer length");
  }
  if (is_plain_kernel_ && texture->get_type() == TextureDesc::type2D && texture->get_channels() == 4) {
    if (auto rows = OutputRows::wrap(queue, pixels, width, height, row_bytes)) {
      RowStrips strips(queue, "kernel_texture_to_rows");
      strips.execute([&](CommandEncoder& encoder) {
        encoder.bind_texture(texture, 0);
        rows->bind(encoder, 1);
        return CommandEncoder::Size{(width + kRowStrip - 1) / kRowStrip, height, 1};
      });
      return rows->finish();
    }
  }
  if (converts) {
    // Conversion kernels write device buffers only: convert into one, then read it back.
    const std::size_t staged = is_named_kernel_ ? height * pitch : height * packed_row;
    auto memory = MemoryHolder::Make(queue, nullptr, staged, TextureDesc::kReadWrite);
    run_conversion(memory);
    std::vector<unsigned char> packed(staged);
    if (Error error = memory->get_contents(packed.data(), packed.size())) return error;
    // Only the pixels of each row are written: padding stays the caller's, and the last row
    // ends where the caller's buffer may end.
    const std::size_t row = is_named_kernel_ ? pitch : packed_row;
    const std::size_t pixels_of_row = is_named_kernel_ ? layout_row : packed_row;
    auto* base = static_cast<unsigned char*>(pixels);
    for (std::uint64_t y = 0; y < height; ++y) {
      std::memcpy(base + static_cast<std::int64_t>(y) * row_bytes, packed.data() + y * row, pixels_of_row);
    }
    return Error();
  }
  if (row_bytes == static_cast<std::int64_t>(packed_row)) return texture->get_contents(pixels, height * packed_row);
  const std::size_t origin[3] = {0, 0, 0};
  const std::size_t region[3] = {width, height, 1};
  if (row_bytes > static_cast<std::int64_t>(packed_row)) {
    const cl_int status = clEnqueueReadImage(static_cast<cl_command_queue>(queue),
                                             static_cast<cl_mem>(texture->get_memory()), CL_TRUE, origin, region,
                                             static_cast<std::size_t>(row_bytes), 0, pixels, 0, nullptr, nullptr);
    return status == CL_SUCCESS ? Error() : Error(error_code::kFailed, "Texture could not be read");
  }
  std::vector<unsigned char> packed(height * packed_row);
  if (Error error = texture->get_contents(packed.data(), packed.size())) return error;
  auto* base = static_cast<unsigned char*>(pixels);
  for (std::uint64_t y = 0; y < height; ++y) {
    std::memcpy(base + static_cast<std::int64_t>(y) * row_bytes, packed.data() + y * packed_row, packed_row);
  }
  return Error();
}

}  // namespace tessaran
