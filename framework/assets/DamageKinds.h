#pragma once
// The three film-damage kinds (Dust, Hairs, Scratches, in this order) with their defaults.
// The table is plain data: reading it decodes nothing, so a default `State` can list the kinds
// without touching the patch images; the patch repository lists the same kinds in this order.
#include <cstdint>
#include <string_view>
#include <vector>

#include "framework/states/PatchState.h"

namespace tessaran {

// Encoded PNG patch images of one kind.
using DamageTextureTable = std::vector<std::vector<std::uint8_t>>;

struct DamageKind {
  states::PatchState state;
  // The kind's embedded patch images; null until the image tables are part of the build.
  const DamageTextureTable* textures = nullptr;
  std::vector<std::int32_t> availability;
};

// Built on first use (function-local static), never changed afterwards.
const std::vector<DamageKind>& damage_kinds();

// The defaults of the kind with this id, or null when no kind has it.
const states::PatchState* find_damage_kind(std::string_view id);

}  // namespace tessaran
