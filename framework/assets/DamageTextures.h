#pragma once
// The embedded film-damage patch images, one table per damage kind: every element is the
// complete encoded PNG file of one patch (8-bit RGB, light marks on black, equal channels), in
// the order of DamagePatchLayout.h. Nothing here decodes an image.
#include <cstdint>
#include <vector>

namespace tessaran {

// Encoded PNG patch images of one kind.
using DamageTextureTable = std::vector<std::vector<std::uint8_t>>;

// Each table is copied out of the module's read-only data on its first use and kept until the
// process ends. A pack that cannot be read leaves every table empty (logged once).
const DamageTextureTable& dust_textures();
const DamageTextureTable& hairs_textures();
const DamageTextureTable& scratches_textures();

}  // namespace tessaran
