/*
 * Wraps OpenCL dispatch. Command holds the context built from a queue and whether runs wait.
 * Function adds a named kernel from a library path and runs dispatches through execute: it binds
 * arguments, plans the grid and enqueues under one process-wide mutex, then waits on or releases
 * the event. Kernel adds source, destination and extra textures and an optional argument callback,
 * binding the source first and the destination after it, and sizing the grid from the destination,
 * else the source. PassKernel copies source to destination with clEnqueueCopyImage when both
 * match, and otherwise runs the kernel_tessaran_pass kernel.
 */
#include "gpu/Command.h"

#include <CL/cl.h>

#include <stdexcept>

#include "gpu/PassKernel.h"
#include "gpu/opencl/CommandEncoder.h"
#include "gpu/opencl/Impl.h"
#include "gpu/opencl/Program.h"

namespace tessaran {

Command::Command(void* command_queue, bool wait_until_completed)
    : command_impl_(std::make_shared<impl::Command>()) {
  command_impl_->context = opencl::Context(static_cast<cl_command_queue>(command_queue));
  command_impl_->wait_until_completed = wait_until_completed;
}

Command::~Command() = default;

void Command::set_wait_completed(bool wait) { command_impl_->wait_until_completed = wait; }
bool Command::is_wait_completed() const { return command_impl_->wait_until_completed; }

Command::TextureSize Command::max_texture_size(int texture_type) const {
  // Only 3D asks for the 3D image limits; 1D and 2D both report the 2D limits with depth 1.
  const bool volume = texture_type == TextureDesc::type3D;
  std::size_t width = 0, height = 0, depth = 0;
  cl_device_id device = command_impl_->context.device;
  const cl_int a = clGetDeviceInfo(device, volume ? CL_DEVICE_IMAGE3D_MAX_WIDTH : CL_DEVICE_IMAGE2D_MAX_WIDTH,
                                   sizeof(width), &width, nullptr);
  const cl_int b = clGetDeviceInfo(device, volume ? CL_DEVICE_IMAGE3D_MAX_HEIGHT : CL_DEVICE_IMAGE2D_MAX_HEIGHT,
                                   sizeof(height), &height, nullptr);
  // Width and height failures throw; a failed depth query leaves depth at 0.
  if (a != CL_SUCCESS || b != CL_SUCCESS) throw std::runtime_error("Unable to get OpenCL context");
  if (volume) clGetDeviceInfo(device, CL_DEVICE_IMAGE3D_MAX_DEPTH, sizeof(depth), &depth, nullptr);
  return {width, height, volume ? depth : 1};
}

void* Command::get_command_queue() const { return command_impl_->context.command_queue; }

opencl::Context& Command::context() const { return command_impl_->context; }

std::shared_ptr<TextureHolder> Command::make_texture(std::uint64_t width, std::uint64_t height,
                                                     std::uint64_t depth) const {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.depth = depth;
  desc.channels = 4;
  desc.pixel_format = TextureDesc::rgba32float;
  // Examples: 256 x 1 x 1 is 1D, 256 x 256 x 1 is 2D and 33 x 33 x 33 is 3D; a depth of 0 counts
  // like 1 when choosing the type.
  desc.type = depth >= 2 ? TextureDesc::type3D : (height == 1 ? TextureDesc::type1D : TextureDesc::type2D);
  desc.mem_flags = TextureDesc::kReadWrite;
  return TextureHolder::Make(get_command_queue(), desc, nullptr);
}

Function::Function(void* command_queue, const std::string& kernel_name, bool wait_until_completed,
                   const std::string& library_path)
    : Command(command_queue, wait_until_completed), function_impl_(std::make_shared<impl::Function>()) {
  // A raw pointer into command_impl_, which this object holds, so it stays valid while this object
  // keeps command_impl_.
  function_impl_->context = &command_impl_->context;
  function_impl_->kernel_name = kernel_name;
  function_impl_->library_path = library_path;
  // Called only once the name, path and context are filled in.
  opencl::make_function_kernel(*function_impl_);
}

std::size_t Function::max_workgroup_size() const { return function_impl_->encoder->max_workgroup_size(); }

ComputeSize Function::plan_dispatch(const std::shared_ptr<TextureHolder>& texture) const {
  return plan_dispatch(texture->get_width(), texture->get_height(), texture->get_depth());
}

ComputeSize Function::plan_dispatch(const CommandEncoder::Size& size) const {
  return plan_dispatch(size.width, size.height, size.depth);
}

ComputeSize Function::plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const {
  return function_impl_->encoder->plan_dispatch(width, height, depth);
}

ComputeSize Function::plan_strips(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const {
  return function_impl_->encoder->plan_strips(width, height, depth);
}

const std::string& Function::get_name() const { return function_impl_->kernel_name; }
const std::string& Function::get_library_path() const { return function_impl_->library_path; }

void Function::execute(const EncoderBlock& block) {
  cl_event event = nullptr;
  {
    // One hold from binding to enqueue: kernel handles are shared between functions (and
    // threads), and OpenCL takes the argument values at enqueue time.
    std::lock_guard lock(opencl::dispatch_mutex());
    // begin_dispatch comes before the block binds arguments, and check_aliasing comes after all
    // are bound but before planning and enqueue.
    function_impl_->encoder->begin_dispatch();
    const CommandEncoder::Size size = block(*function_impl_->encoder);
    function_impl_->encoder->check_aliasing();
    // The grid is planned from the size the block returns, for a Kernel usually the destination's
    // width, height and depth.
    const ComputeSize plan = plan_dispatch(size);
    event = opencl::enqueue_dispatch(*function_impl_, plan);
  }
  // Without an event there is nothing to wait on or release.
  if (!event) return;
  if (command_impl_->wait_until_completed) {
    // Blocks this thread until the kernel ends; the event is released before a failed status is
    // thrown as std::runtime_error with the kernel name and code.
    const cl_int status = clWaitForEvents(1, &event);
    clReleaseEvent(event);
    if (status != CL_SUCCESS) {
      throw std::runtime_error("Unable to waiting execution of kernel: " + get_name() +
                               " error code: " + std::to_string(status));
    }
  } else {
    // Releasing the event does not cancel the queued kernel; the work still runs in queue order.
    clReleaseEvent(event);
  }
}

Kernel::Kernel(void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
               std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
               const std::string& library_path)
    : Function(command_queue, kernel_name, wait_until_completed, library_path),
      kernel_impl_(std::make_shared<impl::Kernel>()) {
  kernel_impl_->source = std::move(source);
  kernel_impl_->destination = std::move(destination);
}

Kernel::Kernel(void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
               std::shared_ptr<TextureHolder> destination, ArgumentCallback callback,
               bool wait_until_completed, const std::string& library_path)
    : Kernel(command_queue, kernel_name, std::move(source), std::move(destination), wait_until_completed,
             library_path) {
  // Set after delegating, so the callback is the only difference from the other constructor.
  argument_callback_ = std::move(callback);
}

void Kernel::process(const std::shared_ptr<TextureHolder>& source,
                     const std::shared_ptr<TextureHolder>& destination) {
  // Goes through the virtual setters, so overrides such as ChannelsInput's size tracking run
  // before process.
  set_source(source);
  set_destination(destination);
  process();
}

void Kernel::process() {
  execute([this](CommandEncoder& encoder) {
    const auto source = get_source();
    const auto destination = get_destination();
    if (source) encoder.bind_texture(source, 0);
    // The destination is argument 1 after a source, or 0 when there is none; bind_arguments then
    // adds further arguments after these.
    if (destination) encoder.bind_texture(destination, source ? 1 : 0);
    bind_arguments(encoder);
    // The grid follows the destination, else the source, else get_encoder_size.
    if (destination) return CommandEncoder::Size{destination->get_width(), destination->get_height(),
                                                 destination->get_depth()};
    if (source) return CommandEncoder::Size{source->get_width(), source->get_height(), source->get_depth()};
    return get_encoder_size(encoder);
  });
}

void Kernel::bind_arguments(CommandEncoder& encoder) {
  if (argument_callback_) argument_callback_(encoder);
}

std::shared_ptr<TextureHolder> Kernel::get_source() const { return kernel_impl_->source; }
std::shared_ptr<TextureHolder> Kernel::get_destination() const { return kernel_impl_->destination; }
void Kernel::set_source(const std::shared_ptr<TextureHolder>& source) { kernel_impl_->source = source; }
void Kernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  kernel_impl_->destination = destination;
}
std::shared_ptr<TextureHolder> Kernel::get_extra_texture() const { return kernel_impl_->extra; }
void Kernel::set_extra_texture(const std::shared_ptr<TextureHolder>& texture) { kernel_impl_->extra = texture; }
void Kernel::set_argument_callback(ArgumentCallback callback) { argument_callback_ = std::move(callback); }

CommandEncoder::Size Kernel::get_encoder_size(CommandEncoder&) {
  // Reached only when neither texture is set; a kernel meant to run that way must override this.
  throw std::runtime_error("get_encoder_size must be defined for kernel: " + get_name());
}

PassKernel::PassKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                       std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                       const std::string& library_path)
    : Kernel(command_queue, "kernel_tessaran_pass", std::move(source), std::move(destination),
             wait_until_completed, library_path) {}

