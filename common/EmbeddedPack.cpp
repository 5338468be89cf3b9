/*
 * Reads and writes the pack format: a magic and a version, an entry count, an index holding each
 * entry's name length, name, offset and size, and then the files' bytes, with every integer
 * little-endian. read_pack checks every field against the end of the blob through take. It returns
 * views into the blob, so the entries stay valid only while the blob does. write_pack works out
 * each file's offset from the index size and builds the whole pack in memory. It writes that to a
 * temporary file, which is then renamed over the path.
 */
#include "common/EmbeddedPack.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace tessaran {

namespace {

constexpr char kMagic[8] = {'T', 'S', 'R', 'N', 'P', 'A', 'C', 'K'};
constexpr std::uint32_t kVersion = 1;
// Name length, offset and size of an entry with an empty name.
constexpr std::size_t kMinIndexEntry = 4 + 8 + 8;

template <class T>
bool take(std::span<const unsigned char> blob, std::size_t& at, T& value) {
  // Compares against size minus sizeof(T) instead of adding to at, so a large at cannot wrap past
  // the check.
  if (blob.size() < sizeof(T) || at > blob.size() - sizeof(T)) return false;
  value = 0;
  // Byte i lands at bit 8 * i, so the bytes 01 02 00 00 read as 0x0201.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(blob[at + i]) << (8 * i);
  at += sizeof(T);
  return true;
}

template <class T>
void put(std::vector<unsigned char>& out, T value) {
  // Writes the lowest byte first, the mirror of take.
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Gives an empty entry list and sets the message only when the caller passed somewhere to put it.
std::vector<PackEntry> fail(std::string* error, const char* text) {
  if (error) *error = text;
  return {};
}

}  // namespace

std::vector<PackEntry> read_pack(std::span<const unsigned char> blob, std::string* error) {
  if (blob.size() < sizeof kMagic || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0)
    return fail(error, "not a pack");
  std::size_t at = sizeof kMagic;
  std::uint32_t version = 0, count = 0;
  if (!take(blob, at, version) || version != kVersion) return fail(error, "unknown pack version");
  if (!take(blob, at, count)) return fail(error, "truncated pack index");
  // The count is read before anything is reserved for it: every entry takes at least 20 bytes
  // of index, so a count the blob cannot hold is damage (and would ask for up to 128 GiB).
  if (count > (blob.size() - at) / kMinIndexEntry) return fail(error, "truncated pack index");
  std::vector<PackEntry> entries;
  entries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    std::uint64_t offset = 0, size = 0;
    // The name length is checked against the bytes left before the view is built, so the name
    // stays inside the blob.
    if (!take(blob, at, length) || length > blob.size() - at) return fail(error, "truncated pack index");
    const std::string_view name(reinterpret_cast<const char*>(blob.data() + at), length);
    at += length;
    if (!take(blob, at, offset) || !take(blob, at, size)) return fail(error, "truncated pack index");
    // offset is tested first so that blob.size() - offset cannot wrap.
    if (offset > blob.size() || size > blob.size() - offset) return fail(error, "pack entry outside the pack");
    // Name and bytes are views into blob, not copies.
    entries.push_back({name, blob.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size))});
  }
  return entries;
}

bool write_pack(const std::string& path, const std::vector<PackFile>& files, std::string* error) {
  std::vector<unsigned char> out(kMagic, kMagic + sizeof kMagic);
  put(out, kVersion);
  put(out, static_cast<std::uint32_t>(files.size()));
  std::uint64_t index_size = out.size();
  // The header takes 16 bytes, then each entry takes 4 + name + 16: a single file named "a" starts
  // at offset 16 + 21 = 37.
  for (const auto& f : files) index_size += 4 + f.name.size() + 16;
  std::uint64_t offset = index_size;
  for (const auto& f : files) {
    put(out, static_cast<std::uint32_t>(f.name.size()));
    out.insert(out.end(), f.name.begin(), f.name.end());
    put(out, offset);
    put(out, static_cast<std::uint64_t>(f.bytes.size()));
    offset += f.bytes.size();
  }
  // The data follows the index in the same order, which is what makes the computed offsets true.
  for (const auto& f : files) out.insert(out.end(), f.bytes.begin(), f.bytes.end());

  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    file.flush();
    if (!file) {
      if (error) *error = "cannot write " + temporary;
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    if (error) *error = "cannot rename " + temporary + " to " + path;
    return false;
  }
  return true;
}

}  // namespace tessaran
