#pragma once
// A pack of named files in one blob, the form in which build-time generators hand their images
// to the module (embedded with tessaran_embed_blob) and the module finds them again.
//
// Layout, little-endian: "TSRNPACK", uint32 version (1), uint32 count; then per entry uint32
// name length, the name's bytes, uint64 offset (from the start of the blob) and uint64 size;
// then the files' bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaran {

struct PackEntry {
  std::string_view name;
  std::span<const unsigned char> bytes;
};

struct PackFile {
  std::string name;
  std::vector<unsigned char> bytes;
};

// The entries of a pack in their stored order, pointing into `blob`. A blob that is not a
// well-formed pack (a bad magic or version, an index or an entry outside the blob) gives no
// entries and an error message.
std::vector<PackEntry> read_pack(std::span<const unsigned char> blob, std::string* error = nullptr);

// Writes the pack to `path` through a temporary file and a rename; false (with a message) when
// it cannot be written.
bool write_pack(const std::string& path, const std::vector<PackFile>& files, std::string* error = nullptr);

}  // namespace tessaran
