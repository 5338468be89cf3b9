#include "gpu/UnaryKernel.h"

#include "gpu/BlurWeights.h"

namespace tessaran {

namespace impl {
struct UnaryKernelImpl {
  UnaryKernel::Options options;
  ChannelTransform transform;
  std::array<std::vector<float>, 4> rows, columns;
  std::array<std::shared_ptr<MemoryHolder>, 4> row_buffers, column_buffers;
  std::array<math::float2, 4> scale{math::float2(1.0f, 1.0f), math::float2(1.0f, 1.0f), math::float2(1.0f, 1.0f),
                                    math::float2(1.0f, 1.0f)};
  std::array<bool, 4> wanted{false, false, false, false};
  std::shared_ptr<tessaran::Function> horizontal, vertical;
};
}  // namespace impl

UnaryKernel::UnaryKernel(void* command_queue, std::shared_ptr<TextureHolder> source,
                         std::shared_ptr<TextureHolder> destination, const Options& options,
                         const ChannelTransform& transform, bool wait_until_completed, const std::string& library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path),
      unary_(std::make_shared<impl::UnaryKernelImpl>()) {
  unary_->options = options;
  unary_->transform = transform;
  unary_->horizontal =
      std::make_shared<Function>(command_queue, "kernel_convolve_horizontal", wait_until_completed, library_path);
  unary_->vertical =
      std::make_shared<Function>(command_queue, "kernel_convolve_vertical", wait_until_completed, library_path);
  compute_weights();
}

UnaryKernel::~UnaryKernel() = default;

void UnaryKernel::set_options(const Options& options) {
  unary_->options = options;
  compute_weights();
}

const UnaryKernel::Options& UnaryKernel::get_options() const { return unary_->options; }

void UnaryKernel::set_user_data(const std::any& user_data) {
  unary_->options.user_data = user_data;
  compute_weights();
}

void UnaryKernel::set_transform(const ChannelTransform& transform) { unary_->transform = transform; }

const std::vector<float>& UnaryKernel::get_row_weights(int channel) const { return unary_->rows.at(channel); }
const std::vector<float>& UnaryKernel::get_column_weights(int channel) const { return unary_->columns.at(channel); }
math::float2 UnaryKernel::get_scale(int channel) const { return unary_->scale.at(channel); }

void UnaryKernel::compute_weights() {
  auto& u = *unary_;
  if (!u.options.user_data.has_value()) return;
  void* queue = get_command_queue();
  for (int i = 0; i < 4; ++i) {
    std::vector<float> list;
    float scale = u.options.row_weights ? u.options.row_weights(i, list, u.options.user_data) : 1.0f;
    u.rows[i] = list;
    if (list.empty()) {
      u.row_buffers[i].reset();
      u.scale[i].x = 1.0f;
      u.wanted[i] = false;
    } else {
      u.row_buffers[i] = MemoryHolder::Make(queue, list.data(), list.size() * sizeof(float));
      u.scale[i].x = scale;
      u.wanted[i] = true;
    }
    list.clear();
    scale = u.options.column_weights ? u.options.column_weights(i, list, u.options.user_data) : 1.0f;
    u.columns[i] = list;
    if (list.empty()) {
      u.column_buffers[i].reset();
      u.scale[i].y = 1.0f;
    } else {
      u.column_buffers[i] = MemoryHolder::Make(queue, list.data(), list.size() * sizeof(float));
      u.scale[i].y = scale;
    }
  }
}

void UnaryKernel::process() {
  auto source = get_source();
  auto destination = get_destination();
  if (!source || !destination) return;
  auto& u = *unary_;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();

  ChannelsInput input(queue, source, u.transform, u.scale, u.wanted, wait, library);
  input.process();
  auto holder = input.get_holder();
  if (!holder) return;
  auto temporary = ChannelsHolder::Make(queue, holder->get_desc(), u.wanted);

  auto convolve = [&](Function& function, const std::shared_ptr<MemoryHolder>& from,
                      const std::shared_ptr<MemoryHolder>& to, std::uint64_t w, std::uint64_t h,
                      const std::shared_ptr<MemoryHolder>& weights, std::size_t count, int channel) {
    function.execute([&](CommandEncoder& encoder) {
      encoder.bind_memory(from, 0);
      encoder.bind_memory(to, 1);
      encoder.bind_value(static_cast<std::int32_t>(w), 2);
      encoder.bind_value(static_cast<std::int32_t>(h), 3);
      // With no weights the kernel copies and never reads the list; any buffer fills the slot.
      encoder.bind_memory(weights ? weights : from, 4);
      encoder.bind_value(static_cast<std::int32_t>(count), 5);
      encoder.bind_value(u.options.edge_mode, 6);
      encoder.bind_value(static_cast<std::int32_t>(channel), 7);
      return CommandEncoder::Size{w, h, 1};
    });
  };

  for (int i = 0; i < 4; ++i) {
    auto buffer = holder->get_channel(i);
    auto line = temporary->get_channel(i);
    if (!u.row_buffers[i] || !buffer || !line) continue;
    convolve(*u.horizontal, buffer, line, temporary->get_width(i), temporary->get_height(i), u.row_buffers[i],
             u.rows[i].size(), i);
    // The result has to come back into the channel buffer: without vertical weights the
    // vertical pass is a plain copy.
    convolve(*u.vertical, line, buffer, holder->get_width(i), holder->get_height(i), u.column_buffers[i],
             u.column_buffers[i] ? u.columns[i].size() : 0, i);
  }
  temporary.reset();
  ChannelsOutput output(queue, destination, holder, u.transform.reversed(), wait, library);
  output.process();
}

// ---- Gaussian blur -------------------------------------------------------------------------

float GaussianBlur::gaussian_weights(int channel, std::vector<float>& weights, const std::any& user_data) {
  weights.clear();
  const auto* options = std::any_cast<GaussianBlurOptions>(&user_data);
  if (options == nullptr) return 1.0f;
  return gaussian_blur_weights(options->radius.at(channel), options->accuracy, weights);
}

namespace {
UnaryKernel::Options gaussian_options(const std::array<float, 4>& radius, std::int32_t edge_mode, float accuracy) {
  UnaryKernel::Options options;
  options.row_weights = GaussianBlur::gaussian_weights;
  options.column_weights = GaussianBlur::gaussian_weights;
  options.user_data = GaussianBlurOptions{radius, accuracy};
  options.edge_mode = edge_mode;
  return options;
}
}  // namespace

GaussianBlur::GaussianBlur(void* command_queue, std::shared_ptr<TextureHolder> source,
                           std::shared_ptr<TextureHolder> destination, const std::array<float, 4>& radius,
                           const ChannelTransform& transform, std::int32_t edge_mode, float accuracy,
                           bool wait_until_completed, const std::string& library_path)
    : UnaryKernel(command_queue, std::move(source), std::move(destination),
                  gaussian_options(radius, edge_mode, accuracy), transform, wait_until_completed, library_path) {}

GaussianBlur::GaussianBlur(void* command_queue, std::shared_ptr<TextureHolder> source,
                           std::shared_ptr<TextureHolder> destination, float radius, const ChannelTransform& transform,
                           std::int32_t edge_mode, float accuracy, bool wait_until_completed,
                           const std::string& library_path)
    : GaussianBlur(command_queue, std::move(source), std::move(destination),
                   std::array<float, 4>{radius, radius, radius, 0.0f}, transform, edge_mode, accuracy,
                   wait_until_completed, library_path) {}

void GaussianBlur::set_radius(const std::array<float, 4>& radius) {
  Options options = get_options();
  GaussianBlurOptions blur;
  if (const auto* current = std::any_cast<GaussianBlurOptions>(&options.user_data)) blur = *current;
  blur.radius = radius;
  options.user_data = blur;
  if (!options.row_weights) options.row_weights = gaussian_weights;
  if (!options.column_weights) options.column_weights = gaussian_weights;
  set_options(options);
}

}  // namespace tessaran
