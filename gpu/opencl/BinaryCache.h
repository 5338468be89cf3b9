#pragma once
// On-disk cache of compiled program binaries, one file per (source text, device).
//
// A file is a header (payload length and hash, source hash, device name, driver version, build
// options) followed by the driver's binary. Files are written to a temporary name and renamed
// into place, so a reader never sees half a file. A file that fails any check is logged and
// deleted and the program is built from source: some drivers (PoCL among them) abort the whole
// process on a truncated binary, so nothing unchecked ever reaches clCreateProgramWithBinary.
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

// Removes a cache file the driver refused.
void discard_binary_cache(const std::string& path, const char* reason);

// The folder of the program cache; empty means no disk cache. Set by the plug-in's load
// action to the per-user storage folder + "/opencl_cache" (created 0700 here).
void set_program_cache_folder(const std::string& folder);
std::string program_cache_folder();

}  // namespace tessaran::opencl
