/*
 * Builds the fixed table of damage kinds once and looks kinds up by id. Each entry pairs a kind's
 * default PatchState with a pointer to the function that yields its patch images, so listing the
 * kinds reads no image.
 */
#include "framework/assets/DamageKinds.h"

namespace tessaran {

namespace {

states::PatchState make_damage_kind(const char* name, const char* id) {
  states::PatchState state;  // the plain default is the Dust column
  state.name = name;
  state.id = id;
  return state;
}

// Dust and Hairs keep every PatchState default; only Scratches overrides warp and angle variation,
// its amount, its size balance and its scale.
std::vector<DamageKind> make_damage_kinds() {
  states::PatchState dust = make_damage_kind("Dust", "dust");
  states::PatchState hairs = make_damage_kind("Hairs", "hairs");
  states::PatchState scratches = make_damage_kind("Scratches", "scratches");
  scratches.vary_warp = false;
  scratches.vary_angle = false;
  scratches.amount.value = 2.0f;
  scratches.size_balance.value = 25.0f;
  scratches.scale = {20.0f, 0.0f, 100.0f, 0.0f, 1.0f};

  std::vector<DamageKind> kinds;
  kinds.push_back({dust, &dust_textures, {0, 1}});
  kinds.push_back({hairs, &hairs_textures, {0, 1}});
  kinds.push_back({scratches, &scratches_textures, {0, 1}});
  return kinds;
}

}  // namespace

const std::vector<DamageKind>& damage_kinds() {
  // Kept past static destruction: renders may still list the kinds while the process exits.
  static const std::vector<DamageKind>& kinds = *new std::vector<DamageKind>(make_damage_kinds());
  return kinds;
}

// A linear search; the pointer leads into the never-destroyed table, so it stays valid until the
// process ends.
const states::PatchState* find_damage_kind(std::string_view id) {
  for (const DamageKind& kind : damage_kinds()) {
    if (kind.state.id == id) return &kind.state;
  }
  return nullptr;
}

}  // namespace tessaran
