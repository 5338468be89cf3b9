/*
 * Holds one PatchBundle per damage kind, keyed by FNV-1a of the kind's id and listed in table
 * order; patch_repo_instance builds and loads the shared repository once.
 */
#include "framework/assets/PatchRepository.h"

#include <algorithm>

#include "common/Fnv1a.h"
#include "framework/assets/DamageKinds.h"

namespace tessaran {

patch_repo::patch_repo() : impl_(std::make_shared<impl::patch_repo_impl>()) {}

void patch_repo::reload() {
  impl_->keys.clear();
  impl_->bundles.clear();
  for (const DamageKind& kind : damage_kinds()) {
    // The tables live until the process ends; the bundle only refers to them.
    std::shared_ptr<const DamageTextureTable> textures;
    // The no-op deleter stops the bundle from freeing a table it does not own; a kind without a
    // texture function gets a null table and so a bundle with no images.
    if (kind.textures) textures = std::shared_ptr<const DamageTextureTable>(&kind.textures(), [](const auto*) {});
    const std::uint64_t key = kind_key(kind.state);
    impl_->bundles[key] = std::make_shared<const PatchBundle>(kind.state, std::move(textures), kind.availability, 512);
    impl_->keys.push_back(key);
  }
}

std::vector<std::uint64_t> patch_repo::list(const std::vector<std::int32_t>& filter) const {
  // An empty filter lists every kind; otherwise a kind is added once for each filter value that
  // its availability contains.
  if (filter.empty()) return impl_->keys;
  std::vector<std::uint64_t> result;
  for (std::uint64_t key : impl_->keys) {
    const auto bundle = get(key);
    if (!bundle) continue;
    const auto availability = bundle->availability();
    for (std::int32_t value : filter) {
      if (std::find(availability.begin(), availability.end(), value) != availability.end()) result.push_back(key);
    }
  }
  return result;
}

std::shared_ptr<const PatchBundle> patch_repo::get(std::uint64_t key) const {
  const auto found = impl_->bundles.find(key);
  return found == impl_->bundles.end() ? nullptr : found->second;
}

// The same hash as PatchBundleImpl's kind key, so repository keys and image kind keys agree.
std::uint64_t patch_repo::kind_key(const states::PatchState& state) { return fnv1a_64(state.id); }

patch_repo& patch_repo_instance() {
  // Kept past static destruction: a render may still draw damage while the process exits.
  static patch_repo& repository = *[] {
    auto* repo = new patch_repo();
    repo->reload();
    return repo;
  }();
  return repository;
}

}  // namespace tessaran
