#pragma once
// XMP packets of profile LUT files: decoding through Exiv2, the attribute map the readers
// return, and the split of a packet's properties into attributes and encoded LUT images.
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // Exiv2 0.27 hands out std::auto_ptr
#include <exiv2/value.hpp>
#pragma GCC diagnostic pop

namespace tessaran::platform {

// File streams on UTF-8 paths. Linux takes UTF-8 paths as they are and never locks a file
// against other readers or writers, so the standard streams serve directly.
namespace utf8 {
using ifstream = std::ifstream;
using ofstream = std::ofstream;
}  // namespace utf8

// Full XMP key -> owned value, in byte-wise key order. Copies clone every value.
class XmpAttributes {
 public:
  using Map = std::map<std::string, std::unique_ptr<Exiv2::Value>>;

  XmpAttributes() = default;
  XmpAttributes(const XmpAttributes& other);
  XmpAttributes& operator=(const XmpAttributes& other);
  XmpAttributes(XmpAttributes&&) noexcept = default;
  XmpAttributes& operator=(XmpAttributes&&) noexcept = default;

  // A later value under the same key replaces the earlier one.
  void set(const std::string& key, std::unique_ptr<Exiv2::Value> value);
  // Stores the text as plain XMP text.
  void set_text(const std::string& key, const std::string& text);
  const Exiv2::Value* find(const std::string& key) const;

  Map::const_iterator begin() const { return map_.begin(); }
  Map::const_iterator end() const { return map_.end(); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

 private:
  Map map_;
};

std::unique_ptr<Exiv2::Value> clone_value(const Exiv2::Value& value);

struct XmpProperty {
  std::string key;
  std::unique_ptr<Exiv2::Value> value;
};

// The packet's properties in their order, or nothing when Exiv2 cannot decode it (or throws for
// it: the reason is logged). Decoding and the release of the XMP toolkit that follows it run
// under one process-wide lock: the toolkit and Exiv2's namespace registry are process-wide, and
// the camera and film readers decode on different threads.
std::optional<std::vector<XmpProperty>> decode_xmp_packet(const std::string& packet);

// Key of the list that carries a LUT file's encoded images (base64 text). Exiv2 names it in
// two ways: items with language qualifiers come as "<list>[n]" (and "<list>[n]/?xml:lang"),
// plain items as one array value under "<list>" itself.
inline constexpr const char* kLutPayloadList = "Xmp.Tessaran.mlutClutList.undo[1]/rdf:clutList";

struct SplitPacket {
  XmpAttributes attributes;
  std::vector<std::vector<std::uint8_t>> images;  // in the order of their properties
};

// Items 1..max_images of the payload list become images; the list's own key and the items'
// qualifiers belong to them. Every other property, items past max_images included, is an
// attribute.
SplitPacket split_lut_packet(std::vector<XmpProperty> properties, std::size_t max_images);

}  // namespace tessaran::platform
