/*
 * Keeps the GPU texture of each patch image per OpenCL context and device, and the first index and
 * patch record drawn per kind, slot and settings. patch_cache::get reads the queue's context and
 * device and returns a cached texture when there is one. Otherwise it decodes and uploads the
 * image outside the lock, through the device's retained home queue, and then stores it.
 * patch_params_cache keys both of its maps with key_of's truncated settings. Both caches live in
 * never-destroyed singletons.
 */
#include "framework/assets/PatchCache.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <string>

#include "common/Log.h"
#include "framework/assets/PatchRepository.h"

namespace tessaran {

namespace impl {

namespace {

// The decoded image as 8-bit texels, one channel when every texel is grey and opaque (the
// kernels then read the one channel as red, green and blue), four otherwise. The 8-bit scale
// is the texture input's: the kernels take a texel t as t / 256.
std::shared_ptr<TextureHolder> make_patch_texture(cl_command_queue queue, const states::PatchImage& image,
                                                  std::string& error) {
  cv::Mat decoded;
  try {
    decoded = cv::imdecode(cv::Mat(1, static_cast<int>(image.data.size()), CV_8U,
                                   const_cast<std::uint8_t*>(image.data.data())),
                           cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception& e) {
    error = e.what();
    return nullptr;
  }
  if (decoded.empty()) {
    error = "Image could not be decoded";
    return nullptr;
  }
  switch (decoded.depth()) {
    case CV_8U: break;
    // 16-bit values are divided by 256: 32768 becomes 128, and 65535 saturates to 255.
    case CV_16U: decoded.convertTo(decoded, CV_8U, 1.0 / 256.0); break;
    case CV_32F:
    // Float components are read as 0 to 1 and multiplied by 256: 0.5 gives 128, and 1.0 saturates
    // to 255.
    case CV_64F: decoded.convertTo(decoded, CV_8U, 256.0); break;
    default: error = "Image pixel depth is not supported"; return nullptr;
  }
  cv::Mat texels;
  switch (decoded.channels()) {
    case 1: texels = decoded; break;
    case 3:
    case 4: {
      std::vector<cv::Mat> planes;
      cv::split(decoded, planes);
      // Grey means three equal colour planes; a fourth plane must also be 255 everywhere for the
      // image to drop to one channel.
      const bool grey = cv::countNonZero(planes[0] != planes[1]) == 0 && cv::countNonZero(planes[1] != planes[2]) == 0;
      const bool opaque = planes.size() == 3 || cv::countNonZero(planes[3] != 255) == 0;
      if (grey && opaque) {
        texels = planes[0];
      } else {
        // imdecode yields blue-green-red order; cvtColor reorders to RGBA and gives three-channel
        // images an opaque alpha.
        cv::cvtColor(decoded, texels, decoded.channels() == 3 ? cv::COLOR_BGR2RGBA : cv::COLOR_BGRA2RGBA);
      }
      break;
    }
    default: error = "Image channels depth is not supported"; return nullptr;
  }
  // The upload reads texels.data as one packed block, so a strided view is copied first.
  if (!texels.isContinuous()) texels = texels.clone();
  TextureDesc desc;
  desc.width = static_cast<std::uint64_t>(texels.cols);
  desc.height = static_cast<std::uint64_t>(texels.rows);
  desc.channels = static_cast<std::uint64_t>(texels.channels());
  desc.pixel_format = TextureDesc::rgba8uint;
  desc.type = TextureDesc::type2D;
  desc.mem_flags = TextureDesc::kReadOnly;
  desc.label = "film damage patch";
  return TextureHolder::Make(queue, desc, texels.data);
}

std::uint64_t whole_units(float value) {
  // The settings run from 0 to 100; anything below (or not a number) counts as 0.
  return value > 0.0f ? static_cast<std::uint64_t>(value) : 0;
}

}  // namespace

cl_command_queue patch_cache::home_queue(const Device& device, cl_command_queue queue) {
  // Called with mutex_ held. Only the first queue seen for a device is retained and kept, so all
  // textures of that context and device are made on one queue; clear leaves these queues in place.
  auto [entry, added] = homes_.try_emplace(device, queue);
  if (added) clRetainCommandQueue(queue);
  return entry->second;
}

std::shared_ptr<TextureHolder> patch_cache::get(void* command_queue,
                                                const std::shared_ptr<const states::PatchImage>& image,
                                                std::uint64_t index) {
  if (!image || image->data.empty()) return nullptr;
  try {
    const auto queue = static_cast<cl_command_queue>(command_queue);
    Device device{};
    // A null queue or a failed query throws; the catch below logs it and returns empty.
    if (!queue || clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof device.context, &device.context, nullptr) != CL_SUCCESS ||
        clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof device.device, &device.device, nullptr) != CL_SUCCESS) {
      throw std::runtime_error("Unable to get OpenCL context");
    }
    // Images are known by content hash and byte length, so equal bytes from different bundles
    // share one texture per device.
    const Key key{device, image->content_key, image->data.size()};
    cl_command_queue home = nullptr;
    {
      std::lock_guard lock(mutex_);
      // A hit returns under the lock; a miss records the home queue and leaves the lock before
      // decoding.
      if (const auto found = textures_.find(key); found != textures_.end()) return found->second;
      home = home_queue(device, queue);
    }
    std::string error;
    auto texture = make_patch_texture(home, *image, error);
    if (!texture) {
      log_error(true, " **** patch_cache PATCH cache error: image buffer is not VALID. message = %s (index %llu)",
                error.c_str(), static_cast<unsigned long long>(index));
      // Failures are not stored, so the next request for this image decodes it again.
      return nullptr;
    }
    std::lock_guard lock(mutex_);
    // Two renders that missed the same image at once both decoded it; the first one kept wins.
    return textures_.try_emplace(key, std::move(texture)).first->second;
  } catch (const std::exception& e) {
    log_error(true, " **** patch_cache PATCH cache exception: %s", e.what());
  } catch (...) {
    log_error(true, " **** patch_cache PATCH cache exception: %s", "unknown error");
  }
  return nullptr;
}

void patch_cache::clear() {
  std::map<Key, std::shared_ptr<TextureHolder>> dropped;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the shared map at once; the old map is destroyed at scope end, after the
    // lock is released.
    dropped.swap(textures_);
  }
  // The textures are released here, outside the lock.
}

