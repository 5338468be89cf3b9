#pragma once
// The GPU operation hierarchy. A Command runs on one OpenCL command queue, a Function is a
// command bound to one named kernel of the embedded program, and a Kernel is a function that
// reads a source texture (argument 0) and writes a destination texture (argument 1); its own
// arguments follow from index 2.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "gpu/CommandEncoder.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

namespace opencl {
struct Context;
}

namespace impl {
struct Command;
struct Function;
struct Kernel;
}  // namespace impl

class Command : public std::enable_shared_from_this<Command> {
 public:
  struct TextureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 0;
  };

  // Throws std::runtime_error when the queue cannot tell its device or context.
  Command(void* command_queue, bool wait_until_completed);

  virtual void set_wait_completed(bool wait);
  virtual bool is_wait_completed() const;
  // Largest image of the type (TextureDesc::Type) the device can hold.
  virtual TextureSize max_texture_size(int texture_type) const;
  virtual ~Command();

  void* get_command_queue() const;
  // An empty float RGBA texture on this queue: 3D when depth >= 2, 1D when height is 1.
  std::shared_ptr<TextureHolder> make_texture(std::uint64_t width, std::uint64_t height,
                                              std::uint64_t depth = 1) const;

  opencl::Context& context() const;

 protected:
  std::shared_ptr<impl::Command> command_impl_;
};

class Function : public Command {
 public:
  using EncoderBlock = std::function<CommandEncoder::Size(CommandEncoder&)>;

  // Finds or creates the kernel of that name for this queue (building the program on first
  // use). An empty library path means the embedded kernel source.
  Function(void* command_queue, const std::string& kernel_name, bool wait_until_completed = false,
           const std::string& library_path = "");

  virtual std::size_t max_workgroup_size() const;
  virtual ComputeSize plan_dispatch(const std::shared_ptr<TextureHolder>& texture) const;
  virtual ComputeSize plan_dispatch(const CommandEncoder::Size& size) const;
  virtual ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const;
  // The device's plan for a kernel whose work-items each compute a strip of one row (see
  // CommandEncoder::plan_strips); strip kernels return it from their plan_dispatch.
  ComputeSize plan_strips(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const;

  const std::string& get_name() const;
  const std::string& get_library_path() const;

  // The one way a function runs: the block binds the arguments and returns the work size; the
  // kernel is then enqueued (and waited for when the wait flag is set).
  void execute(const EncoderBlock& block);

 protected:
  std::shared_ptr<impl::Function> function_impl_;
};

// A function whose work-items each compute a strip of one row: the device's strip plan (narrow
// groups) instead of the default one, whose wide groups would leave cores idle.
class StripFunction : public Function {
 public:
  using Function::Function;
  using Function::plan_dispatch;
  ComputeSize plan_dispatch(std::uint64_t width, std::uint64_t height, std::uint64_t depth) const override {
    return plan_strips(width, height, depth);
  }
};

class Kernel : public Function {
 public:
  using ArgumentCallback = std::function<void(CommandEncoder&)>;

  Kernel(void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
         std::shared_ptr<TextureHolder> destination, bool wait_until_completed = false,
         const std::string& library_path = "");
  // A plain kernel whose own arguments (from index 2) are bound by the callback.
  Kernel(void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
         std::shared_ptr<TextureHolder> destination, ArgumentCallback callback,
         bool wait_until_completed = false, const std::string& library_path = "");
  // Any callable: a lambda without captures would otherwise also convert to the wait flag.
  template <typename F>
    requires(std::is_invocable_v<F&, CommandEncoder&> && !std::is_same_v<std::decay_t<F>, ArgumentCallback>)
  Kernel(void* command_queue, const std::string& kernel_name, std::shared_ptr<TextureHolder> source,
         std::shared_ptr<TextureHolder> destination, F&& callback, bool wait_until_completed = false,
         const std::string& library_path = "")
      : Kernel(command_queue, kernel_name, std::move(source), std::move(destination),
               ArgumentCallback(std::forward<F>(callback)), wait_until_completed, library_path) {}

  virtual void process(const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination);
  virtual void process();
  virtual void bind_arguments(CommandEncoder& encoder);
  virtual std::shared_ptr<TextureHolder> get_source() const;
  virtual std::shared_ptr<TextureHolder> get_destination() const;
  virtual void set_source(const std::shared_ptr<TextureHolder>& source);
  virtual void set_destination(const std::shared_ptr<TextureHolder>& destination);
  virtual std::shared_ptr<TextureHolder> get_extra_texture() const;
  // Work size of a kernel that has neither source nor destination; the default throws.
  virtual CommandEncoder::Size get_encoder_size(CommandEncoder& encoder);

  void set_extra_texture(const std::shared_ptr<TextureHolder>& texture);
  void set_argument_callback(ArgumentCallback callback);

 protected:
  ArgumentCallback argument_callback_;
  std::shared_ptr<impl::Kernel> kernel_impl_;
};

}  // namespace tessaran
