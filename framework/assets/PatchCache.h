#pragma once
// The two process-wide caches of the film-damage kernels.
//
// patch_cache: the GPU texture of each patch image, decoded and uploaded once per OpenCL context
// and device. Patch images are grey, so a texture holds one 8-bit channel (1 byte per texel
// instead of 16 for float RGBA): all 1600 embedded patches together take about 40 MB of a
// device. An image whose channels differ keeps four 8-bit channels.
//
// patch_params_cache: for frozen damage, the image index and the patch record first drawn for a
// slot of a kind under its current scale, size balance and white-black settings, so the same
// patches stay in place frame after frame.
//
// Both lock only around a map look-up or store, never across a decode or an upload.
#include <CL/cl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "framework/assets/PatchBundle.h"
#include "framework/assets/PatchParams.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

namespace impl {

class patch_cache {
 public:
  // The texture of `image` usable on `command_queue` (any queue of the same context and
  // device shares it); empty when there is no image, it cannot be decoded (logged) or the
  // device refuses the texture (logged). `index` is the position the kernel drew; it only
  // names the image in log lines.
  std::shared_ptr<TextureHolder> get(void* command_queue, const std::shared_ptr<const states::PatchImage>& image,
                                     std::uint64_t index);
  // Forgets every texture; frames holding one keep it until they end.
  void clear();
  std::size_t size() const;

 private:
  // Contexts and devices are retained (through one retained queue each, the home of their
  // textures), so a released handle can never come back as a new one and find stale textures.
  struct Device {
    cl_context context;
    cl_device_id device;
    auto operator<=>(const Device&) const = default;
  };
  struct Key {
    Device device;
    std::uint64_t content_key;
    std::uint64_t length;
    auto operator<=>(const Key&) const = default;
  };

  cl_command_queue home_queue(const Device& device, cl_command_queue queue);

  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<TextureHolder>> textures_;
  std::map<Device, cl_command_queue> homes_;
};

class patch_params_cache {
 public:
  // The image index stored for (kind, slot, settings); `value` is stored first when there is
  // none. The first value stored for a key stays.
  std::uint64_t get_or_insert(std::uint64_t value, const states::PatchState& state, std::uint64_t slot);
  // The record stored for (kind, slot, settings); a copy of `record` is stored first when there
  // is none.
  patch_params_t get(const patch_params_t& record, const states::PatchState& state, std::uint64_t slot);
  std::size_t size() const;

  // Each field on its own: settings that add up to the same number stay apart. The three
  // settings count by whole units.
  struct Key {
    std::uint64_t kind;
    std::uint64_t slot;
    std::uint64_t scale;
    std::uint64_t size_balance;
    std::uint64_t negative_balance;
    auto operator<=>(const Key&) const = default;
  };
  static Key key_of(const states::PatchState& state, std::uint64_t slot);

 private:
  mutable std::mutex mutex_;
  std::map<Key, patch_params_t> params_;
  std::map<Key, std::uint64_t> indices_;
};

}  // namespace impl

// The process-wide caches, made empty on first use and kept until the process ends.
impl::patch_cache& patch_cache_instance();
impl::patch_params_cache& patch_params_cache_instance();

}  // namespace tessaran
