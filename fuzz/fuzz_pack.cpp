// Packs of named files (embedded images): a blob either gives entries that all lie inside it
// or no entries and a reason.
#include "common/EmbeddedPack.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  // A copy of exactly the input's size, so a read past the blob is a reported overflow.
  const std::vector<unsigned char> blob(data, data + size);
  std::string error;
  const std::vector<PackEntry> entries = read_pack(blob, &error);
  FUZZ_CHECK(error.empty() || entries.empty());
  const auto* begin = blob.data();
  const auto* end = blob.data() + blob.size();
  std::size_t sum = 0;
  for (const PackEntry& entry : entries) {
    FUZZ_CHECK(entry.bytes.empty() || (entry.bytes.data() >= begin && entry.bytes.data() + entry.bytes.size() <= end));
    FUZZ_CHECK(entry.name.empty() ||
               (reinterpret_cast<const unsigned char*>(entry.name.data()) >= begin &&
                reinterpret_cast<const unsigned char*>(entry.name.data()) + entry.name.size() <= end));
    // Every byte is read once, as the readers of the pack do.
    for (unsigned char byte : entry.bytes) sum += byte;
    for (char c : entry.name) sum += static_cast<unsigned char>(c);
  }
  (void)sum;
  return 0;
}
