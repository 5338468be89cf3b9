// Preset lists of the bundle (one JSON file per section and category): the first byte picks
// the section. A list that fails part way keeps only complete items, and its index always
// points into the list.
#include <sstream>

#include "framework/states/ProfileList.h"
#include "fuzz/FuzzSupport.h"

namespace {

template <class List>
void read_list(std::string_view text) {
  List list;
  std::istringstream in{std::string(text)};
  const tessaran::Error error = tessaran::states::read_profile_list(list, in, "fuzz.json");
  FUZZ_CHECK(!error || error.value() == tessaran::error_code::kFailed);
  FUZZ_CHECK(list.index.size() <= list.profiles.size());
  for (const auto& [hash, position] : list.index) FUZZ_CHECK(position < list.profiles.size());
  for (const auto& item : list.profiles) FUZZ_CHECK(list.find(item.id) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran::states;
  if (size < 1) return 0;
  const std::string_view text = tessaran::fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0: read_list<GrainProfileList>(text); break;
    case 1: read_list<HalationProfileList>(text); break;
    case 2: read_list<BloomProfileList>(text); break;
    case 3: read_list<FilmBreathProfileList>(text); break;
    case 4: read_list<GateWeaveProfileList>(text); break;
    default: read_list<FilmDamageProfileList>(text); break;
  }
  return 0;
}
