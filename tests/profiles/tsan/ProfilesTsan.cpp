// 8 threads read camera and film profiles at once under ThreadSanitizer: the catalogues (one
// shared store object each), the LUT files through one shared cache folder that one thread keeps
// emptying, and the print-film list, which one thread keeps rebuilding while the others copy it.
// Exit code 0 and "N passed, 0 failed" when every read is right; TSan aborts on a race.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/catalogue/camera/CLutXmp.h"
#include "framework/catalogue/camera/ProfileStorage.h"
#include "framework/catalogue/film/MLutXmp.h"
#include "framework/catalogue/film/PrintProfileList.h"
#include "framework/catalogue/film/ProfileStorage.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tessaran::platform;

namespace {

// std::system returns 0 only when the shell ran the command and the command exited with status 0.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

bool script(const char* name, const json& spec, const std::string& dir) {
  // The spec file is named after the script, so the second make_catalogue call overwrites the
  // first one's file once that run has finished.
  const std::string file = dir + "/" + name + ".json";
  std::ofstream(file) << spec.dump();
  return run(std::string(TESSARAN_PYTHON) + " " + TESSARAN_TEST_DATA_DIR + "/" + name + ".py " + file);
}

std::vector<std::uint8_t> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Read whole as raw bytes, so each loaded LUT can be compared byte for byte with the PNG.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

json film_row(const std::string& id) {
  json record{{"id", id},       {"url", "u"}, {"file_size", 1}, {"revision", 1}, {"caption", id}, {"author", "a"},
              {"maintainer", "m"}, {"datetime", 0}, {"local_path", "/LUTs/print/" + id + ".xmp"}};
  // The catalogue row repeats id, caption and revision beside the nested record.
  return {{"id", id}, {"caption", id}, {"revision", 1}, {"db_version", 1101}, {"is_published", 1}, {"record", record}};
}

}  // namespace

int main() {
  // The pid in the folder name keeps runs started at the same time apart.
  const std::string dir = (fs::temp_directory_path() / ("profiles-tsan-" + std::to_string(::getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir + "/cache");
  const std::string png = dir + "/lut.png";
  // One 8×8 grey 16-bit image serves every LUT in both XMP files; the ok && chain stops at the
  // first fixture that fails.
  bool ok = run("convert -size 8x8 xc:gray -depth 16 PNG48:" + png);
  const std::string film = dir + "/film.xmp", camera = dir + "/camera.xmp";
  // Three images and nsid "film" are what the film readers below check: three LUTs, the third
  // equal to the PNG, and the name "film".
  ok = ok && script("make_xmp", {{"path", film}, {"images", {png, png, png}}, {"values", {{"nsid", "film"}}}}, dir);
  ok = ok && script("make_xmp", {{"path", camera}, {"attributes", "clutAttributes"}, {"images", {png}}}, dir);
  ok = ok && script("make_catalogue",
                    {{"db", dir + "/print_profiles_1_4.db"}, {"kind", "film"}, {"profiles", {film_row("a"), film_row("b")}}},
                    dir);
  json camera_record{{"id", "slog3"}, {"caption", "S-Log3"}};
  ok = ok && script("make_catalogue",
                    {{"db", dir + "/camera_profile_1_4.db"},
                     {"kind", "camera"},
                     {"vendors", {{{"id", "sony"}, {"name", "Sony"}, {"is_published", 1}, {"record", {{"id", "sony"}}}}}},
                     {"profiles",
                      {{{"id", "slog3"}, {"caption", "S-Log3"}, {"is_published", 1}, {"is_video_enabled", 1},
                        {"db_version", 1101}, {"vendor_id", "sony"}, {"model_id", "fx3"}, {"format_id", "slog3"},
                        {"revision", 1}, {"record", camera_record}}}}},
                    dir);
  if (!ok) {
    std::printf("fixtures could not be made\n0 passed, 1 failed\n");
    return 1;
  }
  const auto image = bytes_of(png);

  camera::ProfileStorage cameras(dir, true);
  print::ProfileStorage prints(dir, true);
  PrintProfileList& list = print_profile_list_instance();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Odd threads read the camera side and even threads the film side; thread 0 also rebuilds the
  // list while the other seven copy it.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        if (t % 2) {
          const auto clut = load_clut_xmp(camera, dir + "/cache");
          // Failures go into one atomic counter, so the count itself adds no race.
          if (!clut || clut->lut != image) failures++;
          if (cameras.get_vendors().size() != 1) failures++;
          if (!cameras.find_profile(std::string("slog3"), -1)) failures++;
        } else {
          const auto mlut = load_mlut_xmp(film, dir + "/cache");
          if (!mlut || mlut->luts.size() != 3 || mlut->luts[2] != image || mlut->profile_name() != "film") failures++;
          if (prints.get_list().size() != 2) failures++;
        }
        if (t == 0) {
          list.refresh(prints);
          // Emptying the cache folder makes the other readers parse and write it again.
          if (round % 8 == 0) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(dir + "/cache", ec)) fs::remove(entry.path(), ec);
          }
        } else {
          const std::size_t size = list.copy().size();
          // Copies taken while thread 0 refreshes must still have one of the two accepted sizes;
          // any other size counts as a failure.
          if (size != 3 && size != 5) failures++;
        }
      }
    });
  }
  // All threads are joined before the folder goes, since they read files inside it.
  for (auto& thread : threads) thread.join();
  fs::remove_all(dir);
  const bool passed = failures == 0;
  if (!passed) std::printf("failures %d\n", failures.load());
  // The whole run is reported as one test.
  std::printf("%d passed, %d failed\n", passed ? 1 : 0, passed ? 0 : 1);
  return passed ? 0 : 1;
}
