#pragma once
// The input section: source colour space, camera profile, white balance, chromatic-aberration
// reduction and the developer stage.
#include <cstdint>
#include <string>

#include "framework/states/RangedValue.h"
#include "framework/states/StreamSpace.h"

namespace tessaran::states {

// Reference to one profile LUT file. Copy construction keeps `id_hash` as it is; assignment
// recomputes it from the new `id`, so a record that was ever assigned carries the hash of its id.
struct CLutFile {
  static constexpr std::uint64_t kNoHash = ~std::uint64_t{0};

  std::string id;
  bool is_exist = false;
  bool normalize = true;
  std::uint64_t id_hash = kNoHash;
  std::string local_path;
  std::string cache_dir_path;
  std::string storage_dir_path;

  CLutFile() = default;
  CLutFile(const CLutFile&) = default;
  CLutFile& operator=(const CLutFile& other);

  // storage_dir_path immediately followed by local_path (no separator is inserted).
  std::string full_path() const { return storage_dir_path + local_path; }
  // The LUT file a kernel reads: full_path, or empty when the record names no file (no profile
  // chosen, or a store that knows none), which is no error. Without a local path the full path
  // would be the bare storage folder.
  std::string lut_file_path() const { return local_path.empty() ? std::string() : full_path(); }

  // Sets `id`, its hash, then `local_path`.
  void set_file(const std::string& new_id, const std::string& path);

  bool operator==(const CLutFile&) const = default;
};

struct Camera {
  struct Exposure {
    bool enabled = true;
    float compensation = 0.0f;  // panel value / delim
    float min = -3.0f;
    float max = 3.0f;
    float delim = 4.0f;  // panel steps per unit of compensation

    bool operator==(const Exposure&) const = default;
  };

  bool available = true;
  bool enabled = true;
  CLutFile profile;
  Exposure exposure;

  bool operator==(const Camera&) const = default;
};

struct WhiteBalance {
  RangedValue temperature{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};
  RangedValue tint{0.0f, -100.0f, 100.0f, -0.8f, 0.8f};

  bool operator==(const WhiteBalance&) const = default;
};

struct CAReduction {
  bool available = true;
  bool enabled = false;
  float basic_size = 720.0f;
  RangedValue amount{50.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue details{50.0f, 0.0f, 100.0f, 0.0f, 6.0f};

  bool operator==(const CAReduction&) const = default;
};

struct Developer {
  bool available = true;
  bool enabled = false;
  RangedValue contrast{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};
  RangedValue midtone_point{0.0f, -50.0f, 50.0f, -0.5f, 0.5f};
  RangedValue color_contrast{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue color_boost{0.0f, -100.0f, 100.0f, -1.0f, 1.0f};

  bool operator==(const Developer&) const = default;
};

struct Input {
  bool available = true;
  bool enabled = false;
  bool precision_half = true;
  bool space_active = true;
  StreamSpace space;
  StreamSpace default_space;  // the colour-space list's default entry; never written
  Camera camera;
  WhiteBalance wb;
  CAReduction ca_reduction;
  Developer developer;

  bool operator==(const Input&) const = default;
};

}  // namespace tessaran::states
