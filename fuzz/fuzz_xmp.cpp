// Profile LUT files as downloaded: an XMP packet decoded by Exiv2 and split into attributes and
// base64 LUT images, through the camera and film readers (no cache folder). A packet either
// reads or fails with code 604.
#include "fuzz/FuzzSupport.h"
#include "framework/catalogue/LutFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  if (size < 1) return 0;
  const platform::LutFileFormat& format = data[0] & 1 ? platform::film_lut_format() : platform::camera_lut_format();
  const std::string packet(fuzz::as_text(data + 1, size - 1));
  const expected<platform::LutFileContent> content = platform::parse_lut_packet(packet, "fuzz.xmp", "", format);
  if (!content) {
    FUZZ_CHECK(content.error().value() == error_code::kReadOnly);
    return 0;
  }
  FUZZ_CHECK(!content->images.empty() && content->images.size() <= format.max_images);
  for (const auto& image : content->images) FUZZ_CHECK(!image.empty());
  for (const auto& [key, value] : content->attributes) {
    FUZZ_CHECK(value != nullptr);
    (void)value->toString();
  }
  return 0;
}
