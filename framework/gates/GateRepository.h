#pragma once
// Process-wide index of the gate catalogue: every format under the 64-bit FNV-1a hash of its
// id, keys in catalogue order. Filled once on first use and only read afterwards, so lookups
// need no lock.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/gates/GateCatalogue.h"

namespace tessaran {

namespace impl {
struct gate_repo_impl {
  std::vector<std::uint64_t> keys;
  std::map<std::uint64_t, std::shared_ptr<const OverscanBundleDefinition>> bundles;
};
}  // namespace impl

class gate_repo {
 public:
  gate_repo();

  // Rebuilds the index from the catalogue.
  void reload();

  // All keys with an empty filter; otherwise each key once per filter value its format lists.
  std::vector<std::uint64_t> list(const std::vector<std::int32_t>& filter = {}) const;

  // The format filed under `key`, or null. A pure lookup.
  std::shared_ptr<const OverscanBundleDefinition> get(std::uint64_t key) const;

  // `get` of the hash of `id` on the process-wide repository.
  static std::shared_ptr<const OverscanBundleDefinition> get_by_id(const std::string& id);

  // Key of "film_gates_academy_super_35mm_137".
  static std::uint64_t default_gate_key();

  static std::uint64_t key_of(const std::string& id);

  // The gate style with this id (exact comparison); throws std::runtime_error (code 602 text)
  // when the format has none.
  static const OverscanPatchDefinition& find_by_id(const OverscanBundleDefinition& bundle,
                                                   const std::string& style_id);

 private:
  std::shared_ptr<impl::gate_repo_impl> impl_;
};

gate_repo& gate_repository_instance();

inline constexpr const char* kDefaultGateId = "film_gates_academy_super_35mm_137";
inline constexpr const char* kDefaultGateShapeId = "film_gate_neat_normal";

}  // namespace tessaran
