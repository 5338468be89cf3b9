/*
 * Caches decoded overlay images by context, device, family, size variant and colour-space type.
 * The overloads of get end in the subclass's get, which can use load_entry to find the table row
 * and load to decode and upload it once per key under mutex_. get_fitted then stores resampled
 * copies in the same entry. Every context and queue whose handle an entry keeps is retained once,
 * process-wide, so those handles stay valid.
 */
#include "framework/OverlayImageCache.h"

#include <exception>
#include <set>

#include "common/Log.h"
#include "framework/StreamInput.h"
#include "gpu/OverlayKernel.h"
#include "gpu/opencl/Context.h"

namespace tessaran::overlay {

namespace {

// Contexts and queues the caches have retained, each once. Never released: the caches live
// until the process ends.
struct Retained {
  std::mutex mutex;
  std::set<cl_context> contexts;
  std::set<cl_command_queue> queues;
};

Retained& retained() {
  // Allocated and never deleted, so no destructor runs for it at process exit.
  static auto* instance = new Retained();
  return *instance;
}

void retain(cl_context context, cl_command_queue queue) {
  auto& r = retained();
  std::lock_guard lock(r.mutex);
  // insert reports a new handle only the first time, so each handle is retained exactly once
  // however many entries use it.
  if (r.contexts.insert(context).second) clRetainContext(context);
  if (r.queues.insert(queue).second) clRetainCommandQueue(queue);
}

const states::StreamSpace& default_space() {
  // Built on first use; the two-argument get and every get_fitted key their entries by this
  // space's type.
  static const auto* space = new states::StreamSpace(processor::StreamInput().get(-1));
  return *space;
}

}  // namespace

image_cache::image_cache(std::int32_t family) : family_(family) {}

image_cache::~image_cache() = default;

std::shared_ptr<TextureHolder> image_cache::get(void* command_queue) { return get(command_queue, 0); }

std::shared_ptr<TextureHolder> image_cache::get(void* command_queue, int size_index) {
  return get(command_queue, size_index, default_space());
}

std::size_t image_cache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::shared_ptr<TextureHolder> image_cache::load_entry(std::span<const image_entry> table, void* command_queue,
                                                       int size_index, const states::StreamSpace& space) {
  for (const auto& entry : table) {
    // The first row with that index wins; when no row has it, the result is an empty texture and
    // nothing is cached.
    if (entry.index == size_index) return load(command_queue, size_index, entry.bytes, space.type);
  }
  return nullptr;
}

std::shared_ptr<TextureHolder> image_cache::load(void* command_queue, int size_index,
                                                 std::span<const unsigned char> bytes, std::int32_t type) {
  // A missing image returns at once, with no lock, no log and no entry.
  if (bytes.empty()) return nullptr;
  // The number the log names the image by: family, size variant and colour-space type.
  const int number = family_ + size_index + 1000 * type;
  // Held across decode and upload, so two callers of one key never decode it at the same time;
  // callers of other keys wait meanwhile.
  std::lock_guard lock(mutex_);
  try {
    const auto queue = static_cast<cl_command_queue>(command_queue);
    const opencl::Context context(queue);
    const image_key key{context.context, context.device, family_, size_index, type};
    if (auto it = entries_.find(key); it != entries_.end()) {
      // A remembered failure holds no input and yields an empty texture.
      return it->second.input ? it->second.input->get_texture() : nullptr;
    }
    auto input = std::make_shared<TextureInput>(command_queue, TextureDesc::rgba32float);
    std::vector<std::uint8_t> pixels;
    std::size_t width = 0, height = 0, channels = 0;
    if (Error error = input->decode_image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), pixels, width,
                                          height, channels)) {
      // The same bytes never decode another time: remember the failure, so it is told once.
      log_error(true, " **** overlay cache error: %i: image buffer is not VALID. message = %s", number,
                error.message().c_str());
      retain(context.context, queue);
      entries_.emplace(key, Entry{});
      return nullptr;
    }
    if (Error error = input->load_from_data(pixels.data(), width, height)) {
      log_error(true, " **** overlay cache error: %i: image buffer is not VALID. message = %s", number,
                error.message().c_str());
      // Not cached, so the next call decodes and uploads again.
      return nullptr;
    }
    // The texture keeps the queue it was made on for its own transfers: retained with the
    // context, so a queue the host releases later leaves no dangling handle in the cache.
    retain(context.context, queue);
    entries_.emplace(key, Entry{input});
    return input->get_texture();
  } catch (const std::exception& e) {
    log_error(true, " **** overlay cache error: %i: image buffer is not VALID. message = %s", number, e.what());
    return nullptr;
  }
}

std::shared_ptr<TextureHolder> image_cache::get_fitted(void* command_queue, int size_index, std::uint64_t width,
                                                       std::uint64_t height, int interpolation) {
  // Called before mutex_ is taken: get may reach load, which locks the same non-recursive mutex.
  const auto image = get(command_queue, size_index);
  if (!image) return nullptr;
  const auto fit = OverlayKernel::fit_of(width, height, image->get_width(), image->get_height());
  // A fit with no area resamples nothing and caches nothing.
  if (fit.width == 0 || fit.height == 0) return nullptr;
  std::lock_guard lock(mutex_);
  try {
    const opencl::Context context(static_cast<cl_command_queue>(command_queue));
    // Keyed by the default space only, so fits exist just for images of that type.
    const image_key key{context.context, context.device, family_, size_index, default_space().type};
    auto it = entries_.find(key);
    if (it == entries_.end() || !it->second.input) return nullptr;
    auto& fitted = it->second.fitted;
    for (const auto& f : fitted) {
      if (f.width == fit.width && f.height == fit.height && f.interpolation == interpolation) return f.texture;
    }
    // Waited for: other queues of the context use the texture as soon as it is handed out.
    auto texture = OverlayKernel::resized(command_queue, image, fit.width, fit.height, interpolation, true);
    retain(context.context, static_cast<cl_command_queue>(command_queue));
    // With kFittedSizes 2, a third destination size drops the oldest fit.
    if (fitted.size() >= kFittedSizes) fitted.erase(fitted.begin());
    fitted.push_back(Fitted{fit.width, fit.height, interpolation, texture});
    return texture;
  } catch (const std::exception& e) {
    log_error(true, " **** overlay cache error: %i: the image could not be fitted: %s",
              family_ + size_index + 1000 * default_space().type, e.what());
    return nullptr;
  }
}

}  // namespace tessaran::overlay
