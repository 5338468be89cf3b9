#pragma once
// One film-damage kind as the damage kernels use it: the kind's defaults and a controller over
// its embedded patch images. The controller files every image under its pixel area (width x
// height), evens the size classes out to one common count by repeating images of short
// classes, and shuffles each class once per process; the kernels then ask how many images a
// class holds and which image stands at a position.
//
// The images are read (each decoded once, to learn its size) on the first image query, not when
// the bundle is made: the first default State lists the kinds through the repository, and that
// must stay cheap.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/assets/DamageTextures.h"
#include "framework/states/PatchState.h"

namespace tessaran {

namespace states {
// One embedded patch image of a kind: its encoded bytes (never the decoded pixels) and size.
struct PatchImage {
  std::uint64_t kind_key = 0;
  std::vector<std::uint8_t> data;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t channels = 0;  // 4: the texture input makes every image RGBA
  // FNV-1a of `data`: what the patch texture cache knows the image by.
  std::uint64_t content_key = 0;
};
}  // namespace states

namespace impl {

// The patch controller (its log lines call it PatchControllerImpl).
class PatchBundleImpl {
 public:
  PatchBundleImpl(const states::PatchState& state, std::shared_ptr<const DamageTextureTable> textures,
                  std::vector<std::int32_t> availability, std::uint64_t max_count);

  const states::PatchState& state() const { return state_; }
  const std::vector<std::int32_t>& availability() const { return availability_; }

  // Image queries. The first one, from whichever thread, files the images; afterwards they only
  // read and need no lock.
  const std::vector<std::uint64_t>& keys() const;
  std::uint64_t count(std::uint64_t area) const;
  // The image at `index` modulo the class's size; empty when the class is missing or empty.
  std::shared_ptr<const states::PatchImage> image_at(std::uint64_t area, std::uint64_t index) const;
  std::uint64_t max_count() const;

  // What decoding one table entry told: its size, or why it is not used.
  struct Decoded;

 private:
  struct Buckets {
    std::map<std::uint64_t, std::vector<std::shared_ptr<const states::PatchImage>>> classes;
    std::vector<std::uint64_t> keys;
    std::uint64_t max_count = 0;
  };

  const Buckets& buckets() const;
  Buckets file_images() const;
  // One pass over the table in table order; images already decoded are not decoded again.
  void add_images(Buckets& buckets, const std::vector<Decoded>& decoded) const;
  static bool needs_refill(const Buckets& buckets);

  states::PatchState state_;
  std::uint64_t kind_key_;
  std::shared_ptr<const DamageTextureTable> textures_;
  std::vector<std::int32_t> availability_;
  std::uint64_t initial_max_count_;
  mutable std::once_flag filed_;
  mutable std::unique_ptr<Buckets> buckets_;
};

}  // namespace impl

class PatchBundle {
 public:
  // The repository passes 512 as the largest class size.
  PatchBundle(const states::PatchState& state, std::shared_ptr<const DamageTextureTable> textures,
              std::vector<std::int32_t> availability, std::uint64_t max_count = 512);

  // The kind's defaults (read-only).
  const states::PatchState& state() const;
  // The pixel areas of the size classes, smallest first.
  std::vector<std::uint64_t> keys() const;
  std::vector<std::int32_t> availability() const;
  // Number of images in the class of that area; 0 without such a class.
  std::uint64_t count(std::uint64_t area) const;
  std::shared_ptr<const states::PatchImage> image_at(std::uint64_t area, std::uint64_t index) const;
  // The common class size (0 when no image could be read).
  std::uint64_t max_count() const;
  // Files the images now instead of on the first image query.
  void prepare() const;

 private:
  std::shared_ptr<impl::PatchBundleImpl> impl_;
};

}  // namespace tessaran
