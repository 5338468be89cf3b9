#pragma once
// Fixtures of the profile tests, made with the tools the profile fetcher's files come from:
// catalogues with Python's sqlite3 and msgpack, LUT images with ImageMagick, XMP packets that
// exiv2 reads back. Every folder is fresh below the test's temporary folder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaran::test {

// An empty folder of its own below TMPDIR.
std::string fresh_directory(const std::string& name);

std::string read_text(const std::string& path);
std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_text(const std::string& path, const std::string& text);

// Runs a shell command line; its exit status, with standard output in `output` when given.
int run_command(const std::string& command, std::string* output = nullptr);
std::string quote(const std::string& argument);

// Sets (or unsets) an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// What the plug-in log received since the watch was made.
class LogWatch {
 public:
  LogWatch();
  std::string text() const;

 private:
  std::size_t start_ = 0;
};

// The sqlite3 tool in a child process holding BEGIN EXCLUSIVE on a database until the object
// goes, as another program in the middle of writing a catalogue does.
class CatalogueLock {
 public:
  explicit CatalogueLock(const std::string& db);
  ~CatalogueLock();
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;
  // The child holds the lock (false when it could not take it).
  bool locked() const { return locked_; }

 private:
  std::FILE* pipe_ = nullptr;
  bool locked_ = false;
};

// Occurrences of `what` in `text`.
std::size_t count_of(const std::string& text, const std::string& what);

// make_catalogue.py with the fixture description (its "db" and "kind" included); a failure fails the test.
void make_catalogue(const nlohmann::json& spec);
// make_xmp.py with the fixture description.
void make_xmp(const nlohmann::json& spec);
// make_float_tiff.py: a square LUT image of float32 RGB, the identity table, with values that
// no table should hold written over it ("poison", "every").
void make_float_tiff(const nlohmann::json& spec);
// The keys `exiv2 -PXkyt` prints for the file, in its order.
std::vector<std::string> exiv2_keys(const std::string& path);

// Square LUT images in the tiled layout (L x L tiles of L^2 x L^2 texels, blue picking the
// tile), 16 bits per channel, drawn by ImageMagick from the colour each texel stands for.
// `curves` bends each channel on its own; `cross` mixes the channels non-linearly, so a lookup
// between its entries depends on how the eight neighbours are interpolated.
enum class LutShape { identity, affine, swap, curves, cross };
// The affine map of LutShape::affine: out = scale * in + offset per channel.
inline constexpr std::array<double, 3> kAffineScale{0.8, 0.5, 0.9};
inline constexpr std::array<double, 3> kAffineOffset{0.1, 0.25, 0.05};
std::array<double, 3> lut_shape_value(LutShape shape, std::array<double, 3> rgb);
void make_lut_png(const std::string& path, int tiles, LutShape shape);

// A film catalogue record with every required key.
nlohmann::json film_record(const std::string& id, std::int64_t revision, const std::string& local_path,
                           bool published = true);

}  // namespace tessaran::test
