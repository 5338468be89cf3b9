#include "framework/gates/GateCache.h"

#include <CL/cl.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "common/Fnv1a.h"
#include "common/FrameRandom.h"
#include "common/Log.h"
#include "framework/gates/GateRepository.h"
#include "gpu/Command.h"
#include "gpu/FastBlur.h"
#include "gpu/PassKernel.h"
#include "gpu/ResampleKernel.h"
#include "gpu/TextureInput.h"
#include "gpu/opencl/Context.h"

namespace tessaran {

namespace {

// A retained OpenCL context: while a key holds it, its handle cannot be freed and handed out
// again to another context that would then find this one's textures.
class ContextRef {
 public:
  explicit ContextRef(cl_context context) : context_(context) {
    if (context_) clRetainContext(context_);
  }
  ContextRef(const ContextRef& other) : ContextRef(other.context_) {}
  ContextRef& operator=(const ContextRef& other) {
    ContextRef copy(other);
    std::swap(context_, copy.context_);
    return *this;
  }
  ~ContextRef() {
    if (context_) clReleaseContext(context_);
  }
  cl_context get() const { return context_; }

 private:
  cl_context context_ = nullptr;
};

// Where and for what a texture was made. Textures of one context serve every queue of it on
// the same device.
struct TextureKey {
  ContextRef context;
  cl_device_id device = nullptr;
  int frame = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  bool fit_to_height = false;

  auto tie() const { return std::tie(device, frame, width, height, fit_to_height); }
  friend bool operator<(const TextureKey& a, const TextureKey& b) {
    if (a.context.get() != b.context.get()) return std::less<cl_context>()(a.context.get(), b.context.get());
    return a.tie() < b.tie();
  }
};

TextureKey make_key(void* command_queue, int frame, const TextureDesc& target, bool fit_to_height) {
  const opencl::Context queue(static_cast<cl_command_queue>(command_queue));
  return {ContextRef(queue.context), queue.device, frame, target.width, target.height, fit_to_height};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The shuffled order of one run of a sequence.
std::vector<int> run_order(std::uint32_t seed, std::uint64_t stream, std::int64_t run, int count) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  for (int i = count; i > 1; --i) {
    const auto j = random_int(random_key(seed, stream, run, i), 0, i - 1);
    std::swap(order[static_cast<std::size_t>(i - 1)], order[static_cast<std::size_t>(j)]);
  }
  return order;
}

// The whole frame a time falls in: the samples of one frame (fields, motion blur) share its
// gate.
std::int64_t whole_frame(double time) {
  if (!std::isfinite(time)) return 0;
  return static_cast<std::int64_t>(std::floor(std::clamp(time, -0x1p52, 0x1p52)));
}

constexpr std::uint64_t kGateStream = random_stream("gate frame");
constexpr std::uint64_t kStaticGateStream = random_stream("static gate frame");
constexpr std::uint64_t kPerforationStream = random_stream("perforation frame");
constexpr std::uint64_t kStaticPerforationStream = random_stream("static perforation frame");

}  // namespace

int sequence_frame(std::uint32_t seed, std::uint64_t stream, std::int64_t position, int count) {
  if (count <= 1) return 0;
  if (count == 2) {
    const std::int64_t phase = random_int(random_key(seed, stream), 0, 1);
    return static_cast<int>((position + phase) & 1);
  }
  const std::int64_t run = floor_div(position, count);
  const auto index = static_cast<std::size_t>(position - run * count);
  std::vector<int> order = run_order(seed, stream, run, count);
  // Where two runs meet, the first frame of a run must differ from the last of the one before;
  // swapping the first two keeps the run's last frame, so no run depends on more than one other.
  if (order.front() == run_order(seed, stream, run - 1, count).back()) std::swap(order[0], order[1]);
  return order[index];
}

int gate_frame(const GateRequest& request, int count) {
  const auto seed = static_cast<std::uint32_t>(request.seed);
  if (request.overscan.static_gate)
    return static_cast<int>(random_int(random_key(seed, kStaticGateStream), 0, count - 1));
  return sequence_frame(seed, kGateStream, whole_frame(request.frame_time), count);
}

int perforation_frame(const GateRequest& request, int strip, int count) {
  const auto seed = static_cast<std::uint32_t>(request.seed);
  const int side = strip == 0 ? 0 : 1;
  // A static gate holds its strips still too: over a still picture nothing but the grain and
  // the animated sections may move.
  if (request.overscan.static_gate) return sequence_frame(seed, kStaticPerforationStream, side, count);
  return sequence_frame(seed, kPerforationStream, 2 * whole_frame(request.frame_time) + side, count);
}

namespace impl {

struct GateBinding {
  std::shared_ptr<const OverscanBundleDefinition> bundle;
  std::uint64_t bundle_key = 0;
  states::Overscan overscan;
  const OverscanPatchDefinition* style = nullptr;  // null when the format has no such style
  const GateImageSet* gate_frames = nullptr;
  const GateImageSet* perforation_frames = nullptr;
  std::map<TextureKey, std::shared_ptr<const OverscanSplit>> gate_pieces;
  std::map<TextureKey, std::shared_ptr<const PerfSplit>> perforations;

