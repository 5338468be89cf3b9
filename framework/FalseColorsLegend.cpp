/*
 * Builds lookup tables for the two false-colour legend families from an image pack linked into the
 * module, and the two process-wide caches that load from them. make_table finds the family's pack
 * entry and gives all three size slots the same bytes. Each table is built once, on its first
 * call. Each cache's get passes its table to image_cache::load_entry along with the caller's
 * queue, size index and stream space.
 */
#include "framework/FalseColorsLegend.h"

#include <array>
#include <string>

#include "common/EmbeddedPack.h"
#include "common/Log.h"

// The pack made by tools/legends at build time (cmake/legends.cmake).
extern "C" const unsigned char tessaran_false_color_legends[];
extern "C" const unsigned char tessaran_false_color_legends_end[];

namespace tessaran::overlay {

namespace {

using Table = std::array<image_entry, 3>;

// The three size variants of one family over the pack entry `family`. An image missing from
// the pack leaves its entries empty, and the display then runs without its legend; told once.
Table make_table(const char* family) {
  // The pack's length is the distance between the linker's start and end symbols.
  const std::span<const unsigned char> blob(tessaran_false_color_legends,
                                            tessaran_false_color_legends_end - tessaran_false_color_legends);
  std::string error;
  std::span<const unsigned char> bytes;
  for (const auto& entry : read_pack(blob, &error)) {
    // There is no break, so if two entries share a name, the last one wins.
    if (entry.name == family) bytes = entry.bytes;
  }
  if (bytes.empty()) {
    log_error(true, " **** overlay cache error: legend image %s is missing from the module%s%s", family,
              error.empty() ? "" : ": ", error.c_str());
  }
  const std::string name = family;
  // For "falsecolor_scale" this gives indices 0, 1 and 2, named "falsecolor_scale_1k", "_4k" and
  // "_8k", all viewing one span.
  return {image_entry{0, name + "_1k", bytes}, image_entry{1, name + "_4k", bytes}, image_entry{2, name + "_8k", bytes}};
}

}  // namespace

std::span<const image_entry> false_color_gradient_table() {
  // The static local is initialised once, even if the first calls run concurrently, and the heap
  // table is never destroyed, so the span stays valid.
  static const auto* table = new Table(make_table("falsecolor_gradient"));
  return *table;
}

std::span<const image_entry> false_color_scale_table() {
  static const auto* table = new Table(make_table("falsecolor_scale"));
  return *table;
}

false_color_gradient_image::false_color_gradient_image() : image_cache(kFamily) {}

false_color_gradient_image& false_color_gradient_image::instance() {
  // This is heap-allocated and never destroyed, so instance() keeps working during static
  // teardown.
  static auto* cache = new false_color_gradient_image();
  return *cache;
}

std::shared_ptr<TextureHolder> false_color_gradient_image::get(void* command_queue, int size_index,
                                                               const states::StreamSpace& space) {
  return load_entry(false_color_gradient_table(), command_queue, size_index, space);
}

false_color_scale_image::false_color_scale_image() : image_cache(kFamily) {}

false_color_scale_image& false_color_scale_image::instance() {
  static auto* cache = new false_color_scale_image();
  return *cache;
}

std::shared_ptr<TextureHolder> false_color_scale_image::get(void* command_queue, int size_index,
                                                            const states::StreamSpace& space) {
  // This matches the gradient's get, but reads the scale table.
  return load_entry(false_color_scale_table(), command_queue, size_index, space);
}

}  // namespace tessaran::overlay
