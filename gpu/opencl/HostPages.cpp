#include "gpu/opencl/HostPages.h"

#include <sys/mman.h>

namespace tessaran::opencl {

namespace {

struct Mapping {
  void* base;
  std::size_t length;
};

void CL_CALLBACK unmap(cl_mem, void* user_data) {
  auto* mapping = static_cast<Mapping*>(user_data);
  munmap(mapping->base, mapping->length);
  delete mapping;
}

bool works_in_host_memory(cl_device_id device) {
  cl_device_type type = 0;
  if (clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS) return false;
  return (type & CL_DEVICE_TYPE_CPU) != 0;
}

}  // namespace

HostPages::HostPages(cl_device_id device, std::size_t length) {
  if (length < kMinLength || !works_in_host_memory(device)) return;
  void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return;
  base_ = base;
  length_ = length;
}

HostPages::~HostPages() {
  if (base_) munmap(base_, length_);
}

void HostPages::hand_to(cl_mem object) {
  if (!base_ || !object) return;
  auto* mapping = new Mapping{base_, length_};
  if (clSetMemObjectDestructorCallback(object, unmap, mapping) != CL_SUCCESS) {
    delete mapping;
    return;
  }
  base_ = nullptr;
}

}  // namespace tessaran::opencl