  int gate_count() const { return gate_frames ? static_cast<int>(gate_frames->size()) : 0; }
  int perforation_count() const { return perforation_frames ? static_cast<int>(perforation_frames->size()) : 0; }
};

}  // namespace impl

namespace {

using impl::GateBinding;

// S fitted to the target (a new texture), or S itself when it already has the fitted size.
// Null when the fitted size is empty.
std::shared_ptr<TextureHolder> fit_texture(void* queue, const std::shared_ptr<TextureHolder>& source,
                                           const TextureDesc& target, bool fit_to_height, const GateBinding& binding) {
  TextureDesc fitted =
      GateGeometry::fitted_desc(*binding.bundle, binding.overscan, target, source->get_desc(), fit_to_height);
  if (fitted.width == 0 || fitted.height == 0) return nullptr;
  // The decoded frame may hold its 8-bit values as half floats; what is made of it is float.
  fitted.pixel_format = TextureDesc::rgba32float;
  fitted.label = "Gate fitted frame";
  // Only a frame that already has both fitted dimensions is used as it is: matching the target
  // height alone says nothing about the gate scale or the width.
  if (fitted.width == source->get_width() && fitted.height == source->get_height()) {
    if (source->get_pixel_format() == fitted.pixel_format) return source;
    auto copy = TextureHolder::Make(queue, fitted);
    PassKernel(queue, source, copy, false, "").process();
    return copy;
  }
  auto result = TextureHolder::Make(queue, fitted);
  ResampleKernel(queue, source, result, TSRN_Bilinear, false, "").process();
  return result;
}

// A w x h piece of the texture from column x, row y; null when it would be empty.
std::shared_ptr<TextureHolder> piece(void* queue, const std::shared_ptr<TextureHolder>& texture, std::uint64_t x,
                                     std::uint64_t y, std::uint64_t w, std::uint64_t h, const char* label) {
  if (w == 0 || h == 0) return nullptr;
  TextureDesc desc = texture->get_desc();
  desc.width = w;
  desc.height = h;
  desc.label = label;
  auto result = TextureHolder::Make(queue, desc);
  const auto left = static_cast<std::int32_t>(x), top = static_cast<std::int32_t>(y);
  Kernel(queue, "kernel_crop", texture, result, [=](CommandEncoder& encoder) {
    encoder.bind_value(left, 2);
    encoder.bind_value(top, 3);
  }).process();
  return result;
}

}  // namespace

std::shared_ptr<TextureHolder> overscan_empty_piece(void* queue, const TextureDesc& like) {
  TextureDesc one = like;
  one.width = one.height = 1;
  one.label = "Overscan empty piece";
  const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  return TextureHolder::Make(queue, one, clear);
}

std::shared_ptr<MemoryHolder> overscan_coverage(void* queue, const OverscanSplit& split) {
  if (!split.left || !split.right) return nullptr;
  const auto size_of = [](const std::shared_ptr<TextureHolder>& t) {
    return int2{static_cast<std::int32_t>(t->get_width()), static_cast<std::int32_t>(t->get_height())};
  };
  const auto top = split.top ? split.top : overscan_empty_piece(queue, split.desc);
  const auto bottom = split.bottom ? split.bottom : overscan_empty_piece(queue, split.desc);
  const int2 N{static_cast<std::int32_t>(split.desc.width), static_cast<std::int32_t>(split.desc.height)};
  auto result = MemoryHolder::Make(queue, nullptr, split.desc.height * 8 * sizeof(std::int32_t), TextureDesc::kDeviceOnly);
  Function(queue, "kernel_tessaran_overscan_coverage").execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(split.left, 0);
    encoder.bind_texture(split.right, 1);
    encoder.bind_texture(top, 2);
    encoder.bind_texture(bottom, 3);
    encoder.bind_value(N, 4);
    encoder.bind_value(size_of(split.left), 5);
    encoder.bind_value(size_of(split.right), 6);
    encoder.bind_value(size_of(top), 7);
    encoder.bind_value(size_of(bottom), 8);
    encoder.bind_memory(result, 9);
    return CommandEncoder::Size{split.desc.height, 1, 1};
  });
  return result;
}

