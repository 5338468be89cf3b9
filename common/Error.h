#pragma once
// The outcome of every operation that can fail without throwing: a code of the Tessaran
// error category and a message. Code 0 is success; the error converts to true on failure.
#include <expected>
#include <string>
#include <system_error>

namespace tessaran {

class ErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override;
  std::string message(int code) const override;
  bool equivalent(const std::error_code& code, int condition) const noexcept override;
};

// The one process-wide category instance.
const ErrorCategory& error_category() noexcept;

std::error_code make_error_code(int code) noexcept;

class Error {
 public:
  Error() : Error(0, std::string()) {}
  Error(int code, std::string message);
  Error(std::error_code code, std::string message);

  int value() const noexcept { return code_.value(); }
  const std::error_code& code() const noexcept { return code_; }
  explicit operator bool() const noexcept { return code_.value() != 0; }
  // The stored text when there is one, else the category's text for the code.
  std::string message() const;

 private:
  std::error_code code_;
  std::string message_;
};

inline Error ok() { return Error(); }

template <typename T>
using expected = std::expected<T, Error>;
using unexpected = std::unexpected<Error>;

// "Tessaran error: " followed by the printf-formatted text, cut to 1023 characters.
std::string make_error_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace error_code {
inline constexpr int kSuccess = 0;
inline constexpr int kUnsupported = 300;
inline constexpr int kFailed = 400;
inline constexpr int kProcessStart = 500;
inline constexpr int kNotFound = 602;
inline constexpr int kBadDeviceBuffer = 603;
inline constexpr int kReadOnly = 604;
inline constexpr int kFileAccess = 605;
}  // namespace error_code

}  // namespace tessaran
