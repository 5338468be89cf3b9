#include "common/Error.h"

#include <cstdarg>
#include <cstdio>

namespace tessaran {

const char* ErrorCategory::name() const noexcept { return "Tessaran"; }

std::string ErrorCategory::message(int code) const {
  switch (code) {
    case 0:
      return "OK";
    case 300:
      return "Not supported format";
    default:
      return "Unknown error";
  }
}

bool ErrorCategory::equivalent(const std::error_code& code, int condition) const noexcept {
  // Only the number counts: codes of other categories compare by value too.
  return code.value() == condition;
}

const ErrorCategory& error_category() noexcept {
  // Never destroyed: error codes held by other process-wide objects may be read while
  // static destructors run at exit.
  static const ErrorCategory* const instance = new ErrorCategory();
  return *instance;
}

std::error_code make_error_code(int code) noexcept { return {code, error_category()}; }

Error::Error(int code, std::string message) : code_(make_error_code(code)), message_(std::move(message)) {}

Error::Error(std::error_code code, std::string message) : code_(code), message_(std::move(message)) {}

std::string Error::message() const { return message_.empty() ? code_.category().message(code_.value()) : message_; }

std::string make_error_message(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // An encoding error leaves the buffer undefined: report an empty text rather than garbage.
  if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = '\0';
  va_end(args);
  return std::string("Tessaran error: ") + buffer;
}

}  // namespace tessaran
