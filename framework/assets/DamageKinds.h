#pragma once
// The three film-damage kinds (Dust, Hairs, Scratches, in this order) with their defaults.
// The table is plain data: reading it decodes nothing and copies no image, so a default
// `State` can list the kinds without touching the patch images. The patch repository makes one
// bundle per entry, in this order.
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/assets/DamageTextures.h"
#include "framework/states/PatchState.h"

namespace tessaran {

struct DamageKind {
  states::PatchState state;
  // The kind's embedded patch images, reached only when the repository first needs them.
  const DamageTextureTable& (*textures)() = nullptr;
  std::vector<std::int32_t> availability;
};

// Built on first use (function-local static), never changed afterwards.
const std::vector<DamageKind>& damage_kinds();

// The defaults of the kind with this id, or null when no kind has it.
const states::PatchState* find_damage_kind(std::string_view id);

}  // namespace tessaran
