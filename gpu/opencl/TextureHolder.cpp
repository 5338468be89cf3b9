/*
 * Creates the OpenCL images and buffers behind textures and device memory, and reads them back.
 * The TextureHolder constructor turns a TextureDesc into an image format and descriptor, checks
 * the size against the device's limits, then creates the image. On a CPU device, for objects of 1
 * MiB or more, the image lives in its own HostPages, which are handed to it so they are unmapped
 * when the device releases it. Otherwise the device allocates and copies any host data. A
 * device-side source is copied in by queued commands. MemoryHolder does the same for buffers, or
 * wraps a buffer it does not own, and every read blocks and records its status in last_status.
 */
#include "gpu/opencl/TextureHolder.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "gpu/opencl/HostPages.h"

namespace tessaran::opencl {

// The format fixes only the channel type; the channel order (CL_R or CL_RGBA) is chosen by the
// constructor. A value outside the switch reaches the throw.
cl_channel_type channel_type_of(TextureDesc::PixelFormat format) {
  switch (format) {
    case TextureDesc::rgba16float: return CL_HALF_FLOAT;
    case TextureDesc::rgba32float: return CL_FLOAT;
    case TextureDesc::rgba8uint: return CL_UNSIGNED_INT8;
    case TextureDesc::rgba16uint: return CL_UNSIGNED_INT16;
    case TextureDesc::rgba32uint: return CL_UNSIGNED_INT32;
  }
  throw std::runtime_error("Unable to create texture: unknown pixel format " +
                           std::to_string(static_cast<int>(format)));
}

namespace {

cl_mem_object_type image_type_of(TextureDesc::Type type) {
  switch (type) {
    case TextureDesc::type1D: return CL_MEM_OBJECT_IMAGE1D;
    case TextureDesc::type2D: return CL_MEM_OBJECT_IMAGE2D;
    case TextureDesc::type3D: return CL_MEM_OBJECT_IMAGE3D;
  }
  throw std::runtime_error("Unable to create texture: unknown texture type " +
                           std::to_string(static_cast<int>(type)));
}

// Returns 0 when the query fails, which check_image_limits takes as a limit the device does not
// state.
std::size_t device_size(cl_device_id device, cl_device_info what) {
  std::size_t value = 0;
  if (clGetDeviceInfo(device, what, sizeof(value), &value, nullptr) != CL_SUCCESS) return 0;
  return value;
}

// Asking for one byte less than the zeroed array keeps a terminating zero even for a name that
// fills it.
std::string device_name(cl_device_id device) {
  char name[256] = {};
  if (clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof(name) - 1, name, nullptr) != CL_SUCCESS) return "OpenCL device";
  return name;
}

// The device refuses an image beyond its limits with a bare status (PoCL: -59,
// CL_INVALID_OPERATION), which the render used to report as memory running out. Asked first,
// the limits let the message say which one the size passes and by how much.
void check_image_limits(cl_device_id device, const TextureDesc& desc) {
  // One dimension to check: its name for the message, the requested size and the device query
  // giving its maximum.
  struct Limit {
    const char* dimension;
    std::uint64_t size;
    cl_device_info info;
  };
  const char* kind = "2D";
  std::vector<Limit> limits;
  // The order of the limits decides which dimension is reported when several are too large: the
  // first one past its limit throws.
  switch (desc.type) {
    case TextureDesc::type1D:
      kind = "1D";
      limits = {{"width", desc.width, CL_DEVICE_IMAGE2D_MAX_WIDTH}};
      break;
    case TextureDesc::type2D:
      limits = {{"width", desc.width, CL_DEVICE_IMAGE2D_MAX_WIDTH}, {"height", desc.height, CL_DEVICE_IMAGE2D_MAX_HEIGHT}};
      break;
    case TextureDesc::type3D:
      kind = "3D";
      limits = {{"width", desc.width, CL_DEVICE_IMAGE3D_MAX_WIDTH},
                {"height", desc.height, CL_DEVICE_IMAGE3D_MAX_HEIGHT},
                {"depth", desc.depth, CL_DEVICE_IMAGE3D_MAX_DEPTH}};
      break;
  }
  for (const Limit& limit : limits) {
    const std::size_t most = device_size(device, limit.info);
    // A device that does not tell its limit is left to decide for itself.
    if (most == 0 || limit.size <= most) continue;
    // For example, a 2D image 20000 wide on a device whose width limit is 16384 gives "... its 2D
    // image width of 20000 exceeds the device's limit of 16384 by 3616".
    throw texture::limit_exception(
        "Image of " + std::to_string(desc.width) + " x " + std::to_string(desc.height) +
        (desc.type == TextureDesc::type3D ? " x " + std::to_string(desc.depth) : std::string()) +
        " pixels is too large for the OpenCL device " + device_name(device) + ": its " + kind + " image " +
        limit.dimension + " of " + std::to_string(limit.size) + " exceeds the device's limit of " +
        std::to_string(most) + " by " + std::to_string(limit.size - most));
  }
}

}  // namespace

