/*
 * Separable convolution of up to four channels, whose row and column weight lists come from
 * callbacks in the options; GaussianBlur supplies the callbacks from one radius per channel.
 * compute_weights runs at construction and after each options change, and puts every non-empty
 * list into a device buffer with its scale and wanted flag. process first tries two fused strip
 * passes on the textures: a row pass into float planes of a buffer or an intermediate texture,
 * then a column pass into the destination. When that path is refused, process splits the source
 * into channel buffers and convolves each channel horizontally and then vertically through a
 * temporary. It then joins the channels back with the reversed transform.
 */
#include "gpu/UnaryKernel.h"

#include "gpu/BlurWeights.h"
#include "gpu/PassKernel.h"

namespace tessaran {

namespace {

// The fused strip passes of unary_kernels.cl (UNARY_STRIP, UNARY_MAX_REACH). Each work item
// already covers a strip: narrow groups, as for every strip kernel on CPU devices.
constexpr std::uint64_t kUnaryStrip = 16;
// Largest half-length the fused passes take: 81 weights (81 / 2 = 40) pass, while 82 (41) send the
// call to the per-channel path.
constexpr std::size_t kUnaryMaxReach = 40;

using UnaryStrips = StripFunction;

}  // namespace

namespace impl {
struct UnaryKernelImpl {
  UnaryKernel::Options options;
  ChannelTransform transform;
  std::array<std::vector<float>, 4> rows, columns;
  std::array<std::shared_ptr<MemoryHolder>, 4> row_buffers, column_buffers;
  // x comes from the row callback and y from the column callback; any value other than 1 turns the
  // fused path away.
  std::array<math::float2, 4> scale{math::float2(1.0f, 1.0f), math::float2(1.0f, 1.0f), math::float2(1.0f, 1.0f),
                                    math::float2(1.0f, 1.0f)};
  // Set only for a channel with a non-empty row list, so column weights alone never make a channel
  // convolved.
  std::array<bool, 4> wanted{false, false, false, false};
  std::shared_ptr<tessaran::Function> horizontal, vertical;
  std::shared_ptr<tessaran::Function> row_pass, column_pass;  // the fused passes on textures
  std::shared_ptr<tessaran::Function> row_planes, column_planes;  // the same with the rows in a buffer
  // When set, the fused path goes through an intermediate texture instead of float planes.
  UnaryKernel::IntermediateFactory intermediate;
  UnaryKernel::PlanesFactory planes;
};
}  // namespace impl

// All six functions are built here so either path can run later; the weights stay empty until
// user_data holds a value.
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
  unary_->row_pass =
      std::make_shared<UnaryStrips>(command_queue, "kernel_convolve_rows_strips", wait_until_completed, library_path);
  unary_->column_pass = std::make_shared<UnaryStrips>(command_queue, "kernel_convolve_columns_strips",
                                                  wait_until_completed, library_path);
  unary_->row_planes =
      std::make_shared<UnaryStrips>(command_queue, "kernel_convolve_rows_planes", wait_until_completed, library_path);
  unary_->column_planes = std::make_shared<UnaryStrips>(command_queue, "kernel_convolve_columns_planes",
                                                    wait_until_completed, library_path);
  compute_weights();
}

UnaryKernel::~UnaryKernel() = default;

void UnaryKernel::set_intermediate_factory(IntermediateFactory factory) { unary_->intermediate = std::move(factory); }

void UnaryKernel::set_planes_factory(PlanesFactory factory) { unary_->planes = std::move(factory); }

// Options and user_data changes rebuild the lists and buffers right away; set_transform does not,
// because the transform only affects the split and the join.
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

// at() throws std::out_of_range for a channel outside 0 to 3.
const std::vector<float>& UnaryKernel::get_row_weights(int channel) const { return unary_->rows.at(channel); }
const std::vector<float>& UnaryKernel::get_column_weights(int channel) const { return unary_->columns.at(channel); }
math::float2 UnaryKernel::get_scale(int channel) const { return unary_->scale.at(channel); }

