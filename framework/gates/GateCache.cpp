#include "framework/gates/GateCache.h"

#include <CL/cl.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>

#include "common/Fnv1a.h"
#include "common/Log.h"
#include "framework/gates/GateRepository.h"
#include "gpu/Command.h"
#include "gpu/FastBlur.h"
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

// All frame choices of the process draw from this one generator, under the cache mutex.
std::mt19937_64& gate_random_engine() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

int draw(int count) { return std::uniform_int_distribution<int>(0, count - 1)(gate_random_engine()); }

}  // namespace

namespace impl {

struct GateBinding {
  std::shared_ptr<const OverscanBundleDefinition> bundle;
  std::uint64_t bundle_key = 0;
  states::Overscan overscan;
  const OverscanPatchDefinition* style = nullptr;  // null when the format has no such style
  const GateImageSet* gate_frames = nullptr;
  const GateImageSet* perforation_frames = nullptr;
  int last_gate_frame = -1;
  int last_perforation_frame = 0;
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
  // Only a frame that already has both fitted dimensions is used as it is: matching the target
  // height alone says nothing about the gate scale or the width.
  if (fitted.width == source->get_width() && fitted.height == source->get_height()) return source;
  fitted.label = "Gate fitted frame";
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
    int n = draw(count);
    if (n == binding->last_gate_frame) n = (binding->last_gate_frame + 1) % count;
    if (binding->overscan.static_gate && binding->last_gate_frame >= 0) {
      frame = binding->last_gate_frame;
    } else {
      binding->last_gate_frame = n;
      frame = n;
    }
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
    if (Error error = input.load_from_image(png.data(), png.size())) {
      std::lock_guard lock(mutex_);
      if (undecodable_.insert(png.data()).second)
        log_error(true, " **** Gate patch cache error: image buffer is not VALID. message = %s",
                  error.message().c_str());
      return nullptr;
    }
    auto gate = fit_texture(queue, input.get_texture(), target, fit_to_height, *binding);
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
                                                              bool fit_to_height, const GateRequest& request) {
  if (!request.bundle) return nullptr;
  std::shared_ptr<GateBinding> binding;
  int frame = 0;
  {
    std::lock_guard lock(mutex_);
    binding = bind(request);
    const int count = binding->perforation_count();
    if (binding->gate_count() == 0 || count == 0) return nullptr;
    int n = draw(count);
    if (n == binding->last_perforation_frame) n = (binding->last_perforation_frame + 1) % count;
    binding->last_perforation_frame = n;
    frame = n;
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
  if (Error error = input.load_from_image(png.data(), png.size())) {
    std::lock_guard lock(mutex_);
    if (undecodable_.insert(png.data()).second)
      log_error(true, " **** Gate patch cache error: image buffer is not VALID. message = %s", error.message().c_str());
    return nullptr;
  }
  auto strip = std::make_shared<PerfSplit>();
  strip->frame = frame;
  strip->texture = fit_texture(queue, input.get_texture(), target, fit_to_height, *binding);
  if (strip->texture) FastBlur(queue, strip->texture, strip->texture, 1.3f, 0, false, "").process();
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
