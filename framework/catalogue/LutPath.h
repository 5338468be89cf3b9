#pragma once
// Where a catalogue's local path may lead. The databases are written by another program and
// their "local_path" is joined to the per-user container, so it is checked before anything is
// opened or cached: a LUT file of a kind lies below the container's "LUTs/<kind>/" folder and
// nowhere else.
#include <string>

#include "common/Error.h"

namespace tessaran::platform {

enum class LutKind { camera, film, print };

// "camera", "film", "print".
const char* lut_kind_name(LutKind kind);

// The local path in the form the stores hand out: one leading "/", "/" separators, no empty,
// "." or ".." parts, starting with "/LUTs/<kind>/" and naming a file below it; Windows
// separators are accepted. Error 604 with the reason for an empty path, NUL bytes, "..", a
// drive ("C:") or UNC ("//server") form, or another folder.
expected<std::string> normalize_lut_path(const std::string& local_path, LutKind kind);

// The container path followed by the normalised local path, after confirming that the result,
// with every symbolic link of its existing part resolved, stays below the kind's LUT folder of
// the container. Error 604 otherwise, and for an empty container path.
expected<std::string> lut_file_path(const std::string& container, const std::string& local_path, LutKind kind);

// Whether the cache files of LUT files may be read from and written to `cache_dir`: it must be
// "<container>/LUTs/<kind>/cache", and none of "LUTs", "<kind>" and "cache" below the container
// may be a symbolic link or anything but a folder, so that the resolved folder lies below the
// container. A folder that does not exist yet is no refusal (nothing is cached there then).
// Error 604 with the reason otherwise. Links above the container (a home or data folder that is
// itself a link) are the user's own set-up and are followed.
Error check_lut_cache_folder(const std::string& cache_dir);

// True when `path`, resolved like above, lies strictly below `folder` (resolved as well).
bool is_below(const std::string& path, const std::string& folder);

}  // namespace tessaran::platform
