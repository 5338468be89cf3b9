/*
 * Defines the CLutFile writers that keep id_hash in step with id.
 */
#include "framework/states/InputRecords.h"

#include "common/Fnv1a.h"

namespace tessaran::states {

CLutFile& CLutFile::operator=(const CLutFile& other) {
  if (this != &other) {
    id = other.id;
    is_exist = other.is_exist;
    normalize = other.normalize;
    local_path = other.local_path;
    cache_dir_path = other.cache_dir_path;
    storage_dir_path = other.storage_dir_path;
  }
  // Runs outside the self-check, so even self-assignment rehashes id.
  id_hash = fnv1a_64(id);
  return *this;
}

void CLutFile::set_file(const std::string& new_id, const std::string& path) {
  id = new_id;
  id_hash = fnv1a_64(id);
  local_path = path;
}

}  // namespace tessaran::states
