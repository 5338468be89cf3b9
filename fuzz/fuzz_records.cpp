// Catalogue records: the MessagePack "data" column of the profile databases, decoded and read
// as each kind of record. A damaged row raises a standard exception (the stores log it and skip
// the row); anything else is a finding. A record that reads is written and read back the same.
#include <nlohmann/json.hpp>

#include "fuzz/FuzzSupport.h"
#include "framework/catalogue/ProfileRecords.h"

namespace {

template <class Record, class From, class To>
void read_as(const nlohmann::json& value, From from, To to) {
  try {
    const Record record = from(value);
    const nlohmann::json written = to(record);
    // Compared as text: a NaN field equals itself there.
    const nlohmann::json again =
        to(from(tessaran::platform::decode_profile_data(tessaran::platform::encode_profile_data(written))));
    FUZZ_CHECK(again.dump() == written.dump());
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessaran::platform;
  nlohmann::json value;
  try {
    value = decode_profile_data(std::vector<std::uint8_t>(data, data + size));
  } catch (const std::exception&) {
    return 0;
  }
  read_as<ProfileRecord>(value, profile_item_from_json, profile_item_to_json);
  read_as<CameraProfileRecord>(value, camera_profile_item_from_json, camera_profile_item_to_json);
  read_as<CameraVendorRecord>(value, camera_vendor_from_json, camera_vendor_to_json);
  read_as<CameraModelRecord>(value, camera_model_from_json, camera_model_to_json);
  return 0;
}
