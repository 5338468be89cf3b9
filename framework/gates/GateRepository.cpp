/*
 * Indexes the gate catalogue by 64-bit FNV-1a keys. reload fills an ordered key list and a
 * key-to-format map, and get and list only read them. The static helpers go through the single
 * repository built on the first call. Formats are held as shared pointers to copies of the
 * catalogue entries, so a caller keeps its format even after the index is rebuilt.
 */
#include "framework/gates/GateRepository.h"

#include <algorithm>
#include <stdexcept>

#include "common/Error.h"
#include "common/Fnv1a.h"

namespace tessaran {

gate_repo::gate_repo() : impl_(std::make_shared<impl::gate_repo_impl>()) {}

void gate_repo::reload() {
  // Both containers are cleared first, so a second reload does not append duplicate keys.
  impl_->keys.clear();
  impl_->bundles.clear();
  for (const OverscanBundleDefinition& format : gate_catalogue()) {
    const std::uint64_t key = key_of(format.id);
    impl_->bundles[key] = std::make_shared<const OverscanBundleDefinition>(format);
    impl_->keys.push_back(key);
  }
}

std::vector<std::uint64_t> gate_repo::list(const std::vector<std::int32_t>& filter) const {
  if (filter.empty()) return impl_->keys;
  std::vector<std::uint64_t> result;
  for (std::uint64_t key : impl_->keys) {
    const auto bundle = get(key);
    if (!bundle) continue;
    // Each matching filter value appends the key again: a format listing 1 and 2, under the filter
    // {1, 2}, appears twice.
    for (std::int32_t value : filter) {
      if (std::find(bundle->availability.begin(), bundle->availability.end(), value) != bundle->availability.end())
        result.push_back(key);
    }
  }
  return result;
}

std::shared_ptr<const OverscanBundleDefinition> gate_repo::get(std::uint64_t key) const {
  const auto found = impl_->bundles.find(key);
  return found == impl_->bundles.end() ? nullptr : found->second;
}

std::shared_ptr<const OverscanBundleDefinition> gate_repo::get_by_id(const std::string& id) {
  return gate_repository_instance().get(key_of(id));
}

std::uint64_t gate_repo::default_gate_key() { return key_of(kDefaultGateId); }

std::uint64_t gate_repo::key_of(const std::string& id) { return fnv1a_64(id); }

const OverscanPatchDefinition& gate_repo::find_by_id(const OverscanBundleDefinition& bundle,
                                                     const std::string& style_id) {
  for (const OverscanPatchDefinition& style : bundle.gates) {
    if (style.state.id == style_id) return style;
  }
  throw std::runtime_error(
      Error(error_code::kNotFound, make_error_message("Gate %s not found: ", style_id.c_str())).message());
}

gate_repo& gate_repository_instance() {
  // A function-local static is initialised once, even under concurrent first calls, and the lambda
  // fills it before any caller can read it.
  static gate_repo repository = [] {
    gate_repo repo;
    repo.reload();
    return repo;
  }();
  return repository;
}

}  // namespace tessaran
