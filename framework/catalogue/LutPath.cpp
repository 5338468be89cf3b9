#include "framework/catalogue/LutPath.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace tessaran::platform {

namespace fs = std::filesystem;

namespace {

Error rejected(const std::string& local_path, const char* reason) {
  // The path may hold control bytes; only its printable part goes into the message.
  std::string shown;
  for (char c : local_path) shown += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
  return Error(error_code::kReadOnly, make_error_message("LUT path \"%s\" rejected: %s", shown.c_str(), reason));
}

Error cache_refused(const std::string& cache_dir, const std::string& reason) {
  return Error(error_code::kReadOnly,
               make_error_message("LUT cache folder %s refused: %s", cache_dir.c_str(), reason.c_str()));
}

bool is_drive(const std::string& part) {
  return part.size() >= 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

}  // namespace

const char* lut_kind_name(LutKind kind) {
  switch (kind) {
    case LutKind::camera: return "camera";
    case LutKind::film: return "film";
    default: return "print";
  }
}

expected<std::string> normalize_lut_path(const std::string& local_path, LutKind kind) {
  if (local_path.empty()) return unexpected(rejected(local_path, "empty"));
  if (local_path.find('\0') != std::string::npos) return unexpected(rejected(local_path, "NUL byte"));
  std::string path = local_path;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // One leading separator is the catalogue's own form ("\LUTs\film\x.xmp"); two begin a UNC
  // name, and a drive letter makes the path absolute on Windows.
  if (path.rfind("//", 0) == 0) return unexpected(rejected(local_path, "UNC form"));
  if (is_drive(path)) return unexpected(rejected(local_path, "drive form"));
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") return unexpected(rejected(local_path, "parent folder"));
    if (is_drive(part)) return unexpected(rejected(local_path, "drive form"));
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  if (parts.size() < 3 || parts[0] != "LUTs" || parts[1] != lut_kind_name(kind)) {
    return unexpected(rejected(local_path, (std::string("not below LUTs/") + lut_kind_name(kind)).c_str()));
  }
  std::string normalized;
  for (const std::string& part : parts) normalized += "/" + part;
  return normalized;
}

namespace {

// The path with every symbolic link of its existing part resolved. Unlike weakly_canonical, a
// link whose target is missing counts as existing and fails: its target could appear later.
// A ".." is refused rather than folded away: after a link it would climb from the link's target,
// not from the folder the text names.
std::optional<fs::path> resolve(const std::string& path) {
  std::error_code ec;
  fs::path existing = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  for (const fs::path& part : existing) {
    if (part == "..") return std::nullopt;
  }
  existing = existing.lexically_normal();
  fs::path rest;
  while (existing.has_relative_path() && !fs::exists(fs::symlink_status(existing, ec))) {
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
  const fs::path base = fs::canonical(existing, ec);
  if (ec) return std::nullopt;
  return (rest.empty() ? base : base / rest).lexically_normal();
}

}  // namespace

bool is_below(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  const std::optional<fs::path> p = resolve(path);
  const std::optional<fs::path> f = resolve(folder);
  if (!p || !f) return false;
  std::string base = f->string();
  if (base.empty() || base.back() != '/') base += '/';
  const std::string target = p->string();
  return target.size() > base.size() && target.compare(0, base.size(), base) == 0;
}

expected<std::string> lut_file_path(const std::string& container, const std::string& local_path, LutKind kind) {
  if (container.empty()) return unexpected(rejected(local_path, "no storage container"));
  expected<std::string> normalized = normalize_lut_path(local_path, kind);
  if (!normalized) return normalized;
  std::string root = container;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::string full = root + *normalized;
  // A symbolic link inside the LUT folder may still lead elsewhere.
  if (!is_below(full, root + "/LUTs/" + lut_kind_name(kind))) {
    return unexpected(rejected(local_path, "leads outside the storage container"));
  }
  return full;
}

Error check_lut_cache_folder(const std::string& cache_dir) {
  std::string folder = cache_dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string container, kind;
  for (LutKind k : {LutKind::camera, LutKind::film, LutKind::print}) {
    const std::string tail = std::string("/LUTs/") + lut_kind_name(k) + "/cache";
    if (folder.size() > tail.size() && folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0) {
      container = folder.substr(0, folder.size() - tail.size());
      kind = lut_kind_name(k);
    }
  }
  if (container.empty()) return cache_refused(cache_dir, "not the cache folder of a LUT folder");
  for (const fs::path& part : fs::path(folder)) {
    if (part == "..") return cache_refused(cache_dir, "parent folder in the path");
  }
  // The cache files are named by the hash of each LUT path and written without further checks:
  // a link on the way would put them wherever it leads.
  bool exists = true;
  for (const std::string& step : {container + "/LUTs", container + "/LUTs/" + kind, folder}) {
    struct stat info {};
    if (::lstat(step.c_str(), &info) != 0) {
      exists = false;
      break;
    }
    if (S_ISLNK(info.st_mode)) return cache_refused(cache_dir, step + " is a symbolic link");
    if (!S_ISDIR(info.st_mode)) return cache_refused(cache_dir, step + " is not a folder");
  }
  if (exists && !is_below(folder, container)) return cache_refused(cache_dir, "leads outside the storage container");
  return Error();
}

}  // namespace tessaran::platform
