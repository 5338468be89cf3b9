/*
 * Builds, on the first request, a table of gate frame images for every format and image set. It
 * reads the embedded pack once, indexes its entries by name, and looks up each frame under the
 * name that gates::image_name gives it. The sets hold spans into the pack rather than copies.
 * gate_image_set owns the single table and answers out-of-range indices with a shared empty set.
 */
#include "framework/gates/GateImages.h"

#include <array>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "common/EmbeddedPack.h"
#include "common/Log.h"
#include "framework/gates/GateFormats.h"

// Start and end of the pack linked into the module; their difference is the pack's size in bytes.
extern "C" const unsigned char tessaran_gate_images[];
extern "C" const unsigned char tessaran_gate_images_end[];

namespace tessaran {

namespace {

using AllSets = std::array<std::array<GateImageSet, gates::kImageSetCount>, gates::kFormatCount>;

AllSets load_sets() {
  AllSets sets;
  const std::span<const unsigned char> blob(tessaran_gate_images,
                                            static_cast<std::size_t>(tessaran_gate_images_end - tessaran_gate_images));
  std::string error;
  const auto entries = read_pack(blob, &error);
  // An unreadable pack leaves every set empty rather than failing the caller.
  if (entries.empty()) {
    log_error(true, " **** Gate images: the embedded pack cannot be read: %s", error.c_str());
    return sets;
  }
  std::map<std::string_view, std::span<const unsigned char>> by_name;
  // emplace keeps the first entry of a repeated name, so a later duplicate in the pack is ignored.
  for (const auto& entry : entries) by_name.emplace(entry.name, entry.bytes);
  for (int f = 0; f < gates::kFormatCount; ++f) {
    for (int s = 0; s < gates::kImageSetCount; ++s) {
      GateImageSet& set = sets[static_cast<std::size_t>(f)][static_cast<std::size_t>(s)];
      for (int frame = 0; frame < gates::frame_count(s); ++frame) {
        const std::string name = gates::image_name(gates::kFormats[f], s, frame);
        const auto found = by_name.find(name);
        if (found == by_name.end()) {
          // A set keeps only whole sequences: frame numbers must stay those of the pack.
          log_error(true, " **** Gate images: %s is missing", name.c_str());
          set.clear();
          break;
        }
        set.push_back(found->second);
      }
    }
  }
  return sets;
}

}  // namespace

const GateImageSet& gate_image_set(int format, int set) {
  // Never destroyed (the catalogue keeps pointers to the sets for the life of the module).
  static const AllSets* sets = new AllSets(load_sets());
  static const GateImageSet* empty = new GateImageSet();
  if (format < 0 || format >= gates::kFormatCount || set < 0 || set >= gates::kImageSetCount) return *empty;
  return (*sets)[static_cast<std::size_t>(format)][static_cast<std::size_t>(set)];
}

}  // namespace tessaran
