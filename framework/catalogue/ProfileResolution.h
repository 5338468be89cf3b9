#pragma once
// Profile resolution: the camera, film and print-film profiles a State names by id are looked
// up in their catalogues, and their CLutFile records filled with what the profile kernels need:
// the LUT file's checked local path below the container, the cache folder, and whether the file
// can be read. The input, film and print contexts resolve their own choice on every state
// update (film and camera through a ResolutionMemo, so a frame asks the catalogue only after a
// change and never waits on a locked one); the preset writer resolves all three on its copy of
// the State.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/Error.h"
#include "framework/states/State.h"
#include "framework/states/StateJson.h"
#include "framework/catalogue/storage/Database.h"

namespace tessaran::platform {

class User;

// `film.profile`: the store's error (602 not found, 400 failure) when the id cannot be found,
// with id and folders already set and the rest left as it was.
Error resolve_film_profile(State& state, const std::string& id, const User& user);
// `input.camera.profile`, only while the input colour space is the camera space; a found
// profile switches the camera on and the film compression off.
Error resolve_camera_profile(State& state, const std::string& id, const User& user);
// `print_options.print_media.profile` against the print-film list, with the chosen entry's
// flags (or the first entry's while the print is off) copied into the film and print records.
// Never fails.
Error resolve_print_profile(State& state, const std::string& id, const User& user);
// Film, print and camera with the ids the State holds; the first error stops the rest; a
// standard exception becomes 400 with its text.
Error resolve_profiles(State& state, const User& user);

// resolve_profiles bound to the container, in the form the preset writer takes.
ProfileResolver profile_resolver(std::shared_ptr<const User> user);

// What one context's choice resolved to, so a frame asks the catalogue only when the chosen id
// or the catalogue file changed since, and never waits on a catalogue another program holds
// locked: then the last entry found for the same id stands (told once per busy spell) and the
// catalogue is asked again at the next frame. Without such an entry the choice names no file
// until the catalogue answers. Owned by one context; its callers hold the instance's lock.
class ResolutionMemo {
 public:
  // The film and camera forms of resolution for a frame; a profile the catalogue does not hold
  // (or cannot hand out now) names no file.
  void resolve_film(State& state, const std::string& id, const User& user);
  void resolve_camera(State& state, const std::string& id, const User& user);

  // Lookups that reached the catalogue, for the checks of this behaviour.
  std::uint64_t lookups() const { return lookups_; }

 private:
  struct Entry {
    std::string id;
    std::string local_path;
  };
  template <class Lookup>
  expected<Entry> find(const std::string& id, const std::string& db_path, const char* kind, Lookup&& lookup);

  bool valid_ = false;
  std::string id_;
  storage::FileStamp stamp_;
  expected<Entry> answer_ = unexpected(Error());
  std::optional<Entry> last_good_;
  bool busy_told_ = false;
  std::uint64_t lookups_ = 0;
};

}  // namespace tessaran::platform
