#include "gpu/opencl/BinaryCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/Environment.h"
#include "common/Fnv1a.h"
#include "common/Log.h"

namespace tessaran::opencl {

namespace {

constexpr char kMagic[8] = {'T', 'S', 'R', 'N', 'C', 'L', 'B', '1'};
// Nothing the drivers produce comes near this; a larger file is damage, not a program.
constexpr std::uint64_t kMaxFileSize = 1ull << 30;

std::mutex g_folder_mutex;
std::string g_folder;

void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put_u64(std::vector<unsigned char>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put_string(std::vector<unsigned char>& out, const std::string& s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

class Reader {
 public:
  Reader(const std::vector<unsigned char>& data) : data_(data) {}
  bool u32(std::uint32_t& v) {
    if (data_.size() - pos_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool u64(std::uint64_t& v) {
    if (data_.size() - pos_ < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(data_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return true;
  }
  bool string(std::string& s) {
    std::uint32_t n;
    if (!u32(n) || data_.size() - pos_ < n) return false;
    s.assign(reinterpret_cast<const char*>(data_.data() + pos_), n);
    pos_ += n;
    return true;
  }
  bool bytes(void* out, std::size_t n) {
    if (data_.size() - pos_ < n) return false;
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }

 private:
  const std::vector<unsigned char>& data_;
  std::size_t pos_ = 0;
};

void remove_bad(const std::string& path, const char* reason) {
  log_error(true, "OpenCL program cache: %s: %s; the file is deleted and the program built from source",
            path.c_str(), reason);
  ::unlink(path.c_str());
}

}  // namespace

std::string binary_cache_path(const std::string& folder, std::uint64_t source_hash,
                              const std::string& device_name) {
  char name[64];
  std::snprintf(name, sizeof(name), "%016" PRIx64 "_%" PRIx64, source_hash, fnv1a_64(device_name));
  return folder + "/" + name;
}

bool prepare_cache_folder(const std::string& folder) {
  if (folder.empty()) return false;
  if (Error error = make_directories(folder)) {
    log_error(true, "OpenCL program cache: folder %s could not be made: %s", folder.c_str(),
              error.message().c_str());
    return false;
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    log_error(true, "OpenCL program cache: %s is not a folder of this user; no disk cache", folder.c_str());
    return false;
  }
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    log_error(true, "OpenCL program cache: folder %s cannot be made private; no disk cache", folder.c_str());
    return false;
  }
  return true;
}

std::optional<CachedBinary> read_binary_cache(const std::string& path, const BinaryCacheKey& key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    log_error(true, "OpenCL program cache: %s is not a file of this user; ignored", path.c_str());
    return std::nullopt;
  }
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
    ::close(fd);
    remove_bad(path, "file too large");
    return std::nullopt;
  }
  std::vector<unsigned char> data(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (done != data.size()) {
    remove_bad(path, "file could not be read");
    return std::nullopt;
  }

  Reader in(data);
  char magic[8];
  std::uint32_t version = 0, reserved = 0;
  std::uint64_t length = 0, hash = 0, source_hash = 0;
  CachedBinary result;
  std::string device, driver, options;
  if (!in.bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !in.u32(version) || version != 1 ||
      !in.u32(reserved) || !in.u64(length) || !in.u64(hash) || !in.u64(source_hash) ||
      !in.string(device) || !in.string(driver) || !in.string(options) || !in.string(result.used_options)) {
    remove_bad(path, data.empty() ? "empty file" : "damaged header");
    return std::nullopt;
  }
  if (length == 0 || length != in.remaining()) {
    remove_bad(path, "payload length does not match the file");
    return std::nullopt;
  }
  const unsigned char* payload = data.data() + in.position();
  if (fnv1a_64(payload, length) != hash) {
    remove_bad(path, "payload hash does not match");
    return std::nullopt;
  }
  if (source_hash != key.source_hash || device != key.device_name || driver != key.driver_version ||
      options != key.build_options) {
    remove_bad(path, "stale binary (source, device, driver or build options changed)");
    return std::nullopt;
  }
  result.payload.assign(payload, payload + length);
  return result;
}

bool write_binary_cache(const std::string& path, const BinaryCacheKey& key,
                        const std::string& used_options, const std::vector<unsigned char>& payload) {
  if (payload.empty()) return false;
  std::vector<unsigned char> out;
  out.reserve(payload.size() + 512);
  out.insert(out.end(), kMagic, kMagic + 8);
  put_u32(out, 1);
  put_u32(out, 0);
  put_u64(out, payload.size());
  put_u64(out, fnv1a_64(payload.data(), payload.size()));
  put_u64(out, key.source_hash);
  put_string(out, key.device_name);
  put_string(out, key.driver_version);
  put_string(out, key.build_options);
  put_string(out, used_options);
  out.insert(out.end(), payload.begin(), payload.end());

  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    log_error(true, "OpenCL program cache: %s could not be written: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == out.size() && ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    log_error(true, "OpenCL program cache: %s could not be written", path.c_str());
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

void discard_binary_cache(const std::string& path, const char* reason) { remove_bad(path, reason); }

void set_program_cache_folder(const std::string& folder) {
  const bool usable = prepare_cache_folder(folder);
  std::lock_guard lock(g_folder_mutex);
  g_folder = usable ? folder : std::string();
}

std::string program_cache_folder() {
  std::lock_guard lock(g_folder_mutex);
  return g_folder;
}

}  // namespace tessaran::opencl
