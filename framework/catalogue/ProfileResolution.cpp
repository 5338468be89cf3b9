/*
 * Fills the CLutFile records of a State's film, camera and print-film choices from the catalogues.
 * The one-shot resolvers look each id up directly and return the store's error, and
 * resolve_profiles chains them. ResolutionMemo does the film and camera lookups for frames,
 * reusing its last answer while the id and the catalogue file's stamp stay the same, and falling
 * back to the last entry found when the store is busy. Every catalogue path passes through
 * take_file, which keeps a local path only when it lies in the kind's LUT folder below the
 * container.
 */
#include "framework/catalogue/ProfileResolution.h"

#include "common/Environment.h"
#include "common/Log.h"
#include "framework/catalogue/camera/ProfileStorage.h"
#include "framework/catalogue/film/PrintProfileList.h"
#include "framework/catalogue/film/ProfileStorage.h"
#include "framework/catalogue/LutPath.h"
#include "framework/catalogue/User.h"

namespace tessaran::platform {

namespace {

// Takes the catalogue's id and local path into the record. A local path that does not lead to
// a file of the kind's LUT folder is dropped: the record then names no file.
void take_file(states::CLutFile& file, const std::string& id, const std::string& local_path,
               const std::string& container, LutKind kind) {
  const expected<std::string> full = lut_file_path(container, local_path, kind);
  if (!full) {
    log_error(true, " **** profile resolution: %s profile %s: %s", lut_kind_name(kind), id.c_str(),
              full.error().message().c_str());
    file.set_file(id, std::string());
    file.is_exist = false;
    return;
  }
  // The record keeps the normalized relative path, not the full one; the result is dereferenced
  // unchecked right after lut_file_path accepted the same path.
  file.set_file(id, *normalize_lut_path(local_path, kind));
  // is_exist is true only when the access check of the full path with mode 4 (read) returns zero.
  file.is_exist = !check_file_access(*full, 4);
}

// Copies the entry's normalize, paper compensation and Cineon print-space flags into the film and
// print records.
void copy_print_flags(State& state, const PrintProfileItem& item) {
  state.film.profile.normalize = item.normalize;
  state.film.compensate_paper = item.compensate_paper;
  state.print_options.cineon_print_space = item.cineon_print_space;
}

}  // namespace

Error resolve_film_profile(State& state, const std::string& id, const User& user) {
  states::CLutFile& file = state.film.profile;
  file.id = id;
  file.cache_dir_path = user.film_cache_dir();
  file.storage_dir_path = user.container_path();
  const expected<ProfileRecord> record = user.film_storage()->find(id, -1);
  if (!record) return record.error();
  take_file(file, record->id, record->local_path, user.container_path(), LutKind::film);
  return ok();
}

Error resolve_camera_profile(State& state, const std::string& id, const User& user) {
  states::CLutFile& file = state.input.camera.profile;
  file.id = id;
  // Outside the camera colour space only the id is written: folders, file and the camera switch
  // keep their previous values.
  if (state.input.space.type != states::TSRN_Camera) return ok();
  file.cache_dir_path = user.camera_cache_dir();
  file.storage_dir_path = user.container_path();
  const expected<CameraProfileRecord> record = user.camera_storage()->find_profile(id, -1);
  if (!record) return record.error();
  take_file(file, record->id, record->local_path, user.container_path(), LutKind::camera);
  state.input.camera.enabled = true;
  state.film.compression_enabled = false;
  return ok();
}

Error resolve_print_profile(State& state, const std::string& id, const User& user) {
  states::CLutFile& file = state.print_options.print_media.profile;
  file.id = id;
  // A copy of the shared list, so `found` points into `list`, which lives until the function
  // returns.
  const PrintProfileItems list = print_profile_list_instance().copy();
  const PrintProfileItem* found = nullptr;
  for (const PrintProfileItem& item : list) {
    if (item.id == id) {
      found = &item;
      break;
    }
  }
  // With the print off, the profile record keeps everything but its new id, and an empty list
  // leaves the flags as they were.
  if (!state.print_options.enabled) {
    if (!list.empty()) copy_print_flags(state, list.front());
    return ok();
  }
  // An unknown id marks the file missing but keeps its old path, and copies no flags.
  if (!found) {
    file.is_exist = false;
    return ok();
  }
  // A fresh record names only the id, so folders, path and is_exist return to their defaults.
  if (found->is_builtin || found->path.empty()) {
    file = states::CLutFile();
    file.set_file(found->id, std::string());
  } else {
    file.cache_dir_path = user.print_cache_dir();
    file.storage_dir_path = found->in_storage ? user.container_path() : std::string();
    // Catalogue entries name files below the container; nothing else may be opened.
    take_file(file, found->id, found->in_storage ? found->path : std::string(), user.container_path(),
              LutKind::print);
    // The list entry stands for its file: it is not checked here.
    file.is_exist = !file.local_path.empty();
  }
  copy_print_flags(state, *found);
  return ok();
}

// Each resolver is handed the id the State already holds, so it rewrites that id unchanged.
Error resolve_profiles(State& state, const User& user) {
  try {
    if (Error error = resolve_film_profile(state, state.film.profile.id, user)) return error;
    if (Error error = resolve_print_profile(state, state.print_options.print_media.profile.id, user)) return error;
    if (Error error = resolve_camera_profile(state, state.input.camera.profile.id, user)) return error;
    return ok();
  } catch (const std::exception& e) {
    return Error(error_code::kFailed, e.what());
  }
}

template <class Lookup>
expected<ResolutionMemo::Entry> ResolutionMemo::find(const std::string& id, const std::string& db_path,
                                                     const char* kind, Lookup&& lookup) {
  const storage::FileStamp stamp = storage::file_stamp(db_path);
  // A hit needs a valid memo, the same id and an unchanged stamp of the catalogue file. Two frames
  // asking for id A with the file untouched make one lookup and raise lookups_ by one.
  if (valid_ && id == id_ && stamp == stamp_) return answer_;
  ++lookups_;
  const auto record = lookup();
  // The store answered busy within the frame's timeout; busy_told_ keeps this to one log line
  // until a non-busy answer clears it.
  if (!record && record.error().value() == storage::kBusyErrorCode) {
    if (!busy_told_) {
      busy_told_ = true;
      log_error(true, " **** profile resolution: %s store %s is busy (%s): %s", kind, db_path.c_str(),
                record.error().message().c_str(),
                last_good_ && last_good_->id == id ? "the profile found before is kept" : "no profile until it answers");
    }
    // Not remembered: the next frame asks again.
    valid_ = false;
    // The fallback counts only for the same id: switching to a new id during a busy spell returns
    // the error, and the profile names no file.
    if (last_good_ && last_good_->id == id) return *last_good_;
    return unexpected(record.error());
  }
  // Every non-busy answer is remembered, so an id the store lacks is not asked again until the id
  // or the file changes.
  busy_told_ = false;
  valid_ = true;
  id_ = id;
  stamp_ = stamp;
  if (record) {
    answer_ = Entry{record->id, record->local_path};
    // last_good_ holds only the most recent entry found; answers of "not found" leave it
    // untouched.
    last_good_ = *answer_;
  } else {
    answer_ = unexpected(record.error());
  }
  return answer_;
}

void ResolutionMemo::resolve_film(State& state, const std::string& id, const User& user) {
  states::CLutFile& file = state.film.profile;
  file.id = id;
  file.cache_dir_path = user.film_cache_dir();
  file.storage_dir_path = user.container_path();
  auto& store = *user.film_storage();
  const expected<Entry> entry =
      find(id, store.db_path(), "film", [&] { return store.find(id, -1, storage::kFrameBusyTimeoutMs); });
  if (entry) {
    take_file(file, entry->id, entry->local_path, user.container_path(), LutKind::film);
  } else {
    // A profile the store cannot find (the placeholder of an empty store, a removed one) names
    // no file: the frame passes instead of keeping the previous profile's file.
    file.set_file(id, std::string());
    file.is_exist = false;
  }
}

void ResolutionMemo::resolve_camera(State& state, const std::string& id, const User& user) {
  states::CLutFile& file = state.input.camera.profile;
  file.id = id;
  if (state.input.space.type != states::TSRN_Camera) return;
  file.cache_dir_path = user.camera_cache_dir();
  file.storage_dir_path = user.container_path();
  auto& store = *user.camera_storage();
  const expected<Entry> entry =
      find(id, store.db_path(), "camera", [&] { return store.find_profile(id, -1, storage::kFrameBusyTimeoutMs); });
  if (!entry) {
    file.set_file(id, std::string());
    file.is_exist = false;
    return;
  }
  take_file(file, entry->id, entry->local_path, user.container_path(), LutKind::camera);
  state.input.camera.enabled = true;
  state.film.compression_enabled = false;
}

// The lambda holds a share of the User, keeping the container and its stores alive as long as the
// resolver; a null User fails on every call instead of at binding.
ProfileResolver profile_resolver(std::shared_ptr<const User> user) {
  return [user = std::move(user)](State& state) {
    if (!user) return Error(error_code::kFailed, "no storage container");
    return resolve_profiles(state, *user);
  };
}

}  // namespace tessaran::platform
