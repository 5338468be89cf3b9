#include "framework/catalogue/XmpPacket.h"

#include <mutex>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/xmp_exiv2.hpp>
#pragma GCC diagnostic pop

#include "common/Base64.h"
#include "common/Log.h"

namespace tessaran::platform {

std::unique_ptr<Exiv2::Value> clone_value(const Exiv2::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return std::unique_ptr<Exiv2::Value>(value.clone().release());
#pragma GCC diagnostic pop
}

XmpAttributes::XmpAttributes(const XmpAttributes& other) {
  for (const auto& [key, value] : other.map_) map_[key] = clone_value(*value);
}

XmpAttributes& XmpAttributes::operator=(const XmpAttributes& other) {
  if (this != &other) {
    XmpAttributes copy(other);
    map_ = std::move(copy.map_);
  }
  return *this;
}

void XmpAttributes::set(const std::string& key, std::unique_ptr<Exiv2::Value> value) { map_[key] = std::move(value); }

void XmpAttributes::set_text(const std::string& key, const std::string& text) {
  map_[key] = std::make_unique<Exiv2::XmpTextValue>(text);
}

const Exiv2::Value* XmpAttributes::find(const std::string& key) const {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second.get();
}

std::optional<std::vector<XmpProperty>> decode_xmp_packet(const std::string& packet) {
  static std::mutex xmp_mutex;
  std::lock_guard lock(xmp_mutex);
  std::vector<XmpProperty> properties;
  bool decoded = false;
  try {
    Exiv2::XmpData data;
    if (Exiv2::XmpParser::decode(data, packet) == 0) {
      // Keys and values are copied out before the toolkit is released: the release also
      // forgets the namespaces that the packet registered.
      for (const Exiv2::Xmpdatum& datum : data) properties.push_back({datum.key(), clone_value(datum.value())});
      decoded = true;
    }
  } catch (const std::exception& e) {
    // Exiv2 also throws for some packets it cannot read (a "type" attribute naming no XMP
    // type, say) instead of answering with a failure; a damaged file is a failure either way.
    log_info(" **** XMP packet could not be decoded: %s", e.what());
  }
  Exiv2::XmpParser::terminate();
  if (!decoded) return std::nullopt;
  return properties;
}

namespace {

bool is_array(const Exiv2::Value& value) {
  const Exiv2::TypeId type = value.typeId();
  return type == Exiv2::xmpSeq || type == Exiv2::xmpBag || type == Exiv2::xmpAlt;
}

std::vector<std::uint8_t> decode_image(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  base64_decode_block(text, bytes);
  return bytes;
}

}  // namespace

SplitPacket split_lut_packet(std::vector<XmpProperty> properties, std::size_t max_images) {
  const std::string list = kLutPayloadList;
  SplitPacket split;
  for (XmpProperty& property : properties) {
    const std::string& key = property.key;
    if (key == list) {
      // Plain items: one array value. A bare "type=..." marker of the qualified form carries
      // nothing.
      if (is_array(*property.value)) {
        const long count = property.value->count();
        for (long i = 0; i < count && static_cast<std::size_t>(i) < max_images; ++i) {
          split.images.push_back(decode_image(property.value->toString(i)));
        }
      }
      continue;
    }
    if (key.size() > list.size() && key.compare(0, list.size(), list) == 0 && key[list.size()] == '[') {
      const std::size_t close = key.find(']', list.size());
      const std::string digits = key.substr(list.size() + 1, close == std::string::npos ? 0 : close - list.size() - 1);
      const bool numeric = !digits.empty() && digits.size() < 9 &&
                           digits.find_first_not_of("0123456789") == std::string::npos;
      const std::size_t n = numeric ? std::stoul(digits) : 0;
      if (n >= 1 && n <= max_images) {
        if (close + 1 == key.size()) split.images.push_back(decode_image(property.value->toString()));
        continue;  // the item itself or one of its qualifiers (its language)
      }
    }
    split.attributes.set(key, std::move(property.value));
  }
  return split;
}

}  // namespace tessaran::platform
