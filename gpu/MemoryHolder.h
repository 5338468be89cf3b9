#pragma once
// Flat device memory (upload buffers, weight tables, one-channel planes), always held through
// std::shared_ptr.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Error.h"

namespace tessaran {

class MemoryHolder : public std::enable_shared_from_this<MemoryHolder> {
 public:
  virtual std::size_t get_length() const = 0;
  virtual void* get_memory() const = 0;
  virtual void* get_memory() = 0;
  // Address of the held handle (what clSetKernelArg takes), null when there is none.
  virtual const void* get_pointer() const = 0;
  virtual void* get_pointer() = 0;
  // Blocking read of the whole buffer; 603 when there is no buffer or length is too small.
  virtual Error get_contents(void* buffer, std::size_t length) const = 0;
  virtual Error get_contents(std::vector<std::uint8_t>& buffer) const = 0;
  virtual ~MemoryHolder() = default;

  // A new read-write buffer, filled from data when given. Flag 8 (device only) keeps the host
  // out of a buffer made without data. Throws std::runtime_error.
  static std::shared_ptr<MemoryHolder> Make(void* command_queue, const void* data, std::size_t length,
                                            std::int32_t mem_flags = 1);
  // Wraps an existing OpenCL buffer without taking ownership. Throws std::runtime_error.
  static std::shared_ptr<MemoryHolder> Make(void* command_queue, void* buffer);
};

}  // namespace tessaran