TextureHolder::TextureHolder(cl_command_queue queue, const TextureDesc& desc, const void* data, bool from_device)
    : Context(queue), desc_(desc) {
  // One-channel textures hold grey data (damage patches); kernels read them as (v, 0, 0, 1).
  const cl_channel_order order = desc.channels == 1 ? CL_R : CL_RGBA;
  cl_image_format format{order, channel_type_of(desc.pixel_format)};
  cl_image_desc image_desc{};
  image_desc.image_type = image_type_of(desc.type);
  image_desc.image_width = desc.width;
  // The image descriptor takes 0 for unused dimensions, while desc_ is set to 1 for them so that
  // length() and the copy regions, which multiply width, height and depth, stay correct.
  image_desc.image_height = desc.type == TextureDesc::type1D ? 0 : desc.height;
  image_desc.image_depth = desc.type == TextureDesc::type3D ? desc.depth : 0;
  if (desc.type == TextureDesc::type1D) desc_.height = 1;
  if (desc.type != TextureDesc::type3D) desc_.depth = 1;

  // Checked before any memory is mapped or created, so an oversized image fails with the limit
  // message and allocates nothing.
  check_image_limits(device, desc);

  // Only the three low bits pass through; with standard OpenCL flag values these are the
  // read/write, write-only and read-only access flags.
  cl_mem_flags flags = static_cast<cl_mem_flags>(desc.mem_flags & 7);
  // When from_device is set, data is a cl_mem and not host memory, so it is neither copied here
  // nor given as a host pointer.
  const bool copy_host = data && !from_device;
  HostPages pages(device, desc_.length());
  void* host = copy_host ? const_cast<void*>(data) : nullptr;
  if (!pages.empty()) {
    // With CL_MEM_USE_HOST_PTR the image uses these pages directly, so the host data is copied
    // into them first.
    if (copy_host) std::memcpy(pages.data(), data, desc_.length());
    flags |= CL_MEM_USE_HOST_PTR;
    host = pages.data();
  } else if (copy_host) {
    flags |= CL_MEM_COPY_HOST_PTR;
  }
  // On failure the pages are still owned by the local HostPages and are unmapped when it goes out
  // of scope.
  image_ = clCreateImage(context, flags, &format, &image_desc, host, &last_status);
  if (last_status != CL_SUCCESS || !image_) {
    image_ = nullptr;
    throw std::runtime_error("Unable to create texture: " + std::to_string(last_status));
  }
  // Only after a successful create: from here the pages go when the device releases the image.
  pages.hand_to(image_);
  owns_image_ = true;
  if (!from_device || !data) return;
  try {

    cl_mem source = static_cast<cl_mem>(const_cast<void*>(data));
    cl_mem_object_type type = 0;
    last_status = clGetMemObjectInfo(source, CL_MEM_TYPE, sizeof(type), &type, nullptr);
    if (last_status != CL_SUCCESS) throw std::runtime_error("Unable to create texture: " + std::to_string(last_status));
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {desc_.width, desc_.height, desc_.depth};
    // Only 2D images and buffers are accepted as sources. The copies are queued without waiting,
    // so they finish in queue order before later commands on this queue.
    if (type == CL_MEM_OBJECT_IMAGE2D) {
      last_status = clEnqueueCopyImage(command_queue, source, image_, origin, origin, region, 0, nullptr, nullptr);
    } else if (type == CL_MEM_OBJECT_BUFFER) {
      last_status = clEnqueueCopyBufferToImage(command_queue, source, image_, 0, origin, region, 0, nullptr, nullptr);
    } else {
      throw std::runtime_error("Unable to copy image from object buffer type " + std::to_string(type));
    }
    if (last_status != CL_SUCCESS) throw std::runtime_error("Unable to create texture: " + std::to_string(last_status));
  } catch (...) {
    clReleaseMemObject(image_);  // the destructor does not run for a throwing constructor
    throw;
  }
}

TextureHolder::~TextureHolder() {
  if (owns_image_ && image_) clReleaseMemObject(image_);
}

// A blocking read with row and slice pitch 0, so the buffer receives tightly packed rows of
// get_length() bytes in all.
Error TextureHolder::get_contents(void* buffer, std::size_t length) const {
  if (!buffer || length < get_length()) {
    return Error(error_code::kBadDeviceBuffer, "Texture length greater then buffer length");
  }
  const std::size_t origin[3] = {0, 0, 0};
  const std::size_t region[3] = {desc_.width, desc_.height, desc_.depth};
  const cl_int status =
      clEnqueueReadImage(command_queue, image_, CL_TRUE, origin, region, 0, 0, buffer, 0, nullptr, nullptr);
  // last_status lives in the shared Context; the const method casts it away to record the result
  // of the read.
  const_cast<TextureHolder*>(this)->last_status = status;
  if (status != CL_SUCCESS) return Error(error_code::kFailed, "Texture could not be read");
  return Error();
}

