/*
 * Files one damage kind's embedded PNG images into size classes keyed by pixel area, on the first
 * image query. file_images decodes each entry once to learn its size. add_images copies usable
 * entries into their class up to a cap, and refill passes top short classes up to the largest
 * class's size. A shuffle drawn from hashes then fixes each class's order. buckets() runs this
 * once under a once_flag; afterwards keys, count, image_at and max_count only read, and
 * PatchBundle forwards to one shared PatchBundleImpl.
 */
#include "framework/assets/PatchBundle.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "common/Error.h"
#include "common/Fnv1a.h"
#include "common/FrameRandom.h"
#include "common/Log.h"

namespace tessaran {

namespace impl {

struct PatchBundleImpl::Decoded {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::string error;  // empty when the image is usable
};

namespace {

// Decodes the whole image (a truncated or corrupt file fails here, not later on a frame) and
// keeps only its size. The rules are the texture input's: 8-bit, 16-bit or float components,
// one, three or four channels.
PatchBundleImpl::Decoded decode_size(const std::vector<std::uint8_t>& bytes);

}  // namespace

// The kind key is FNV-1a of the kind's id, the value patch_repo::kind_key also yields; it seeds
// the shuffle and tags every image.
PatchBundleImpl::PatchBundleImpl(const states::PatchState& state, std::shared_ptr<const DamageTextureTable> textures,
                                 std::vector<std::int32_t> availability, std::uint64_t max_count)
    : state_(state),
      kind_key_(fnv1a_64(state.id)),
      textures_(std::move(textures)),
      availability_(std::move(availability)),
      initial_max_count_(max_count) {}

const PatchBundleImpl::Buckets& PatchBundleImpl::buckets() const {
  // call_once makes concurrent first queries wait for a single filing; buckets_ is not replaced
  // afterwards, so the reads that follow need no lock.
  std::call_once(filed_, [this] { buckets_ = std::make_unique<Buckets>(file_images()); });
  return *buckets_;
}

const std::vector<std::uint64_t>& PatchBundleImpl::keys() const { return buckets().keys; }

std::uint64_t PatchBundleImpl::max_count() const { return buckets().max_count; }

std::uint64_t PatchBundleImpl::count(std::uint64_t area) const {
  const auto& classes = buckets().classes;
  const auto found = classes.find(area);
  return found == classes.end() ? 0 : found->second.size();
}

std::shared_ptr<const states::PatchImage> PatchBundleImpl::image_at(std::uint64_t area, std::uint64_t index) const {
  const auto& classes = buckets().classes;
  const auto found = classes.find(area);
  if (found == classes.end() || found->second.empty()) return nullptr;
  // The index wraps, so any drawn number picks an image: index 205 in a class of 200 returns
  // element 5.
  return found->second[index % found->second.size()];
}

PatchBundleImpl::Buckets PatchBundleImpl::file_images() const {
  Buckets filed;
  filed.max_count = initial_max_count_;
  if (!textures_) return filed;
  // Each image is decoded once; later passes only repeat what the first one learnt.
  std::vector<Decoded> decoded;
  decoded.reserve(textures_->size());
  for (const auto& bytes : *textures_) {
    decoded.push_back(decode_size(bytes));
    if (!decoded.back().error.empty()) log_error(true, "PatchControllerImpl error: %s", decoded.back().error.c_str());
  }

  add_images(filed, decoded);
  std::uint64_t largest = 0;
  for (const auto& [area, images] : filed.classes) largest = std::max<std::uint64_t>(largest, images.size());
  // The cap becomes the largest class's size, bounded by the initial one: with 512 passed and
  // classes of 200 and 50 images, max_count is 200, and the refill passes then add the 50 again,
  // to 100, 150 and 200.
  filed.max_count = std::min(filed.max_count, largest);
  while (needs_refill(filed)) add_images(filed, decoded);

  // A Fisher-Yates shuffle whose draws are hashes of the kind and the size class: the order
  // looks random but is the same in every process and on every machine, so a frame that picks
  // image i of a class shows the same patch wherever it is rendered.
  for (auto& [area, images] : filed.classes) {
    for (std::size_t i = images.size(); i > 1; --i) {
      // Draws j between 0 and i - 1 for position i - 1, so a class of n images takes n - 1 swaps
      // and a one-image class stays as it is.
      const auto j = random_int(random_key(kind_key_, random_stream("patch order"), area, i), 0,
                                static_cast<std::int64_t>(i) - 1);
      std::swap(images[i - 1], images[static_cast<std::size_t>(j)]);
    }
    // Keys follow map order, so the areas come out smallest first.
    filed.keys.push_back(area);
  }
  return filed;
}

void PatchBundleImpl::add_images(Buckets& filed, const std::vector<Decoded>& decoded) const {
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (!decoded[i].error.empty()) continue;
    const std::uint64_t area = decoded[i].width * decoded[i].height;
    // The class is created before the cap check, so with a cap of 0 it exists but stays empty.
    auto& images = filed.classes[area];
    if (images.size() >= filed.max_count) continue;
    auto image = std::make_shared<states::PatchImage>();
    image->kind_key = kind_key_;
    // Each image holds its own copy of the bytes; repeated images of a refilled class have equal
    // bytes and content_key, so the texture cache shares one texture for them per device.
    image->data = (*textures_)[i];
    image->width = decoded[i].width;
    image->height = decoded[i].height;
    image->channels = 4;
    image->content_key = fnv1a_64(image->data.data(), image->data.size());
    images.push_back(std::move(image));
  }
}

// After the first pass with a cap above zero, every existing class holds an image, so each refill
// pass grows every short class and the loop ends.
bool PatchBundleImpl::needs_refill(const Buckets& filed) {
  return std::any_of(filed.classes.begin(), filed.classes.end(),
                     [&](const auto& entry) { return entry.second.size() < filed.max_count; });
}

namespace {

PatchBundleImpl::Decoded decode_size(const std::vector<std::uint8_t>& bytes) {
  PatchBundleImpl::Decoded result;
  try {
    if (bytes.empty()) {
      result.error = "Image could not be decoded";
      return result;
    }
    // The Mat wraps the bytes without copying; IMREAD_UNCHANGED keeps the file's own depth and
    // channel count for the checks below.
    const cv::Mat image = cv::imdecode(
        cv::Mat(1, static_cast<int>(bytes.size()), CV_8U, const_cast<std::uint8_t*>(bytes.data())), cv::IMREAD_UNCHANGED);
    if (image.empty()) {
      result.error = "Image could not be decoded";
    } else if (image.depth() == CV_16S) {
      result.error = "Image pixel depth is not supported";
    } else if (image.channels() != 1 && image.channels() != 3 && image.channels() != 4) {
      result.error = "Image channels depth is not supported";
    } else {
      result.width = static_cast<std::uint64_t>(image.cols);
      result.height = static_cast<std::uint64_t>(image.rows);
    }
  } catch (const std::exception& e) {
    // OpenCV failures arrive as exceptions and become this entry's error, so one bad file marks
    // only itself unusable.
    result.error = e.what();
  }
  return result;
}

}  // namespace

}  // namespace impl

PatchBundle::PatchBundle(const states::PatchState& state, std::shared_ptr<const DamageTextureTable> textures,
                         std::vector<std::int32_t> availability, std::uint64_t max_count)
    : impl_(std::make_shared<impl::PatchBundleImpl>(state, std::move(textures), std::move(availability), max_count)) {}

const states::PatchState& PatchBundle::state() const { return impl_->state(); }
std::vector<std::uint64_t> PatchBundle::keys() const { return impl_->keys(); }
std::vector<std::int32_t> PatchBundle::availability() const { return impl_->availability(); }
std::uint64_t PatchBundle::count(std::uint64_t area) const { return impl_->count(area); }
std::shared_ptr<const states::PatchImage> PatchBundle::image_at(std::uint64_t area, std::uint64_t index) const {
  return impl_->image_at(area, index);
}
std::uint64_t PatchBundle::max_count() const { return impl_->max_count(); }
// Only the side effect matters: the first keys() call files the images.
void PatchBundle::prepare() const { (void)impl_->keys(); }

}  // namespace tessaran
