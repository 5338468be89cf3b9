/*
 * Keeps compiled OpenCL program binaries on disk, one checked file per source hash and device, and
 * writes them from a single background thread. A file is built by write_binary_cache as a fixed
 * little-endian header followed by the payload, and read_binary_cache parses it back in the same
 * field order. Any file that fails a size, header, hash or key check is deleted through
 * remove_bad. write_binary_cache_later queues jobs for BinaryWriter, which waits for a quiet
 * device using the counters set by begin_device_work, end_device_work and mark_device_busy.
 * wait_for_binary_cache_writes, and set_program_cache_folder through it, make the writer drain its
 * queue at once.
 */
#include "gpu/opencl/BinaryCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/Environment.h"
#include "common/Fnv1a.h"
#include "common/Log.h"

namespace tessaran::opencl {

namespace {

// Eight-byte tag that opens every file; a file that starts with anything else is treated as a
// damaged header.
constexpr char kMagic[8] = {'T', 'S', 'R', 'N', 'C', 'L', 'B', '1'};
// Nothing the drivers produce comes near this; a larger file is damage, not a program.
constexpr std::uint64_t kMaxFileSize = 1ull << 30;

// Guards g_folder, which is read and written from any thread; an empty g_folder means no disk
// cache.
std::mutex g_folder_mutex;
std::string g_folder;

// Lowest byte first, so 0x01020304 is stored as 04 03 02 01; Reader::u32 and Reader::u64 undo
// this.
void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put_u64(std::vector<unsigned char>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
// A u32 byte count followed by the raw characters with no terminator, so an empty string is four
// zero bytes.
void put_string(std::vector<unsigned char>& out, const std::string& s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// Sequential cursor over a byte vector that it only references, so the vector must outlive the
// Reader. Each read checks the bytes left before touching them; on failure it returns false and
// pos_ does not move.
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
    // The length prefix is compared with the bytes left after it, so a damaged count past the end
    // fails instead of reading beyond the buffer.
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

// Logs and unlinks; a failed unlink is ignored, and the file is simply checked again on the next
// read.
void remove_bad(const std::string& path, const char* reason) {
  log_error(true, "OpenCL program cache: %s: %s; the file is deleted and the program built from source",
            path.c_str(), reason);
  ::unlink(path.c_str());
}

}  // namespace

std::string binary_cache_path(const std::string& folder, std::uint64_t source_hash,
                              const std::string& device_name) {
  char name[64];
  // Example: a source hash of 0x1f gives "000000000000001f_" followed by the device-name hash in
  // unpadded hex; at most 34 characters, well inside the buffer.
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
  // lstat describes a symbolic link itself rather than its target, so a link to a folder fails
  // S_ISDIR and the cache is disabled.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    log_error(true, "OpenCL program cache: %s is not a folder of this user; no disk cache", folder.c_str());
    return false;
  }
  // chmod is only attempted when the permission bits differ; for example 0755 is narrowed to 0700,
  // and a failed chmod disables the cache.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    log_error(true, "OpenCL program cache: folder %s cannot be made private; no disk cache", folder.c_str());
    return false;
  }
  return true;
}

std::optional<CachedBinary> read_binary_cache(const std::string& path, const BinaryCacheKey& key) {
  // O_NOFOLLOW makes open fail on a symbolic link, which is then handled like a missing file: no
  // log and no deletion.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // A file of another owner or type is only ignored, never deleted.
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
  // Reads are retried on EINTR. An early end of file or an error stops the loop, and the short
  // count is then reported as an unreadable file.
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
  // Fields are read in the order write_binary_cache puts them. Only version 1 is accepted, and
  // reserved is read but not checked.
  if (!in.bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !in.u32(version) || version != 1 ||
      !in.u32(reserved) || !in.u64(length) || !in.u64(hash) || !in.u64(source_hash) ||
      !in.string(device) || !in.string(driver) || !in.string(options) || !in.string(result.used_options)) {
    remove_bad(path, data.empty() ? "empty file" : "damaged header");
    return std::nullopt;
  }
  // The payload must fill the rest of the file exactly, so both truncation and trailing bytes
  // fail; a zero length matches the writer's refusal of empty payloads.
  if (length == 0 || length != in.remaining()) {
    remove_bad(path, "payload length does not match the file");
    return std::nullopt;
  }
  const unsigned char* payload = data.data() + in.position();
  // Integrity is checked before the key, so a damaged file is reported as damage rather than as
  // stale.
  if (fnv1a_64(payload, length) != hash) {
    remove_bad(path, "payload hash does not match");
    return std::nullopt;
  }
  // The stored options are compared with the options asked for, not with used_options. Deleting a
  // stale file lets the next write replace it.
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
  // An empty payload returns false without a log; program_binary may produce one when the driver
  // reports a size of zero.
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

  // mkstemp replaces the six X characters in temp's own buffer. The temporary sits beside the
  // target, so rename replaces the target in one step within the same folder.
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
  // rename is only tried when every byte was written and the mode was set; on any failure the
  // temporary is removed.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    log_error(true, "OpenCL program cache: %s could not be written", path.c_str());
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::string device_options_path(const std::string& folder, const std::string& device_name) {
  char name[64];
  std::snprintf(name, sizeof(name), "options_%" PRIx64, fnv1a_64(device_name));
  return folder + "/" + name;
}

// The options file is a cache file of its own kind: the same checked header, source hash 0 and
// the working options as the payload.
std::optional<std::string> read_device_options(const std::string& folder, const BinaryCacheKey& key) {
  // With source hash 0, read_binary_cache effectively compares device, driver and build options
  // only, matching the 0 stored by write_device_options.
  BinaryCacheKey device_key = key;
  device_key.source_hash = 0;
  auto file = read_binary_cache(device_options_path(folder, key.device_name), device_key);
  if (!file) return std::nullopt;
  const std::string payload(file->payload.begin(), file->payload.end());
  // write_device_options stores the same string as both used_options and payload, so a difference
  // means the record is inconsistent.
  if (payload != file->used_options) {
    remove_bad(device_options_path(folder, key.device_name), "options record does not match itself");
    return std::nullopt;
  }
  return payload;
}

bool write_device_options(const std::string& folder, const BinaryCacheKey& key, const std::string& used_options) {
  BinaryCacheKey device_key = key;
  device_key.source_hash = 0;
  return write_binary_cache(device_options_path(folder, key.device_name), device_key, used_options,
                            std::vector<unsigned char>(used_options.begin(), used_options.end()));
}

void discard_binary_cache(const std::string& path, const char* reason) { remove_bad(path, reason); }

// Three queries: the device count, each binary's size, then the binaries copied into buffers the
// caller allocates. Only the first device's binary is returned.
std::vector<unsigned char> program_binary(cl_program program) {
  cl_uint devices = 0;
  if (clGetProgramInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof(devices), &devices, nullptr) != CL_SUCCESS ||
      devices == 0) {
    throw std::runtime_error("Unable to get CL_PROGRAM_NUM_DEVICES");
  }
  std::vector<std::size_t> sizes(devices);
  if (clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof(std::size_t) * devices, sizes.data(),
                       nullptr) != CL_SUCCESS) {
    throw std::runtime_error("Unable to get CL_PROGRAM_BINARY_SIZES");
  }
  std::vector<std::vector<unsigned char>> binaries(devices);
  std::vector<unsigned char*> pointers(devices);
  for (cl_uint i = 0; i < devices; ++i) {
    binaries[i].resize(sizes[i]);
    pointers[i] = binaries[i].data();
  }
  if (clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof(unsigned char*) * devices, pointers.data(),
                       nullptr) != CL_SUCCESS) {
    throw std::runtime_error("Unable to get CL_PROGRAM_BINARIES");
  }
  return std::move(binaries[0]);
}

