// The patch images come from one pack drawn at build time (tools/damage_patches, embedded by
// cmake/patches.cmake); each kind's images are the pack entries under its prefix, in pack order.
#include "framework/assets/DamageTextures.h"

#include <span>
#include <string>
#include <string_view>

#include "common/EmbeddedPack.h"
#include "common/Log.h"
#include "framework/assets/DamagePatchLayout.h"

extern "C" const unsigned char tessaran_damage_patches[];
extern "C" const unsigned char tessaran_damage_patches_end[];

namespace tessaran {
namespace {

const std::vector<PackEntry>& pack_entries() {
  // Kept past static destruction, like every table a render may still read at process exit.
  static const std::vector<PackEntry>& entries = *[] {
    const std::span<const unsigned char> blob(
        tessaran_damage_patches, static_cast<std::size_t>(tessaran_damage_patches_end - tessaran_damage_patches));
    std::string error;
    auto* read = new std::vector<PackEntry>(read_pack(blob, &error));
    if (read->empty()) log_error(true, "Film damage patches: the embedded pack cannot be read: %s", error.c_str());
    return read;
  }();
  return entries;
}

const DamageTextureTable& make_damage_texture_table(std::string_view prefix) {
  auto* table = new DamageTextureTable();
  for (const PackEntry& entry : pack_entries()) {
    if (entry.name.starts_with(prefix)) table->emplace_back(entry.bytes.begin(), entry.bytes.end());
  }
  return *table;
}

}  // namespace

const DamageTextureTable& dust_textures() {
  static const DamageTextureTable& table = make_damage_texture_table(damage_layout::kKinds[0].prefix);
  return table;
}

const DamageTextureTable& hairs_textures() {
  static const DamageTextureTable& table = make_damage_texture_table(damage_layout::kKinds[1].prefix);
  return table;
}

const DamageTextureTable& scratches_textures() {
  static const DamageTextureTable& table = make_damage_texture_table(damage_layout::kKinds[2].prefix);
  return table;
}

}  // namespace tessaran