void UnaryKernel::compute_weights() {
  auto& u = *unary_;
  // Without user_data the previous lists, buffers, scales and flags are all kept.
  if (!u.options.user_data.has_value()) return;
  void* queue = get_command_queue();
  for (int i = 0; i < 4; ++i) {
    std::vector<float> list;
    // The callback fills the list and returns its scale; a missing callback leaves the list empty,
    // so the channel is not convolved.
    float scale = u.options.row_weights ? u.options.row_weights(i, list, u.options.user_data) : 1.0f;
    u.rows[i] = list;
    if (list.empty()) {
      u.row_buffers[i].reset();
      u.scale[i].x = 1.0f;
      u.wanted[i] = false;
    } else {
      // A buffer of list.size() floats is made from the list's data, 4 bytes per weight.
      u.row_buffers[i] = MemoryHolder::Make(queue, list.data(), list.size() * sizeof(float));
      u.scale[i].x = scale;
      u.wanted[i] = true;
    }
    // The column callback must start from an empty list, since a callback other than
    // gaussian_weights may append to it.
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

bool UnaryKernel::process_on_textures(const std::shared_ptr<TextureHolder>& source,
                                      const std::shared_ptr<TextureHolder>& destination) {
  auto& u = *unary_;
  // Refusing here sends process to the per-channel path.
  if (source->get_width() != destination->get_width() || source->get_height() != destination->get_height() ||
      source->get_type() != TextureDesc::type2D || destination->get_type() != TextureDesc::type2D)
    return false;
  std::int32_t row_counts[4] = {0, 0, 0, 0}, column_counts[4] = {0, 0, 0, 0}, wanted[4] = {0, 0, 0, 0};
  std::shared_ptr<MemoryHolder> any;
  for (int i = 0; i < 4; ++i) {
    // Skipped channels keep counts and wanted of 0, so the column pass passes their destination
    // values through.
    if (!u.wanted[i] || !u.row_buffers[i]) continue;
    // Reduced channels are convolved at their own size and enlarged on the join.
    if (u.scale[i].x != 1.0f || u.scale[i].y != 1.0f) return false;
    if (u.rows[i].size() / 2 > kUnaryMaxReach || u.columns[i].size() / 2 > kUnaryMaxReach) return false;
    wanted[i] = 1;
    row_counts[i] = static_cast<std::int32_t>(u.rows[i].size());
    // A channel with row weights but no column weights gets a column count of 0.
    column_counts[i] = u.column_buffers[i] ? static_cast<std::int32_t>(u.columns[i].size()) : 0;
    // Keeps one real weight buffer for filling empty slots; if no channel sets it, nothing can be
    // convolved here and the call falls back.
    any = u.row_buffers[i];
  }
  if (!any) return false;

  void* queue = get_command_queue();
  // Without an intermediate lent by the caller, the rows stay in float planes of a buffer
  // between the passes: the column pass then reads sixteen columns with one vector load
  // instead of texel by texel through the image functions, and only the planes it convolves.
  const bool planes = !u.intermediate;
  // Blurring in place, the row pass leaves the channels it does not convolve in their planes
  // too, from which the column pass writes them back: no copy of the destination is kept.
  const bool keep_in_planes = planes && source == destination;
  std::shared_ptr<TextureHolder> line;
  std::shared_ptr<MemoryHolder> rows;
  const std::uint64_t w = source->get_width(), h = source->get_height();
  // Rows are padded to whole strips: a width of 1000 gives 63 strips and a stride of 1008 floats,
  // so the planes of a 1000 x 500 frame take 4 * 1008 * 500 * 4 = 8,064,000 bytes.
  const std::uint64_t strips = (w + kUnaryStrip - 1) / kUnaryStrip, stride = strips * kUnaryStrip;
  if (planes) {
    const std::size_t length = 4 * stride * h * sizeof(float);
    rows = u.planes ? u.planes(queue, length) : MemoryHolder::Make(queue, nullptr, length, 8);
  } else {
    TextureDesc desc = source->get_desc();
    desc.pixel_format = TextureDesc::rgba32float;  // the float buffers' precision
    desc.mem_flags = TextureDesc::kDeviceOnly;
    line = u.intermediate(queue, desc);
  }
  // The row pass applies the transform as given, and the column pass applies its reversal on the
  // way out.
  const ChannelTransform split = u.transform, join = u.transform.reversed();
  // Gives the per-channel enabled flags, or all zeros when the transform does not act on this
  // side.
  const auto curve = [](const ChannelTransform& t, bool on_this_side) {
    return uint4{on_this_side ? t.enabled[0] : 0u, on_this_side ? t.enabled[1] : 0u, on_this_side ? t.enabled[2] : 0u,
                 on_this_side ? t.enabled[3] : 0u};
  };
  // A channel without a list takes any buffer in its slot; its count of 0 keeps it unread.
  const auto bind_weights = [&](CommandEncoder& encoder, std::uint32_t first,
                                const std::array<std::shared_ptr<MemoryHolder>, 4>& buffers) {
    for (std::uint32_t i = 0; i < 4; ++i) encoder.bind_memory(buffers[i] ? buffers[i] : any, first + i);
  };
  Function& row_pass = planes ? *u.row_planes : *u.row_pass;
  Function& column_pass = planes ? *u.column_planes : *u.column_pass;
  // Set on every call because the wait flag can change after construction.
  row_pass.set_wait_completed(is_wait_completed());
  column_pass.set_wait_completed(is_wait_completed());
  // The argument order must match the chosen kernel: the planes kernel takes the buffer, stride,
  // width and height, while the texture kernel takes only the line. The four weight slots, the
  // counts and the transform values come after either.
  row_pass.execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(source, 0);
    std::uint32_t at = 1;
    if (planes) {
      encoder.bind_memory(rows, at++);
      encoder.bind_value(static_cast<std::int32_t>(stride), at++);
      encoder.bind_value(static_cast<std::int32_t>(w), at++);
      encoder.bind_value(static_cast<std::int32_t>(h), at++);
    } else {
      encoder.bind_texture(line, at++);
    }
    bind_weights(encoder, at, u.row_buffers);
    at += 4;
    encoder.bind_value(int4{row_counts[0], row_counts[1], row_counts[2], row_counts[3]}, at++);
    encoder.bind_value(u.options.edge_mode, at++);
    encoder.bind_value(split.slope, at++);
    encoder.bind_value(split.offset, at++);
    encoder.bind_value(curve(split, split.on_split), at++);
    encoder.bind_value(split.direction, at++);
    encoder.bind_value(split.type, at++);
    // Only the planes kernels take the in-place flag, as their last argument.
    if (planes) encoder.bind_value(static_cast<std::int32_t>(keep_in_planes ? 1 : 0), at++);
    return CommandEncoder::Size{strips, h, 1};
  });

  // The channels the row pass did not convolve keep the destination's values, read from a copy:
  // a kernel must not read the image it writes. With every channel convolved nothing is kept,
  // and the line (or the source) fills the slot.
  std::shared_ptr<TextureHolder> kept = line;
  // True only when each of the four channels passes the checks above.
  const bool all_wanted = wanted[0] && wanted[1] && wanted[2] && wanted[3];
  // Binding the destination itself here would make the kernel read the image it writes, so a 1 x 1
  // image in its format fills the slot.
  if (planes && (all_wanted || keep_in_planes)) {
    // Never read then, but the slot takes an image that is not the destination.
    TextureDesc none = destination->get_desc();
    none.width = none.height = 1;
    kept = TextureHolder::Make(queue, none, nullptr);
  } else if (!all_wanted) {
    TextureDesc kept_desc = destination->get_desc();
    kept_desc.mem_flags = TextureDesc::kDeviceOnly;
    kept = TextureHolder::Make(queue, kept_desc, nullptr);
    PassKernel(queue, destination, kept, is_wait_completed(), get_library_path()).process();
  }
  column_pass.execute([&](CommandEncoder& encoder) {
    std::uint32_t at = 0;
    if (planes) {
      encoder.bind_memory(rows, at++);
      encoder.bind_value(static_cast<std::int32_t>(stride), at++);
    } else {
      encoder.bind_texture(line, at++);
    }
    encoder.bind_texture(destination, at++);
    encoder.bind_texture(kept, at++);
    bind_weights(encoder, at, u.column_buffers);
    at += 4;
    encoder.bind_value(int4{column_counts[0], column_counts[1], column_counts[2], column_counts[3]}, at++);
    encoder.bind_value(int4{wanted[0], wanted[1], wanted[2], wanted[3]}, at++);
    encoder.bind_value(u.options.edge_mode, at++);
    encoder.bind_value(join.slope, at++);
    encoder.bind_value(join.offset, at++);
    encoder.bind_value(curve(join, join.on_join), at++);
    encoder.bind_value(join.direction, at++);
    encoder.bind_value(join.type, at++);
    if (planes) encoder.bind_value(static_cast<std::int32_t>(keep_in_planes ? 1 : 0), at++);
    // Planes: one item per strip and row. Textures: one item per column and per strip of 16 rows,
    // so a 1000 x 500 frame gives 1000 x 32 items.
    return planes ? CommandEncoder::Size{strips, h, 1} : CommandEncoder::Size{w, (h + kUnaryStrip - 1) / kUnaryStrip, 1};
  });
  return true;
}

