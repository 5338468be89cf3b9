#pragma once
// The process-wide index of the film-damage kinds: one PatchBundle per kind of the damage-kind
// table, filed under the kind key (64-bit FNV-1a of the kind's id), keys in table order (Dust,
// Hairs, Scratches). Made on first use and only read afterwards, so it needs no lock. Making it
// decodes nothing: each bundle reads its images on its first image query.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/assets/PatchBundle.h"
#include "framework/states/PatchState.h"

namespace tessaran {

namespace impl {
struct patch_repo_impl {
  std::vector<std::uint64_t> keys;
  std::map<std::uint64_t, std::shared_ptr<const PatchBundle>> bundles;
};
}  // namespace impl

class patch_repo {
 public:
  patch_repo();

  // Rebuilds the index from the damage-kind table.
  void reload();

  // All keys with an empty filter; otherwise each key once per filter value its kind lists.
  std::vector<std::uint64_t> list(const std::vector<std::int32_t>& filter = {}) const;

  // The bundle filed under `key`, or null. A pure lookup.
  std::shared_ptr<const PatchBundle> get(std::uint64_t key) const;

  // The key of the kind a PatchState names: FNV-1a of its id alone.
  static std::uint64_t kind_key(const states::PatchState& state);

 private:
  std::shared_ptr<impl::patch_repo_impl> impl_;
};

patch_repo& patch_repo_instance();

}  // namespace tessaran