namespace {

using Clock = std::chrono::steady_clock;

// Last busy moment as steady_clock ticks in an integer atomic; 0 stands for the clock's epoch.
std::atomic<Clock::rep> g_last_busy{0};
// Dispatches between begin_device_work and end_device_work.
std::atomic<int> g_running{0};

// program carries a reference taken by write_binary_cache_later; whichever path drops or writes
// the job releases it. asked starts the maximum-delay clock.
struct WriteJob {
  cl_program program;  // retained until written
  std::string path;
  BinaryCacheKey key;
  std::string used_options;
  Clock::time_point asked;
};

// One thread writes the binaries, in the order asked. It is started by the first write and
// stopped when the module goes (atexit in a loaded module runs at its unload, or at exit).
class BinaryWriter {
 public:
  // A path already queued or being written is refused and its extra reference released. The thread
  // starts lazily, and stop leaves thread_ empty, so a push after stop starts a new thread.
  void push(WriteJob job) {
    std::unique_lock lock(mutex_);
    if (!pending_paths_.insert(job.path).second) {
      clReleaseProgram(job.program);
      return;
    }
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) {
      stopping_ = false;
      thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

  // hurry_ is a count, not a flag, so several waiters can overlap; while it is above zero run
  // skips the quiet-device wait. The wait ends once the queue is empty and no job is in progress.
  void wait() {
    std::unique_lock lock(mutex_);
    ++hurry_;
    wake_.notify_one();
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    --hurry_;
  }

  // At exit: the jobs not started are dropped (their programs released), the one running is
  // finished.
  void stop() {
    std::thread thread;
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
      for (WriteJob& job : jobs_) {
        clReleaseProgram(job.program);
        pending_paths_.erase(job.path);
      }
      jobs_.clear();
      wake_.notify_all();
      idle_.notify_all();
      // The thread is joined outside the lock, because run must take the mutex to finish its
      // current job and return.
      thread = std::move(thread_);
    }
    if (thread.joinable()) thread.join();
  }

