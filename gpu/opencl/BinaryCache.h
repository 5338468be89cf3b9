#pragma once
// On-disk cache of compiled program binaries, one file per (source text, device).
//
// A file is a header (payload length and hash, source hash, device name, driver version, build
// options) followed by the driver's binary. Files are written to a temporary name and renamed
// into place, so a reader never sees half a file. A file that fails any check is logged and
// deleted and the program is built from source: some drivers (PoCL among them) abort the whole
// process on a truncated binary, so nothing unchecked ever reaches clCreateProgramWithBinary.
#include <CL/cl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaran::opencl {

struct BinaryCacheKey {
  std::uint64_t source_hash = 0;
  std::string device_name;
  std::string driver_version;
  std::string build_options;  // the options the program is asked to be built with
};

struct CachedBinary {
  std::vector<unsigned char> payload;
  std::string used_options;  // the options the binary was actually built with
};

// Folder + "/" + 16 hex digits of the source hash + "_" + hex of the device-name hash.
std::string binary_cache_path(const std::string& folder, std::uint64_t source_hash,
                              const std::string& device_name);

// Creates the folder (mode 0700) and checks that it is a real folder owned by this user.
bool prepare_cache_folder(const std::string& folder);

// The checked payload, or nothing (missing, foreign, damaged or stale; the last two deleted).
std::optional<CachedBinary> read_binary_cache(const std::string& path, const BinaryCacheKey& key);

// Writes atomically; false (logged) when the file could not be written.
bool write_binary_cache(const std::string& path, const BinaryCacheKey& key,
                        const std::string& used_options, const std::vector<unsigned char>& payload);

// The driver's binary of a program built for one device; throws std::runtime_error.
std::vector<unsigned char> program_binary(cl_program program);

// Asks for the program's binary and writes it in the background: making a binary can take
// longer than building the program (PoCL compiles every kernel of it then), and drivers
// serialise their compilers, so a frame would wait for it. The writer starts on a job once the
// device is idle (no dispatch running, none enqueued and no build for kBinaryWriteQuietMs: the
// frame is done), or kBinaryWriteMaxDelayMs after it was asked, whichever comes first. The
// program is retained until its file is written; a path already waiting is not asked again.
// Pending writes are finished at once when waited for (before the folder changes, and by the
// plug-in's unload action); at process exit without an unload they are dropped, since the
// compiler may already be torn down.
inline constexpr int kBinaryWriteQuietMs = 2000;
inline constexpr int kBinaryWriteMaxDelayMs = 30000;
void write_binary_cache_later(cl_program program, const std::string& path, const BinaryCacheKey& key,
                              const std::string& used_options);

// Device activity, for the writer above: a build or an enqueue marks the device busy; a
// dispatch counts as running from begin_device_work until end_device_work (its completion).
void mark_device_busy();
void begin_device_work();
void end_device_work();

// Waits until every binary asked for so far is written (or has failed, logged).
void wait_for_binary_cache_writes();

// Removes a cache file the driver refused.
void discard_binary_cache(const std::string& path, const char* reason);

// The build options a device was last built with successfully, remembered beside the programs
// in folder + "/options_" + hex of the device-name hash, so a set the device refused is not
// tried again by the next process. key.source_hash is not used. read_device_options gives
// nothing for a missing, foreign, damaged or stale file (the last two deleted).
std::string device_options_path(const std::string& folder, const std::string& device_name);
std::optional<std::string> read_device_options(const std::string& folder, const BinaryCacheKey& key);
bool write_device_options(const std::string& folder, const BinaryCacheKey& key, const std::string& used_options);

// The folder of the program cache; empty means no disk cache. Set by the plug-in's load
// action to the per-user storage folder + "/opencl_cache" (created 0700 here). Setting it
// first waits for the writes still pending.
void set_program_cache_folder(const std::string& folder);
std::string program_cache_folder();

}  // namespace tessaran::opencl
