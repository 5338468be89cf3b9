// The LUT readers' cache as it lies on disk (other processes and older versions write it): a
// ".meta" JSON file and one file per image. The input is the ".meta" text, then each image
// file's bytes, separated by "\n--clut--\n"; the first byte picks the camera or film form.
// The cache either gives complete content or is a miss whose files are deleted.
#include <filesystem>

#include "fuzz/FuzzSupport.h"
#include "framework/catalogue/LutFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  if (size < 1) return 0;
  const platform::LutFileFormat& format = data[0] & 1 ? platform::film_lut_format() : platform::camera_lut_format();
  const std::string& folder = fuzz::scratch_folder();
  // A LUT file that does not exist: the cache stands for itself (its source stamp is not
  // compared), so every part of the reader is reached.
  const std::string lut_path = folder + "/missing.xmp";
  const std::string stem = platform::lut_cache_stem(folder, lut_path, format);

  auto [meta, rest] = fuzz::split_at(fuzz::as_text(data + 1, size - 1), "\n--clut--\n");
  fuzz::write_file(stem + ".meta", meta);
  std::size_t files = 0;
  for (; files < format.max_images; ++files) {
    std::error_code ec;
    std::filesystem::remove(format.image_file(stem, files), ec);
  }
  for (std::size_t i = 0; i < format.max_images && !rest.empty(); ++i) {
    auto [image, next] = fuzz::split_at(rest, "\n--clut--\n");
    fuzz::write_file(format.image_file(stem, i), image);
    rest = next;
  }

  const std::optional<platform::LutFileContent> content = platform::read_lut_cache(lut_path, folder, format);
  if (content) {
    FUZZ_CHECK(!content->images.empty() && content->images.size() <= format.max_images);
    for (const auto& image : content->images) FUZZ_CHECK(!image.empty());
  } else {
    FUZZ_CHECK(!std::filesystem::exists(stem + ".meta"));
  }
  return 0;
}