  static void stop_at_exit() { writer().stop(); }

  static BinaryWriter& writer() {
    static BinaryWriter* instance = new BinaryWriter();  // never destroyed: late unloads
    return *instance;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      if (jobs_.empty()) return;  // stopping with nothing left
      if (!hurry_) {
        // Wait for a quiet device (or the longest delay) unless someone waits for the writes.
        const auto ready = [this] {
          // Example with the header constants: if no dispatch is running and the last busy mark is
          // 2000 ms old, the job is written now. On a device that stays busy, it is written 30000
          // ms after it was asked.
          if (hurry_ || stopping_ || jobs_.empty()) return true;
          const auto now = Clock::now();
          const Clock::time_point busy{Clock::duration(g_last_busy.load(std::memory_order_relaxed))};
          return (g_running.load() <= 0 && now - busy >= std::chrono::milliseconds(kBinaryWriteQuietMs)) ||
                 now - jobs_.front().asked >= std::chrono::milliseconds(kBinaryWriteMaxDelayMs);
        };
        while (!ready()) wake_.wait_for(lock, std::chrono::milliseconds(100));
        if (jobs_.empty()) continue;  // dropped by stop
      }
      // The job leaves the queue before unlocking, so stop cannot release its program. busy_ keeps
      // wait blocked, and pending_paths_ keeps the path, until the write ends.
      WriteJob job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      // Exit handlers run newest first: registered now, the stop comes before the destructors
      // the compiler registered so far, so a process ending mid-write waits for the write
      // instead of tearing the compiler down under it.
      std::atexit(stop_at_exit);
      write(job);
      lock.lock();
      pending_paths_.erase(job.path);
      busy_ = false;
      if (jobs_.empty()) idle_.notify_all();
    }
  }

  static void write(const WriteJob& job) {
    // Another context may have written it meanwhile.
    if (read_binary_cache(job.path, job.key)) {
      clReleaseProgram(job.program);
      return;
    }
    std::vector<unsigned char> binary;
    try {
      binary = program_binary(job.program);
    } catch (const std::exception& e) {
      log_error(true, "OpenCL program cache: %s", e.what());
    }
    // The reference is released on every path; if the binary could not be fetched, it is empty and
    // write_binary_cache refuses it.
    clReleaseProgram(job.program);
    if (write_binary_cache(job.path, job.key, job.used_options, binary)) {
      log_info("OpenCL program binary written: %s", job.path.c_str());
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<WriteJob> jobs_;
  std::set<std::string> pending_paths_;
  std::thread thread_;
  bool busy_ = false;
  bool stopping_ = false;
  int hurry_ = 0;  // waiters and stop: write at once
};

}  // namespace

void write_binary_cache_later(cl_program program, const std::string& path, const BinaryCacheKey& key,
                              const std::string& used_options) {
  // If retaining fails, nothing is queued, so no reference is left to release.
  if (clRetainProgram(program) != CL_SUCCESS) return;
  BinaryWriter::writer().push(WriteJob{program, path, key, used_options, Clock::now()});
}

void mark_device_busy() { g_last_busy.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }

// The count rises before the mark, so a dispatch counts as running from its first busy moment.
void begin_device_work() {
  g_running.fetch_add(1);
  mark_device_busy();
}

void end_device_work() {
  // The mark comes before the decrement, so when g_running drops to zero the quiet window already
  // counts from the end of the dispatch.
  mark_device_busy();
  g_running.fetch_sub(1);
}

void wait_for_binary_cache_writes() { BinaryWriter::writer().wait(); }

void set_program_cache_folder(const std::string& folder) {
  // Draining first lets jobs queued with paths in the old folder finish before the switch. The
  // folder is prepared outside the lock, and an unusable folder stores an empty string, which
  // disables the cache.
  wait_for_binary_cache_writes();
  const bool usable = prepare_cache_folder(folder);
  std::lock_guard lock(g_folder_mutex);
  g_folder = usable ? folder : std::string();
}

std::string program_cache_folder() {
  std::lock_guard lock(g_folder_mutex);
  return g_folder;
}

}  // namespace tessaran::opencl
