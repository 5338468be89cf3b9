// Base64 text of LUT payloads: decoding never fails and never gives more than three bytes per
// four characters; and whatever the bytes, encoding (at any line length) and decoding gives
// them back.
#include "common/Base64.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  const std::string_view text = fuzz::as_text(data, size);
  std::vector<std::uint8_t> out{0x5a};
  const std::size_t added = base64_decode_block(text, out);
  FUZZ_CHECK(added == out.size() - 1 && out[0] == 0x5a);
  FUZZ_CHECK(added <= size / 4 * 3 + 2);

  const std::string bytes(text);
  const int line_length = size > 0 ? static_cast<int>(data[0]) - 8 : 76;
  const std::string encoded = base64_encode(bytes, line_length);
  FUZZ_CHECK(base64_decode(encoded) == bytes);
  return 0;
}