std::shared_ptr<MemoryHolder> overscan_strip_coverage(void* queue, const std::shared_ptr<TextureHolder>& strip) {
  if (!strip) return nullptr;
  const std::uint64_t rows = strip->get_height();
  auto result = MemoryHolder::Make(queue, nullptr, rows * 2 * sizeof(std::int32_t), TextureDesc::kDeviceOnly);
  Function(queue, "kernel_tessaran_overscan_strip_coverage").execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(strip, 0);
    encoder.bind_memory(result, 1);
    return CommandEncoder::Size{rows, 1, 1};
  });
  return result;
}

namespace {

// Textures built on one queue are read later from other queues of the context: the build
// must have finished on the device before the entry is filed.
void finish(void* queue) {
  const cl_int status = clFinish(static_cast<cl_command_queue>(queue));
  if (status != CL_SUCCESS) throw std::runtime_error("GateCache: clFinish failed with " + std::to_string(status));
}

}  // namespace

namespace impl {

gates_cache::gates_cache() = default;
gates_cache::~gates_cache() = default;

std::size_t gates_cache::binding_count() const {
  std::lock_guard lock(mutex_);
  return bindings_.size();
}

void gates_cache::clear() {
  std::lock_guard lock(mutex_);
  bindings_.clear();
  undecodable_.clear();
}

std::shared_ptr<GateBinding> gates_cache::bind(const GateRequest& request) {
  const std::uint64_t key = gate_repo::key_of(request.bundle->id);
  for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
    if ((*it)->bundle_key == key && (*it)->overscan == request.overscan) {
      auto binding = *it;
      bindings_.erase(it);
      bindings_.push_back(binding);  // most recently used last
      return binding;
    }
  }
  auto binding = std::make_shared<GateBinding>();
  binding->bundle = request.bundle;
  binding->bundle_key = key;
  binding->overscan = request.overscan;
  try {
    binding->style = &gate_repo::find_by_id(*request.bundle, request.overscan.gate_shape_id);
    binding->gate_frames = binding->style->frames;
  } catch (const std::runtime_error& e) {
    log_error(true, "GateCache exception: %s", e.what());
  }
  // Mode OFF still needs strips for the kernel (drawn with opacity 0): they come from the
  // positive set, and the frames are drawn from the set they come from.
  binding->perforation_frames = request.overscan.perforation_mode == states::kPerforationNegative
                                    ? request.bundle->negative_perforation.frames
                                    : request.bundle->positive_perforation.frames;
  if (bindings_.size() >= kMaxBindings) bindings_.erase(bindings_.begin());
  bindings_.push_back(binding);
  return binding;
}

