#include "gpu/opencl/HostPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tessaran::opencl {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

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
  // The device's threads touch a fresh object's pages all at once, one fault per 4 KiB page
  // each taking the process's page-table locks: on an 8-thread device most of that time went to
  // waiting on the locks. Objects of a huge page or more start on a huge-page boundary and ask
  // for huge pages, 512 times fewer faults; the tail beyond the last whole huge page stays in
  // small pages (no memory is taken for rounding up).
  std::size_t slack = length >= kHugePage ? kHugePage : 0;
  void* mapped = mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return;
  auto* start = static_cast<char*>(mapped);
  if (slack) {
    auto address = reinterpret_cast<std::uintptr_t>(start);
    std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    // The object's pages end at the first page boundary at or past its last byte: the rest of
    // the slack goes back (munmap takes only page-aligned addresses, and the object's length need
    // not be a multiple of the page).
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t end = head + (length + page - 1) / page * page;
    if (head) munmap(start, head);
    if (end < length + slack) munmap(start + end, length + slack - end);
    start += head;
    madvise(start, length, MADV_HUGEPAGE);  // a kernel without them keeps small pages
  }
  base_ = start;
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
