/*
 * Wraps OpenCL memory objects behind the program's generic holder interfaces. TextureHolder keeps
 * a cl_mem image together with a copy of the TextureDesc it was made from. MemoryHolder keeps a
 * plain cl_mem buffer with its byte length. Both also derive from Context, which supplies the
 * command_queue that TextureHolder's get_command_queue returns.
 */
#pragma once
#include <CL/cl.h>

#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "gpu/opencl/Context.h"

namespace tessaran::opencl {

// Gives the OpenCL channel data type for a TextureDesc pixel format.
cl_channel_type channel_type_of(TextureDesc::PixelFormat format);

class TextureHolder final : public tessaran::TextureHolder, public Context {
 public:
  // Throws std::runtime_error (TextureHolder::Make turns it into texture::memory_exception).
  TextureHolder(cl_command_queue queue, const TextureDesc& desc, const void* data, bool from_device);
  ~TextureHolder() override;

  void* get_command_queue() const override { return command_queue; }
  // Both overloads hand out the cl_mem handle itself as void*, not mapped host memory; it is null
  // until an image is held.
  void* get_memory() const override { return image_; }
  void* get_memory() override { return image_; }
  Error get_contents(void* buffer, std::size_t length) const override;
  Error get_contents(std::vector<std::uint8_t>& buffer) const override;
  Error copy_to_buffer(void* buffer, std::size_t length) const override;
  // These geometry and format answers come from the stored desc_ copy; the OpenCL image is never
  // queried.
  std::uint64_t get_width() const override { return desc_.width; }
  std::uint64_t get_height() const override { return desc_.height; }
  std::uint64_t get_depth() const override { return desc_.depth; }
  std::uint64_t get_channels() const override { return desc_.channels; }
  std::size_t get_length() const override { return desc_.length(); }
  TextureDesc::PixelFormat get_pixel_format() const override { return desc_.pixel_format; }
  TextureDesc::Type get_type() const override { return desc_.type; }
  TextureDesc get_desc() const override { return desc_; }

 private:
  TextureDesc desc_;
  cl_mem image_ = nullptr;
  bool owns_image_ = false;
};

class MemoryHolder final : public tessaran::MemoryHolder, public Context {
 public:
  MemoryHolder(cl_command_queue queue, const void* data, std::size_t length, std::int32_t mem_flags);
  // Takes an already created cl_mem instead of building one from host data and flags.
  MemoryHolder(cl_command_queue queue, cl_mem buffer);
  ~MemoryHolder() override;

  std::size_t get_length() const override { return length_; }
  void* get_memory() const override { return buffer_; }
  void* get_memory() override { return buffer_; }
  // Returns the address of the buffer_ field, so the pointer refers to the handle, the form
  // clSetKernelArg takes for a memory argument. It stays valid only while this holder lives, and
  // it is null when there is no buffer.
  const void* get_pointer() const override { return buffer_ ? &buffer_ : nullptr; }
  void* get_pointer() override { return buffer_ ? &buffer_ : nullptr; }
  Error get_contents(void* buffer, std::size_t length) const override;
  Error get_contents(std::vector<std::uint8_t>& buffer) const override;

 private:
  cl_mem buffer_ = nullptr;
  std::size_t length_ = 0;
  bool owns_buffer_ = false;
};

}  // namespace tessaran::opencl
