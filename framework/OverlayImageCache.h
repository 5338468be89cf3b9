#pragma once
// Process-wide caches of overlay images: an embedded PNG is decoded once per device and size
// variant and kept as a texture until the process ends. Each subclass serves one image family
// from its own table of {index, name, PNG bytes}.
#include <CL/cl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "framework/states/StreamSpace.h"
#include "gpu/TextureInput.h"

namespace tessaran::overlay {

// One image of a family: its size variant, its name and its encoded bytes (empty when the
// image is missing from the module).
struct image_entry {
  int index = 0;
  std::string name;
  std::span<const unsigned char> bytes;
};

// Exact key of a decoded image. Images belong to an OpenCL context, so every queue of that
// context and device shares them; the context is retained by the cache, so its handle can
// never be reused for another context while an entry names it.
struct image_key {
  cl_context context = nullptr;
  cl_device_id device = nullptr;
  std::int32_t family = 0;
  std::int32_t index = 0;
  std::int32_t type = 0;

  auto tie() const { return std::tie(context, device, family, index, type); }
  friend bool operator<(const image_key& a, const image_key& b) { return a.tie() < b.tie(); }
  friend bool operator==(const image_key& a, const image_key& b) { return a.tie() == b.tie(); }
};

class image_cache {
 public:
  virtual ~image_cache();
  image_cache(const image_cache&) = delete;
  image_cache& operator=(const image_cache&) = delete;

  // Size variant 0.
  virtual std::shared_ptr<TextureHolder> get(void* command_queue);
  // For the default input colour space ("Rec.709").
  virtual std::shared_ptr<TextureHolder> get(void* command_queue, int size_index);
  // The family's image of that size variant; empty when there is none or it cannot be decoded.
  virtual std::shared_ptr<TextureHolder> get(void* command_queue, int size_index,
                                             const states::StreamSpace& space) = 0;

  // The cached decode of `bytes` as a float RGBA texture. An image that cannot be decoded is
  // logged once and remembered as empty; a failed upload is logged and tried again next time.
  std::shared_ptr<TextureHolder> load(void* command_queue, int size_index, std::span<const unsigned char> bytes,
                                      std::int32_t type);

  // The image of that size variant (default colour space) fitted into a destination of
  // width x height as OverlayKernel fits it, resampled with the interpolation. A render makes
  // its chain anew, so without this every frame would resample the image again; the fits of
  // the last kFittedSizes destination sizes of each image are kept.
  std::shared_ptr<TextureHolder> get_fitted(void* command_queue, int size_index, std::uint64_t width,
                                            std::uint64_t height, int interpolation);
  static constexpr std::size_t kFittedSizes = 2;

  std::int32_t family() const { return family_; }
  // Decoded images and remembered failures held.
  std::size_t size() const;

 protected:
  explicit image_cache(std::int32_t family);
  // The subclass lookup over its table: the entry of `size_index`, or an empty texture.
  std::shared_ptr<TextureHolder> load_entry(std::span<const image_entry> table, void* command_queue,
                                            int size_index, const states::StreamSpace& space);

 private:
  struct Fitted {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int interpolation = 0;
    std::shared_ptr<TextureHolder> texture;
  };
  struct Entry {
    std::shared_ptr<TextureInput> input;  // null: the image could not be decoded
    std::vector<Fitted> fitted;           // oldest first
  };

  std::int32_t family_;
  mutable std::mutex mutex_;
  std::map<image_key, Entry> entries_;
};

}  // namespace tessaran::overlay