// The fallback path, used whenever process_on_textures refuses; it handles scaled channels and
// longer weight lists.
void UnaryKernel::process() {
  auto source = get_source();
  auto destination = get_destination();
  if (!source || !destination) return;
  if (process_on_textures(source, destination)) return;
  auto& u = *unary_;
  void* queue = get_command_queue();
  const bool wait = is_wait_completed();
  const std::string& library = get_library_path();

  ChannelsInput input(queue, source, u.transform, u.scale, u.wanted, wait, library);
  input.process();
  auto holder = input.get_holder();
  // A null holder ends the call and leaves the destination as it was.
  if (!holder) return;
  // The temporary has the holder's description and wanted flags, so each channel's line matches
  // its buffer.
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
    // Channels without a row list are not convolved and keep the values the split gave them.
    if (!u.row_buffers[i] || !buffer || !line) continue;
    // The horizontal pass writes into the temporary, then the vertical pass writes back into the
    // holder's channel, which is what the join reads.
    convolve(*u.horizontal, buffer, line, temporary->get_width(i), temporary->get_height(i), u.row_buffers[i],
             u.rows[i].size(), i);
    // The result has to come back into the channel buffer: without vertical weights the
    // vertical pass is a plain copy.
    convolve(*u.vertical, line, buffer, holder->get_width(i), holder->get_height(i), u.column_buffers[i],
             u.column_buffers[i] ? u.columns[i].size() : 0, i);
  }
  // Drops this reference to the temporary before the join runs.
  temporary.reset();
  // The reversed transform is applied on the way back into the destination.
  ChannelsOutput output(queue, destination, holder, u.transform.reversed(), wait, library);
  output.process();
}

