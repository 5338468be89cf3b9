// Program-binary cache files (per user, written by other processes of other versions): the
// reader gives a payload only for an intact file of the same key, and deletes every other file.
// First byte even: the rest is the file as it lies on disk. Odd: the rest is split into key
// fields and a payload that are written by the writer and must read back unchanged.
#include <filesystem>

#include "common/Fnv1a.h"
#include "fuzz/FuzzSupport.h"
#include "gpu/opencl/BinaryCache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  if (size < 1) return 0;
  const std::string path = fuzz::scratch_folder() + "/program";
  opencl::BinaryCacheKey key{0x5eed5eed5eed5eedull, "cpu-fuzz-device", "PoCL 3.1", "-cl-std=CL3.0"};
  const std::string_view rest = fuzz::as_text(data + 1, size - 1);

  if (data[0] % 2 == 0) {
    fuzz::write_file(path, rest);
    const std::optional<opencl::CachedBinary> read = opencl::read_binary_cache(path, key);
    if (read) {
      FUZZ_CHECK(!read->payload.empty() && read->payload.size() < size);
      FUZZ_CHECK(std::filesystem::exists(path));
    } else {
      FUZZ_CHECK(!std::filesystem::exists(path));
    }
    return 0;
  }

  auto [device, after_device] = fuzz::split_at(rest, "|");
  auto [options, payload_text] = fuzz::split_at(after_device, "|");
  key.device_name = std::string(device);
  key.build_options = std::string(options);
  const std::vector<unsigned char> payload(payload_text.begin(), payload_text.end());
  const bool written = opencl::write_binary_cache(path, key, key.build_options + " -g", payload);
  FUZZ_CHECK(written == !payload.empty());
  if (!written) return 0;
  const std::optional<opencl::CachedBinary> read = opencl::read_binary_cache(path, key);
  FUZZ_CHECK(read && read->payload == payload && read->used_options == key.build_options + " -g");
  // The same file under another key is stale: refused and deleted.
  key.driver_version += "+1";
  FUZZ_CHECK(!opencl::read_binary_cache(path, key) && !std::filesystem::exists(path));
  return 0;
}
