/*
 * Helpers for the profile tests that work with temporary folders, files, the environment, the
 * plug-in log, and a sqlite3 child holding a catalogue lock, plus fixture makers that run Python
 * scripts, exiv2 and ImageMagick. Shell command lines are built by joining strings, and each
 * argument is wrapped by quote() before being passed to the shell. run_command underlies most of
 * the fixture makers, and its exit status decides whether a test fails. lut_shape_value computes
 * the same per-shape formulas that make_lut_png hands to ImageMagick, so a test can predict any
 * texel of a generated LUT.
 */
#include "profiles/support/Fixtures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/Environment.h"
#include "common/Log.h"

namespace tessaran::test {

namespace fs = std::filesystem;

std::string fresh_directory(const std::string& name) {
  // The counter gives each call in the process a different folder, even for the same name;
  // remove_all clears what an earlier run left under that name and number.
  static std::atomic<int> counter{0};
  const std::string dir = temp_directory() + "/profiles-" + name + "-" + std::to_string(counter++);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string read_text(const std::string& path) {
  // A file that cannot be opened yields no characters, so the result is an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  const std::string text = read_text(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string quote(const std::string& argument) {
  std::string out = "'";
  // Each embedded ' becomes '\'' (close the quote, add an escaped quote, reopen), so it's turns
  // into 'it'\''s'.
  for (char c : argument) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CatalogueLock::CatalogueLock(const std::string& db) {
  const std::string out = fresh_directory("catalogue-lock") + "/out.txt";
  // sqlite3 reads its commands from pipe_, and its output goes to a file of its own, because a
  // popen pipe in "w" mode cannot be read back.
  pipe_ = popen(("sqlite3 " + quote(db) + " > " + quote(out)).c_str(), "w");
  if (!pipe_) return;
  std::fputs("BEGIN EXCLUSIVE;\n.print locked\n", pipe_);
  // Without the flush the commands would sit in the stdio buffer and the child would never take
  // the lock.
  std::fflush(pipe_);
  // The file is polled every 10 ms, up to 1000 times (about 10 s); "locked" appears only after
  // BEGIN EXCLUSIVE ran, and locked_ stays false if it never does.
  for (int i = 0; i < 1000 && !locked_; ++i) {
    locked_ = read_text(out).find("locked") != std::string::npos;
    if (!locked_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

CatalogueLock::~CatalogueLock() {
  if (!pipe_) return;
  // ROLLBACK releases the lock without writing anything; pclose waits for the child to exit.
  std::fputs("ROLLBACK;\n.quit\n", pipe_);
  pclose(pipe_);
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Each search restarts one past the last match, so overlapping matches count: "aa" in "aaa"
  // gives 2.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int run_command(const std::string& command, std::string* output) {
  // Only standard output is captured; callers add 2>&1 when they also need the error text.
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  // Returns -1 when popen fails or the child did not exit normally, for example when a signal
  // killed it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // previous_ stays empty when the variable was unset, so the destructor unsets it again.
  if (const char* old = std::getenv(name_.c_str())) previous_ = old;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (previous_) ::setenv(name_.c_str(), previous_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

LogWatch::LogWatch() {
  std::error_code ec;
  const auto size = fs::file_size(log_path(), ec);
  // A missing log counts as size 0, so everything written to it later is watched.
  start_ = ec ? 0 : static_cast<std::size_t>(size);
}

std::string LogWatch::text() const {
  const std::string all = read_text(log_path());
  // If the log is now shorter than start_, for example because it was truncated, the result is
  // empty.
  return all.size() > start_ ? all.substr(start_) : std::string();
}

namespace {

void run_script(const char* script, const nlohmann::json& spec) {
  static std::atomic<int> counter{0};
  // The pid and counter keep spec files of parallel test processes and of repeated calls apart.
  const std::string file = temp_directory() + "/spec-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++) + ".json";
  write_text(file, spec.dump());
  std::string output;
  const int status = run_command(std::string(TESSARAN_PYTHON) + " " + quote(std::string(TESSARAN_TEST_DATA_DIR) + "/" +
                                 script) + " " + quote(file) + " 2>&1", &output);
  // ASSERT_EQ returns only from this helper, so the calling test goes on after the failure is
  // recorded, and the spec file is left behind.
  ASSERT_EQ(status, 0) << script << ": " << output;
  fs::remove(file);
}

}  // namespace

void make_catalogue(const nlohmann::json& spec) { run_script("make_catalogue.py", spec); }
void make_xmp(const nlohmann::json& spec) { run_script("make_xmp.py", spec); }
void make_float_tiff(const nlohmann::json& spec) { run_script("make_float_tiff.py", spec); }

std::vector<std::string> exiv2_keys(const std::string& path) {
  std::string output;
  // EXPECT rather than ASSERT, so the keys are still parsed after a failure is recorded.
  EXPECT_EQ(run_command("exiv2 -PXkyt " + quote(path) + " 2>/dev/null", &output), 0) << output;
  std::vector<std::string> keys;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Wrapped payload text continues on lines of its own; keys start every entry.
    if (line.rfind("Xmp.", 0) == 0) keys.push_back(line.substr(0, line.find(' ')));
  }
  return keys;
}

std::array<double, 3> lut_shape_value(LutShape shape, std::array<double, 3> rgb) {
  switch (shape) {
    case LutShape::identity: return rgb;
    case LutShape::affine:
      return {kAffineScale[0] * rgb[0] + kAffineOffset[0], kAffineScale[1] * rgb[1] + kAffineOffset[1],
              kAffineScale[2] * rgb[2] + kAffineOffset[2]};
    case LutShape::curves: return {rgb[0] * rgb[0], std::sqrt(rgb[1]), 0.5 * rgb[2] + 0.5 * rgb[2] * rgb[2] * rgb[2]};
    case LutShape::cross:
      return {0.7 * rgb[0] * rgb[0] + 0.3 * rgb[1] * rgb[2], 0.8 * std::sqrt(rgb[1]) + 0.2 * rgb[0],
              rgb[2] * (0.5 + 0.5 * rgb[0] * rgb[1])};
    // Reached only by swap: (r, g, b) becomes (g, b, r). Affine example: (1, 0, 0) gives (0.9,
    // 0.25, 0.05).
    default: return {rgb[1], rgb[2], rgb[0]};
  }
}

void make_lut_png(const std::string& path, int tiles, LutShape shape) {
  // With tiles = 4: q = 16 levels per axis, a 64×64 image of 4×4 tiles, each 16×16 texels, with
  // levels divided by 15.
  const int q = tiles * tiles, width = q * tiles;
  const std::string last = std::to_string(q - 1);
  // The colour of texel (i, j): red and green step inside the tile, blue the tile's number.
  const std::string r = "(mod(i," + std::to_string(q) + ")/" + last + ")";
  const std::string g = "(mod(j," + std::to_string(q) + ")/" + last + ")";
  // i and j are the fx pixel column and row; texel (37, 20) with tiles 4 gives r = 5/15, g = 4/15,
  // b = (2 + 4·1)/15 = 6/15.
  const std::string b = "((floor(i/" + std::to_string(q) + ")+" + std::to_string(tiles) + "*floor(j/" +
                        std::to_string(q) + "))/" + last + ")";
  std::array<std::string, 3> out{r, g, b};
  if (shape == LutShape::affine) {
    const std::array<std::string, 3> in{r, g, b};
    for (int c = 0; c < 3; ++c) {
      // std::to_string writes six decimals (0.800000), so the expressions match kAffineScale and
      // kAffineOffset.
      out[c] = std::to_string(kAffineScale[c]) + "*" + in[c] + "+" + std::to_string(kAffineOffset[c]);
    }
  } else if (shape == LutShape::swap) {
    out = {g, b, r};
  } else if (shape == LutShape::curves) {
    out = {r + "*" + r, "sqrt(" + g + ")", "0.5*" + b + "+0.5*" + b + "*" + b + "*" + b};
  } else if (shape == LutShape::cross) {
    out = {"0.7*" + r + "*" + r + "+0.3*" + g + "*" + b, "0.8*sqrt(" + g + ")+0.2*" + r,
           b + "*(0.5+0.5*" + r + "*" + g + ")"};
  }
  const std::string size = std::to_string(width) + "x" + std::to_string(width);
  std::string output;
  // Each channel of a black canvas is replaced by its own -fx expression, and the result is
  // written as 16-bit-per-channel PNG48.
  const int status = run_command("convert -size " + size + " xc:black -channel R -fx " + quote(out[0]) +
                                     " -channel G -fx " + quote(out[1]) + " -channel B -fx " + quote(out[2]) +
                                     " +channel -depth 16 " + quote("PNG48:" + path) + " 2>&1",
                                 &output);
  ASSERT_EQ(status, 0) << output;
}

nlohmann::json film_record(const std::string& id, std::int64_t revision, const std::string& local_path,
                           bool published) {
  return nlohmann::json{{"id", id},
                        {"url", "https://profiles.example/" + id},
                        {"file_size", 1234},
                        {"revision", revision},
                        {"local_path", local_path},
                        {"caption", "Caption of " + id},
                        {"author", "author"},
                        {"maintainer", "maintainer"},
                        {"datetime", 1700000000},
                        {"is_published", published}};
}

}  // namespace tessaran::test
