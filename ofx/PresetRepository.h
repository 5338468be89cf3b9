#pragma once
// Preset lists of the bundle: per section, up to three JSON lists under
// Contents/Resources/profiles/<list name>/ (the general list and the "cinematic" and "photo"
// groups), read once per process and answered from memory afterwards.
#include <fstream>
#include <map>
#include <string>

#include "common/Error.h"
#include "common/Fnv1a.h"
#include "common/Log.h"
#include "framework/states/ProfileList.h"

namespace tessaran::ofx {

// Category key to the word in the file name; -1 is the general list, the only one read later.
inline const std::map<std::int32_t, std::string>& preset_categories() {
  static const std::map<std::int32_t, std::string> categories{{-1, ""}, {0, "cinematic"}, {1, "photo"}};
  return categories;
}

// The bundle's preset folder: <bundle>/Contents/Resources/profiles/; empty when the bundle
// folder is unknown (no preset list is read then).
std::string preset_root();

// Path of one category's list file for a list type.
template <class List>
std::string preset_file_path(std::int32_t category) {
  const List fresh;
  const std::string& word = preset_categories().at(category);
  return preset_root() + fresh.name + "/index_" + (word.empty() ? "" : word + "_") + fresh.group_name + ".json";
}

template <class List>
std::map<std::int32_t, List> load_profile_repository() {
  std::map<std::int32_t, List> repository;
  if (preset_root().empty()) return repository;
  for (const auto& [key, word] : preset_categories()) {
    try {
      const std::string path = preset_file_path<List>(key);
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        log_info("Tool profile %s has not been found", path.c_str());
        continue;
      }
      List list;
      // A list that fails half way keeps its complete items; the reader logs the failure.
      (void)states::read_profile_list(list, in, path);
      repository.emplace(key, std::move(list));
    } catch (const std::exception&) {
      // One category's failure (an allocation, say) leaves the others loadable.
    }
  }
  return repository;
}

// The process-wide repository of one list type, loaded on first use (thread-safe).
template <class List>
const std::map<std::int32_t, List>& ensure_preset_repository() {
  static const std::map<std::int32_t, List> repository = load_profile_repository<List>();
  return repository;
}

template <class List>
expected<List> default_preset_list() {
  const auto& repository = ensure_preset_repository<List>();
  const auto it = repository.find(-1);
  if (it == repository.end()) {
    const List fresh;
    return unexpected(Error(error_code::kNotFound,
                            make_error_message("Could not find profile repository: %s", fresh.group_name.c_str())));
  }
  return it->second;
}

template <class List>
expected<typename List::item_type> find_preset(const List& list, const std::string& id) {
  const auto it = list.index.find(fnv1a_64(id));
  if (it == list.index.end() || it->second >= list.profiles.size()) {
    return unexpected(Error(error_code::kNotFound, std::string()));
  }
  return list.profiles[it->second];
}

}  // namespace tessaran::ofx
