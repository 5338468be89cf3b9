/*
 * Converts between UTF-8 and wide text, reads environment variables, checks, creates and opens
 * files, and finds the temporary and per-user folders. to_wide decodes with decode_utf8, which
 * rejects truncated, overlong and surrogate sequences and values beyond U+10FFFF. Where wchar_t
 * has 16 bits it writes surrogate pairs; to_utf8 does the reverse. Both conversions return an
 * empty string at the first invalid character instead of a partial text. open_private_append
 * checks the descriptor it opened with fstat, so the checks apply to the very file that will be
 * written.
 */
#include "common/Environment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tessaran {

namespace {

// Decodes one UTF-8 sequence; returns false on a malformed one.
bool decode_utf8(const std::string& text, std::size_t& i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The lead byte fixes how many continuation bytes follow and keeps its own payload bits. A stray
  // continuation byte (10xxxxxx), or a byte of 0xF8 and above, is malformed.
  unsigned char c = byte(i);
  int extra;
  char32_t cp;
  if (c < 0x80) {
    out = c;
    ++i;
    return true;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07;
  } else {
    return false;
  }
  // Every continuation byte must lie before the end of the text.
  if (i + static_cast<std::size_t>(extra) >= text.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    unsigned char t = byte(i + k);
    if ((t & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (t & 0x3F);
  }
  // Rejects overlong forms: C0 80 decodes to 0, which is below the 0x80 minimum for two bytes.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  out = cp;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

}  // namespace

std::wstring to_wide(const std::string& text) {
  // Stops at the first null character, like the C string form.
  std::wstring out;
  std::size_t i = 0;
  const std::size_t end = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  const std::string head = text.substr(0, end);
  while (i < head.size()) {
    char32_t cp;
    // A malformed sequence throws away everything converted so far.
    if (!decode_utf8(head, i, cp)) return {};
    if constexpr (sizeof(wchar_t) == 2) {
      // U+1F600 becomes 0xF600 after the subtraction, then 0xD83D (0xD800 + 0x3D) and 0xDE00
      // (0xDC00 + 0x200).
      if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(cp));
  }
  return out;
}

std::wstring to_wide(const char* text) { return text ? to_wide(std::string(text)) : std::wstring(); }

std::string to_utf8(const std::wstring& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    if constexpr (sizeof(wchar_t) == 2) {
      // A high surrogate is joined only with a low one that follows it. A lone one stays a
      // surrogate and is refused below.
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
        char32_t low = static_cast<char32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    // The number of bytes follows the range: U+00E9 gives C3 A9.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

Error check_file_access(const std::string& path, int mode) {
  if (::access(path.c_str(), mode) == 0) return Error();
  return Error(error_code::kFileAccess,
               make_error_message("File %s could not be found or has no certain permissions", path.c_str()));
}

Error make_directories(const std::string& path) {
  std::error_code ec;
  // An empty path is reported as a missing file before the file system is asked.
  if (path.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return Error(error_code::kFailed, ec.message());
  }
  std::filesystem::create_directories(path, ec);
  // create_directories reports false for a folder that already exists, so success is judged by
  // is_directory. An existing folder passes, and a plain file at the path gives not_a_directory.
  if (!ec && std::filesystem::is_directory(path, ec)) return Error();
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return Error(error_code::kFailed, ec.message());
}

std::FILE* open_file(const std::string& path, const std::string& mode) {
  // "e" (close-on-exec): companion programs started by the launcher must not inherit the
  // plug-in's open files.
  return std::fopen(path.c_str(), (mode + "e").c_str());
}

std::FILE* open_private_append(const std::string& path, std::string* reason) {
  // Closes the descriptor whenever one was opened, so no refusal leaves anything open.
  const auto refuse = [&](int fd, const std::string& why) -> std::FILE* {
    if (fd >= 0) ::close(fd);
    if (reason) *reason = why;
    return nullptr;
  };
  // O_NONBLOCK: a FIFO planted at the path would otherwise block the opening thread (a render)
  // until somebody reads it.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  // With O_NOFOLLOW, a symbolic link at the path makes open fail here, with the system's text.
  if (fd < 0) return refuse(fd, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) return refuse(fd, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse(fd, "not a plain file");
  // Checked against the effective user, which owns the files this process creates.
  if (info.st_uid != ::geteuid()) return refuse(fd, "owned by another user");
  if (info.st_nlink != 1) return refuse(fd, "the file has another name (a hard link)");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns the descriptor, and fclose closes it.
  std::FILE* stream = ::fdopen(fd, "ab");
  if (!stream) return refuse(fd, std::strerror(errno));
  return stream;
}

std::string temp_directory() {
  std::string dir = get_env("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir.empty() ? std::string("/tmp") : dir;
}

std::string user_local_directory() {
  std::string root = get_env("TESSARAN_USER_LOCAL");
  // Each variable is used only when it is not empty; an empty one falls through to the next.
  if (!root.empty()) return root;
  root = get_env("XDG_DATA_HOME");
  if (!root.empty()) return root;
  std::string home = get_env("HOME");
  if (!home.empty()) return home + "/.local/share";
  return {};
}

}  // namespace tessaran
