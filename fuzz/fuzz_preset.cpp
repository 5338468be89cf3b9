// Preset files (".tspreset", written by users and shared): a document either reads into a
// State or fails with code 400; a State that reads is written and read back to the same text.
#include <sstream>

#include "framework/states/StateJson.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran;
  std::istringstream in(std::string(fuzz::as_text(data, size)));
  const expected<State> state = read_state_json(in);
  if (!state) {
    FUZZ_CHECK(state.error().value() == error_code::kFailed);
    return 0;
  }
  const expected<std::string> text = state_json_text(*state);
  FUZZ_CHECK(text.has_value());
  std::istringstream again(*text);
  const expected<State> reread = read_state_json(again);
  FUZZ_CHECK(reread.has_value());
  const expected<std::string> text_again = state_json_text(*reread);
  FUZZ_CHECK(text_again.has_value() && *text_again == *text);
  return 0;
}
