#pragma once
// File, environment and text helpers at the border to the operating system. Inside the
// plug-in every text, paths included, is UTF-8; the UTF-16 conversions serve data formats
// that carry wide text.
#include <cstdio>
#include <string>

#include "common/Error.h"

namespace tessaran {

std::wstring to_wide(const std::string& text);
std::wstring to_wide(const char* text);
std::string to_utf8(const std::wstring& text);

// The variable's value; empty when it is not set.
std::string get_env(const std::string& name);

// Code 0 when the path exists with the access mode (0 exists, 4 read, 6 read and write),
// else 605 "File %s could not be found or has no certain permissions".
Error check_file_access(const std::string& path, int mode);

// Creates the folder and its parents; code 400 with the system's text on failure.
Error make_directories(const std::string& path);

// fopen on a UTF-8 path; null on failure.
std::FILE* open_file(const std::string& path, const std::string& mode);

// A log file opened for appending where others may have put something first (the temporary
// folder is shared): a symbolic link at the path is not followed, a new file is readable by
// the user only (0600), and an existing file is used only when it is a plain file of this user
// with no second name (a planted hard link would lead to somebody else's file). Close-on-exec.
// Null when the file cannot be opened or is refused; `reason` then says why.
std::FILE* open_private_append(const std::string& path, std::string* reason = nullptr);

// TMPDIR when set and not empty, else "/tmp".
std::string temp_directory();

// Root of the per-user storage: TESSARAN_USER_LOCAL when set, else $XDG_DATA_HOME, else
// $HOME/.local/share; empty when none of them gives a folder.
std::string user_local_directory();

}  // namespace tessaran
