#pragma once
// Private records of the GPU operation classes (gpu/Command.h).
#include <CL/cl.h>

#include <memory>
#include <string>

#include "gpu/TextureHolder.h"
#include "gpu/opencl/Context.h"

namespace tessaran::opencl {
class CommandEncoder;
struct KernelHandle;
}

namespace tessaran::impl {

struct Command {
  opencl::Context context;
  bool wait_until_completed = false;
};

struct Function {
  opencl::Context* context = nullptr;
  std::string kernel_name;
  std::string library_path;
  cl_kernel kernel = nullptr;  // kept alive by kernel_owner, whatever the program cache evicts
  std::shared_ptr<const opencl::KernelHandle> kernel_owner;
  std::shared_ptr<opencl::CommandEncoder> encoder;
};

struct Kernel {
  std::shared_ptr<TextureHolder> source;
  std::shared_ptr<TextureHolder> destination;
  std::shared_ptr<TextureHolder> extra;
};

}  // namespace tessaran::impl
