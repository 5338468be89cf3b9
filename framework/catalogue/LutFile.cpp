/*
 * load_lut_file is the entry point. It first tries read_lut_cache, which trusts a cache only when
 * its ".meta" parses and its "source" stamp matches the LUT file's current size and modification
 * time. On a miss it reads the whole file and hands it to parse_lut_packet, which decodes the XMP,
 * keeps attributes and images, and rebuilds the cache through write_lut_cache. The two formats
 * differ only in image count, file naming and the "lut_count" field, so every function takes a
 * LutFileFormat rather than branching on the kind.
 */
#include "framework/catalogue/LutFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/Environment.h"
#include "common/Fnv1a.h"
#include "common/Log.h"

namespace tessaran::platform {

using nlohmann::json;

// One image, no "lut_count", and the image file is the stem plus ".clut" whatever the index.
const LutFileFormat& camera_lut_format() {
  static const LutFileFormat format{"clut", 1, false,
                                    [](const std::string& stem, std::size_t) { return stem + ".clut"; }};
  return format;
}

const LutFileFormat& film_lut_format() {
  // Up to three images, named stem + ".clut0", ".clut1", ".clut2".
  static const LutFileFormat format{"mlut", 3, true, [](const std::string& stem, std::size_t i) {
                                      return stem + ".clut" + std::to_string(i);
                                    }};
  return format;
}

std::string lut_cache_stem(const std::string& cache_dir, const std::string& path, const LutFileFormat& format) {
  std::string stem = cache_dir;
  if (stem.empty() || stem.back() != '/') stem += '/';
  // Example: cache_dir "/c" and a camera file give "/c/clut_" followed by the decimal FNV-1a of
  // the path. Different paths share a folder but not a stem.
  return stem + format.word + "_" + std::to_string(fnv1a_64(path));
}

std::optional<LutFileStamp> lut_file_stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Nanoseconds since the epoch: 12 s and 5 ns give 12000000005. Both parts must match for the
  // cache to count as current.
  return LutFileStamp{static_cast<std::int64_t>(st.st_size),
                      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {

// What identifies the LUT file a cache was made from.
std::optional<json> source_stamp(const std::string& path) {
  const std::optional<LutFileStamp> stamp = lut_file_stamp(path);
  if (!stamp) return std::nullopt;
  // The object is compared whole against the stored "source", so a change in either size or time
  // is a mismatch.
  return json{{"size", stamp->size}, {"mtime_ns", stamp->mtime_ns}};
}

void remove_cache(const std::string& stem, const LutFileFormat& format) {
  std::error_code ec;
  std::filesystem::remove(stem + ".meta", ec);
  // Every possible image name up to max_images is removed, not only those the ".meta" listed. The
  // error_code overload keeps a missing file from throwing.
  for (std::size_t i = 0; i < format.max_images; ++i) std::filesystem::remove(format.image_file(stem, i), ec);
}

// The file's bytes when it holds exactly `size` of them, else nothing: a damaged cache never
// makes a read bigger than its metadata promised.
std::vector<std::uint8_t> read_bytes(const std::string& path, std::uint64_t size) {
  std::error_code ec;
  // A failed file_size sets ec and fails here. The size cap also bounds the allocation below.
  if (std::filesystem::file_size(path, ec) != size || ec || size > kMaxLutFileBytes) return {};
  utf8::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written under a name of its own and renamed into place: a reader on another thread or in
// another process sees the old file or the new one, never a part.
bool write_atomically(const std::string& target, const char* data, std::size_t size) {
  static std::atomic<std::uint64_t> counter{0};
  // The process id separates processes, and the counter separates threads and repeated writes
  // within one process, so two writers never share a temporary file.
  const std::string temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  {
    utf8::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data, static_cast<std::streamsize>(size));
    // Checking the stream after close also catches errors that only appear when the buffer is
    // flushed; the partial temporary is then deleted.
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      return false;
    }
  }
  // On failure the target keeps whatever it held before.
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// A folder or file that cannot be written is skipped without a word, as a missing cache
// folder is: the next read parses the packet again.
void write_lut_cache(const std::string& path, const std::string& cache_dir, const LutFileFormat& format,
                     const LutFileContent& content) {
  const std::optional<json> stamp = source_stamp(path);
  if (!stamp) return;  // a packet that did not come from a file has nothing to be checked against
  json meta = json::array();
  for (const auto& [key, value] : content.attributes) {
    // The type number is stored, but read_lut_cache restores each attribute from its key and text
    // only.
    meta.push_back({{"key", key}, {"type_id", static_cast<int>(value->typeId())}, {"value", value->toString()}});
  }
  json sizes = json::array();
  // Sizes are in image order; the reader uses them to tell which image file belongs to which index
  // and how long it must be.
  for (const auto& image : content.images) sizes.push_back(image.size());
  json root{{"meta", std::move(meta)}, {"clut_sizes", std::move(sizes)}, {"source", *stamp}};
  if (format.count_in_meta) root["lut_count"] = content.images.size();
  const std::string text = root.dump();

  const std::string stem = lut_cache_stem(cache_dir, path, format);
  for (std::size_t i = 0; i < content.images.size(); ++i) {
    const auto& image = content.images[i];
    // The first image that cannot be written ends the write before any ".meta" is made, so this
    // write never produces a ".meta".
    if (!write_atomically(format.image_file(stem, i), reinterpret_cast<const char*>(image.data()), image.size())) {
      return;
    }
  }
  // Its result is not checked. Images without a ".meta" are simply not found by read_lut_cache,
  // which returns early.
  write_atomically(stem + ".meta", text.data(), text.size());
}

// A count or byte size of the cache's own metadata: only a non-negative whole number is one
// (json's get<std::size_t> of a float or a negative number converts out of range).
std::size_t meta_count(const json& value) {
  // Example: -1 or 2.5 throws "not a count", which read_lut_cache catches and treats as a damaged
  // cache.
  if (!value.is_number_unsigned()) throw std::runtime_error("not a count");
  return value.get<std::size_t>();
}

}  // namespace

std::optional<LutFileContent> read_lut_cache(const std::string& path, const std::string& cache_dir,
                                             const LutFileFormat& format) {
  // An empty folder means no caching; a nonzero check_file_access result on the folder also skips
  // the cache.
  if (cache_dir.empty() || check_file_access(cache_dir, 6)) return std::nullopt;
  const std::string stem = lut_cache_stem(cache_dir, path, format);
  utf8::ifstream in(stem + ".meta");
  // A missing ".meta" is a silent miss: nothing is logged or deleted.
  if (!in) return std::nullopt;
  std::string reason;
  try {
    const json root = json::parse(in);
    const json& sizes = root.at("clut_sizes");
    // Examples: a film list of four sizes or a camera list of none is rejected.
    if (!sizes.is_array() || sizes.empty() || sizes.size() > format.max_images) throw std::runtime_error("bad image list");
    if (format.count_in_meta && meta_count(root.at("lut_count")) != sizes.size()) {
      throw std::runtime_error("image count differs");
    }
    const std::optional<json> stamp = source_stamp(path);
    // When the LUT file cannot be examined, stamp is empty and the cache is used as it stands.
    if (stamp && *stamp != root.at("source")) {
      reason = "the LUT file has changed";
    } else {
      LutFileContent content;
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::size_t size = meta_count(sizes[i]);
        auto bytes = read_bytes(format.image_file(stem, i), size);
        // read_bytes returns empty on any size mismatch, so a recorded size of 0 also counts as
        // damage.
        if (bytes.empty() || bytes.size() != size) throw std::runtime_error("image file damaged");
        content.images.push_back(std::move(bytes));
      }
      for (const json& entry : root.at("meta")) {
        content.attributes.set_text(entry.at("key").get<std::string>(), entry.at("value").get<std::string>());
      }
      return content;
    }
  } catch (const std::exception& e) {
    reason = e.what();
  }
  // The stream is closed before the ".meta" it reads is deleted.
  in.close();
  log_info(" **** LUT cache %s.meta is not used (%s): the LUT file is read again", stem.c_str(), reason.c_str());
  // Deleting every cache file makes the next parse_lut_packet write a fresh set.
  remove_cache(stem, format);
  return std::nullopt;
}

expected<LutFileContent> parse_lut_packet(const std::string& packet, const std::string& path,
                                          const std::string& cache_dir, const LutFileFormat& format) {
  std::optional<std::vector<XmpProperty>> properties = decode_xmp_packet(packet);
  if (!properties) {
    return unexpected(Error(error_code::kReadOnly,
                            make_error_message("%s xmp file %s could not be parsed", format.word, path.c_str())));
  }
  SplitPacket split = split_lut_packet(std::move(*properties), format.max_images);
  // Complete means at least one image and no empty one.
  bool complete = !split.images.empty();
  for (const auto& image : split.images) complete = complete && !image.empty();
  if (!complete) {
    return unexpected(Error(error_code::kReadOnly,
                            make_error_message("%s xmp file %s holds no LUT image", format.word, path.c_str())));
  }
  LutFileContent content{std::move(split.attributes), std::move(split.images)};
  if (!cache_dir.empty()) {
    try {
      write_lut_cache(path, cache_dir, format, content);
    } catch (const std::exception& e) {
      // An exception while building the cache fails the whole parse, even though the content was
      // already decoded.
      return unexpected(Error(error_code::kReadOnly, make_error_message("%s xmp file %s could not be writen to cache: %s",
                                                                        format.word, path.c_str(), e.what())));
    }
  }
  return content;
}

expected<LutFileContent> load_lut_file(const std::string& path, const std::string& cache_dir,
                                       const LutFileFormat& format) {
  try {
    // A hit returns without opening the LUT file.
    if (std::optional<LutFileContent> cached = read_lut_cache(path, cache_dir, format)) return std::move(*cached);
    std::error_code ec;
    utf8::ifstream in;
    // A path that is missing or not a regular file leaves `in` closed, which becomes kNotFound
    // below.
    if (std::filesystem::is_regular_file(path, ec)) {
      const std::uintmax_t size = std::filesystem::file_size(path, ec);
      // If file_size fails, ec is set and the size check is skipped; opening still decides.
      if (!ec && size > kMaxLutFileBytes) {
        return unexpected(Error(error_code::kReadOnly,
                                make_error_message("%s xmp file %s refused: it is %ju bytes, more than the %ju "
                                                   "bytes a LUT file may have",
                                                   format.word, path.c_str(), size,
                                                   static_cast<std::uintmax_t>(kMaxLutFileBytes))));
      }
      in.open(path, std::ios::binary);
    }
    if (!in.is_open()) {
      return unexpected(Error(error_code::kNotFound, make_error_message("%s xmp file %s could not be opened or found",
                                                                        format.word, path.c_str())));
    }
    std::ostringstream text;
    // The whole file is copied into one string because the XMP decoder takes the packet as text.
    text << in.rdbuf();
    in.close();
    return parse_lut_packet(text.str(), path, cache_dir, format);
  } catch (const std::exception& e) {
    // Any exception, including filesystem errors from the cache read, is reported as kNotFound
    // with its message.
    return unexpected(Error(error_code::kNotFound, e.what()));
  }
}

}  // namespace tessaran::platform