std::size_t patch_cache::size() const {
  std::lock_guard lock(mutex_);
  return textures_.size();
}

patch_params_cache::Key patch_params_cache::key_of(const states::PatchState& state, std::uint64_t slot) {
  // Settings are truncated, so scale 20.7 and 20.2 share a key, and -3 counts as 0.
  return {patch_repo::kind_key(state), slot, whole_units(state.scale.value), whole_units(state.size_balance.value),
          whole_units(state.negative_balance.value)};
}

std::uint64_t patch_params_cache::get_or_insert(std::uint64_t value, const states::PatchState& state,
                                                std::uint64_t slot) {
  try {
    const Key key = key_of(state, slot);
    std::lock_guard lock(mutex_);
    return indices_.try_emplace(key, value).first->second;
  } catch (const std::exception&) {
    // When the key or the insert fails, the caller's value comes back without being stored.
    return value;
  }
}

patch_params_t patch_params_cache::get(const patch_params_t& record, const states::PatchState& state,
                                       std::uint64_t slot) {
  try {
    const Key key = key_of(state, slot);
    std::lock_guard lock(mutex_);
    return params_.try_emplace(key, record).first->second;
  } catch (const std::exception& e) {
    log_error(true, " **** patch_params_cache PATCH cache exception: %s", e.what());
    // A failure here is logged and yields an all-zero record, while get_or_insert fails silently.
    return patch_params_t{};
  }
}

std::size_t patch_params_cache::size() const {
  std::lock_guard lock(mutex_);
  return params_.size();
}

}  // namespace impl

impl::patch_cache& patch_cache_instance() {
  // Kept past static destruction: its textures must not be released after the OpenCL runtime.
  static impl::patch_cache& cache = *new impl::patch_cache();
  return cache;
}

impl::patch_params_cache& patch_params_cache_instance() {
  // Never destroyed, like patch_cache_instance.
  static impl::patch_params_cache& cache = *new impl::patch_params_cache();
  return cache;
}

}  // namespace tessaran