PassKernel::~PassKernel() = default;

void PassKernel::process() {
  const auto source = get_source();
  const auto destination = get_destination();
  // A missing texture, differing descriptions or differing queues fall back to running the pass
  // kernel.
  if (!source || !destination || source->get_desc() != destination->get_desc() ||
      source->get_command_queue() != destination->get_command_queue()) {
    Kernel::process();
    return;
  }
  // Same holder: nothing to copy, and no event is made.
  if (source == destination) return;  // a copy onto itself changes nothing
  const std::size_t origin[3] = {0, 0, 0};
  // Copies the whole image, from offset 0 in both.
  const std::size_t region[3] = {source->get_width(), source->get_height(), source->get_depth()};
  cl_event event = nullptr;
  const cl_int status =
      clEnqueueCopyImage(static_cast<cl_command_queue>(get_command_queue()), static_cast<cl_mem>(source->get_memory()),
                         static_cast<cl_mem>(destination->get_memory()), origin, origin, region, 0, nullptr, &event);
  // The status is stored in the context before any throw, so callers can read it afterwards.
  context().last_status = status;
  if (status != CL_SUCCESS) {
    throw std::runtime_error("Unable to enqueue kernel: " + get_name() + " error code: " + std::to_string(status));
  }
  // Waits only in waiting mode; the event is released either way, before a failed wait is thrown.
  const cl_int waited = is_wait_completed() ? clWaitForEvents(1, &event) : CL_SUCCESS;
  clReleaseEvent(event);
  if (waited != CL_SUCCESS) {
    throw std::runtime_error("Unable to waiting execution of kernel: " + get_name() +
                             " error code: " + std::to_string(waited));
  }
}

}  // namespace tessaran