// ---- Gaussian blur -------------------------------------------------------------------------

float GaussianBlur::gaussian_weights(int channel, std::vector<float>& weights, const std::any& user_data) {
  weights.clear();
  // Without GaussianBlurOptions in user_data the list stays empty and the scale is 1, so the
  // channel is left unconvolved.
  const auto* options = std::any_cast<GaussianBlurOptions>(&user_data);
  if (options == nullptr) return 1.0f;
  // at() throws for a channel outside 0 to 3.
  return gaussian_blur_weights(options->radius.at(channel), options->accuracy, weights);
}

namespace {
// The same callback serves both directions, so rows and columns get the same list for each
// channel.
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

// One radius is used for the first three channels, and the fourth gets a radius of 0.
GaussianBlur::GaussianBlur(void* command_queue, std::shared_ptr<TextureHolder> source,
                           std::shared_ptr<TextureHolder> destination, float radius, const ChannelTransform& transform,
                           std::int32_t edge_mode, float accuracy, bool wait_until_completed,
                           const std::string& library_path)
    : GaussianBlur(command_queue, std::move(source), std::move(destination),
                   std::array<float, 4>{radius, radius, radius, 0.0f}, transform, edge_mode, accuracy,
                   wait_until_completed, library_path) {}

// Keeps the accuracy already in user_data, or a default GaussianBlurOptions when there is none.
// Missing callbacks are put back, and set_options rebuilds the weights.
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