std::shared_ptr<const OverscanSplit> gates_cache::get(void* queue, const TextureDesc& target, bool fit_to_height,
                                                      const GateRequest& request) {
  if (!request.bundle) return nullptr;
  std::shared_ptr<GateBinding> binding;
  int frame = 0;
  {
    std::lock_guard lock(mutex_);
    binding = bind(request);
    const int count = binding->gate_count();
    if (count == 0) return nullptr;
    frame = gate_frame(request, count);
  }

  const auto png = (*binding->gate_frames)[static_cast<std::size_t>(frame)];
  if (png.empty()) return nullptr;
  try {
    TextureKey key = make_key(queue, frame, target, fit_to_height);
    {
      std::lock_guard lock(mutex_);
      if (auto found = binding->gate_pieces.find(key); found != binding->gate_pieces.end()) return found->second;
      if (undecodable_.count(png.data())) return nullptr;
    }
    tessaran::TextureInput input(queue, TextureDesc::rgba32float);
    input.set_half_when_exact(true);
    if (Error error = input.load_from_image(png.data(), png.size())) {
      std::lock_guard lock(mutex_);
      if (undecodable_.insert(png.data()).second)
        log_error(true, " **** Gate patch cache error: image buffer is not VALID. message = %s",
                  error.message().c_str());
      return nullptr;
    }
    auto gate = fit_texture(queue, input.get_texture(), target, fit_to_height, *binding);
    // The decoded frame (a 4K gate as float) goes as soon as its fitted copy is enqueued.
    input.get_texture().reset();
    if (!gate) return nullptr;
    if (binding->overscan.flip) gate = TextureHolder::Flip(gate, kFlipHorizontal);
    if (binding->overscan.gate_defocus.value > 0.0f) {
      const float reference = static_cast<float>(binding->style->state.reference_size);
      const float w = static_cast<float>(gate->get_width()), h = static_cast<float>(gate->get_height());
      const float radius = binding->overscan.gate_defocus.mapped() / std::max(reference / w, reference / h);
      FastBlur(queue, gate, gate, radius, 1, false, "").process();
    }

    // Quarter pieces in whole pixels: c = floor(0.75 W) columns stay with the left piece's
    // complement, so left and right are W - c wide and top and bottom take the columns between.
    auto split = std::make_shared<OverscanSplit>();
    split->desc = gate->get_desc();
    split->frame = frame;
    const std::uint64_t W = gate->get_width(), H = gate->get_height();
    const std::uint64_t side = W - (W * 3) / 4;  // W - floor(0.75 W)
    const std::uint64_t band = H - (H * 3) / 4;  // H - floor(0.75 H)
    const std::uint64_t middle = W > 2 * side ? W - 2 * side : 0;
    split->left = piece(queue, gate, 0, 0, side, H, "Gate left");
    split->right = piece(queue, gate, W - side, 0, side, H, "Gate right");
    split->top = piece(queue, gate, side, 0, middle, band, "Gate top");
    split->bottom = piece(queue, gate, side, H - band, middle, band, "Gate bottom");
    split->coverage = overscan_coverage(queue, *split);
    finish(queue);

    std::lock_guard lock(mutex_);
    auto& slot = binding->gate_pieces[std::move(key)];
    slot = std::move(split);
    return slot;
  } catch (const texture::memory_exception&) {
    throw;
  } catch (const std::runtime_error& e) {
    log_error(true, "GateCache exception: %s", e.what());
    return nullptr;
  }
}

std::shared_ptr<const PerfSplit> gates_cache::get_perforation(void* queue, const TextureDesc& target,
                                                              bool fit_to_height, const GateRequest& request,
                                                              int side) {
  if (!request.bundle) return nullptr;
  std::shared_ptr<GateBinding> binding;
  int frame = 0;
  {
    std::lock_guard lock(mutex_);
    binding = bind(request);
    const int count = binding->perforation_count();
    if (binding->gate_count() == 0 || count == 0) return nullptr;
    frame = perforation_frame(request, side, count);
  }

  const auto png = (*binding->perforation_frames)[static_cast<std::size_t>(frame)];
  if (png.empty()) return nullptr;
  TextureKey key = make_key(queue, frame, target, fit_to_height);
  {
    std::lock_guard lock(mutex_);
    if (auto found = binding->perforations.find(key); found != binding->perforations.end()) return found->second;
    if (undecodable_.count(png.data())) return nullptr;
  }
  tessaran::TextureInput input(queue, TextureDesc::rgba32float);
  input.set_half_when_exact(true);
  if (Error error = input.load_from_image(png.data(), png.size())) {
    std::lock_guard lock(mutex_);
    if (undecodable_.insert(png.data()).second)
      log_error(true, " **** Gate patch cache error: image buffer is not VALID. message = %s", error.message().c_str());
    return nullptr;
  }
  auto strip = std::make_shared<PerfSplit>();
  strip->frame = frame;
  strip->texture = fit_texture(queue, input.get_texture(), target, fit_to_height, *binding);
  input.get_texture().reset();
  if (strip->texture) FastBlur(queue, strip->texture, strip->texture, 1.3f, 0, false, "").process();
  strip->coverage = overscan_strip_coverage(queue, strip->texture);
  finish(queue);

  std::lock_guard lock(mutex_);
  auto& slot = binding->perforations[std::move(key)];
  slot = std::move(strip);
  return slot;
}

}  // namespace impl

std::shared_ptr<impl::gates_cache> gates_cache_instance() {
  // Never destroyed: its textures would otherwise be released after the OpenCL runtime, at a
  // host's late unload during process exit.
  static const auto* cache = new std::shared_ptr<impl::gates_cache>(std::make_shared<impl::gates_cache>());
  return *cache;
}

}  // namespace tessaran