// The vector is sized first, so the length check in the other overload always passes.
Error TextureHolder::get_contents(std::vector<std::uint8_t>& buffer) const {
  buffer.resize(get_length());
  return get_contents(buffer.data(), buffer.size());
}

// The size argument is ignored; the check below uses the cl_mem's CL_MEM_SIZE instead.
Error TextureHolder::copy_to_buffer(void* buffer, std::size_t) const {
  if (!buffer) return Error(error_code::kBadDeviceBuffer, "Target buffer is undefined");
  // The buffer's real size decides, not what the caller believes it to be.
  cl_mem target = static_cast<cl_mem>(buffer);
  std::size_t size = 0;
  if (clGetMemObjectInfo(target, CL_MEM_SIZE, sizeof(size), &size, nullptr) != CL_SUCCESS) {
    return Error(error_code::kBadDeviceBuffer, "Target buffer is undefined");
  }
  if (size < get_length()) return Error(error_code::kBadDeviceBuffer, "Texture length greater then buffer length");
  const std::size_t origin[3] = {0, 0, 0};
  const std::size_t region[3] = {desc_.width, desc_.height, desc_.depth};
  const cl_int status =
      clEnqueueCopyImageToBuffer(command_queue, image_, target, origin, region, 0, 0, nullptr, nullptr);
  const_cast<TextureHolder*>(this)->last_status = status;
  if (status != CL_SUCCESS) return Error(error_code::kFailed, "Texture could not be copied to device");
  return Error();
}

// Creates a read/write buffer of length bytes; a length of 0 throws before anything is mapped or
// created.
MemoryHolder::MemoryHolder(cl_command_queue queue, const void* data, std::size_t length, std::int32_t mem_flags)
    : Context(queue), length_(length) {
  if (length == 0) throw std::runtime_error("Device memory could not be allocated with size: 0");
  cl_mem_flags flags = CL_MEM_READ_WRITE;
  HostPages pages(device, length);
  void* host = data ? const_cast<void*>(data) : nullptr;
  if (!pages.empty()) {
    if (data) std::memcpy(pages.data(), data, length);
    flags |= CL_MEM_USE_HOST_PTR;
    host = pages.data();
  } else if (data) {
    flags |= CL_MEM_COPY_HOST_PTR;
  } else if (mem_flags & 8) {
    flags |= CL_MEM_HOST_NO_ACCESS;
  }
  buffer_ = clCreateBuffer(context, flags, length, host, &last_status);
  if (last_status != CL_SUCCESS || !buffer_) {
    buffer_ = nullptr;
    throw std::runtime_error("Device memory could not be allocated with size: " + std::to_string(length));
  }
  // The same order as for images: the pages are handed over only once the buffer exists.
  pages.hand_to(buffer_);
  owns_buffer_ = true;
}

// Wraps a buffer made elsewhere: owns_buffer_ stays false, so the destructor never releases it.
MemoryHolder::MemoryHolder(cl_command_queue queue, cl_mem buffer) : Context(queue), buffer_(buffer) {
  cl_mem_object_type type = 0;
  if (!buffer || clGetMemObjectInfo(buffer, CL_MEM_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) {
    buffer_ = nullptr;
    throw std::runtime_error("Device memory could not bind with device handler object");
  }
  if (type != CL_MEM_OBJECT_BUFFER) {
    buffer_ = nullptr;
    throw std::runtime_error("Device memory is not a memory object");
  }
  // The length comes from the object itself, so get_contents copies the buffer's real size.
  if (clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof(length_), &length_, nullptr) != CL_SUCCESS) {
    buffer_ = nullptr;
    throw std::runtime_error("Device memory could not get memory size");
  }
}

MemoryHolder::~MemoryHolder() {
  if (owns_buffer_ && buffer_) clReleaseMemObject(buffer_);
}

Error MemoryHolder::get_contents(void* buffer, std::size_t length) const {
  if (!buffer_) return Error(error_code::kBadDeviceBuffer, "Memory object is null");
  if (!buffer || length < length_) {
    return Error(error_code::kBadDeviceBuffer, "Buffer length not enough to copy memory object");
  }
  // A blocking read of the whole buffer from offset 0, after any earlier commands on the same
  // queue.
  const cl_int status = clEnqueueReadBuffer(command_queue, buffer_, CL_TRUE, 0, length_, buffer, 0, nullptr, nullptr);
  const_cast<MemoryHolder*>(this)->last_status = status;
  if (status != CL_SUCCESS) return Error(error_code::kFailed, "Memory could not be read");
  return Error();
}

// The vector is sized to the buffer first, so a null buffer_ is the only check left that can fail
// before the read.
Error MemoryHolder::get_contents(std::vector<std::uint8_t>& buffer) const {
  buffer.resize(length_);
  return get_contents(buffer.data(), buffer.size());
}

}  // namespace tessaran::opencl
