#include "framework/states/FilmDamage.h"

#include "framework/assets/PatchRepository.h"

namespace tessaran::states {

// The kinds come from the patch repository, in its order. Listing them reads no patch image.
FilmDamage::FilmDamage() {
  const patch_repo& repository = patch_repo_instance();
  for (std::uint64_t key : repository.list({})) {
    if (const auto bundle = repository.get(key)) set_damage_type(bundle->state());
  }
}

FilmDamage::FilmDamage(const FilmDamage& other) : FilmDamage(NoKinds{}) { *this = other; }

FilmDamage& FilmDamage::operator=(const FilmDamage& other) {
  // Self-assignment would clear the list before copying it back from itself.
  if (this == &other) return *this;
  // Both locks at once: taking destination then source deadlocks when two threads assign two
  // records to each other.
  std::scoped_lock guard(lock_, other.lock_);
  available = other.available;
  enabled = other.enabled;
  period = other.period;
  length = other.length;
  period_jitter = other.period_jitter;
  amount_jitter = other.amount_jitter;
  freeze = other.freeze;
  opacity = other.opacity;
  chromaticity = other.chromaticity;
  total_amount = other.total_amount;
  damage_types = other.damage_types;
  return *this;
}

void FilmDamage::set_damage_type(const PatchState& state) {
  std::lock_guard guard(lock_);
  for (PatchState& kind : damage_types) {
    if (kind.id == state.id) {
      kind = state;
      return;
    }
  }
  damage_types.push_back(state);
}

const std::vector<PatchState>& FilmDamage::get_damage_types() const {
  std::lock_guard guard(lock_);
  return damage_types;
}

bool FilmDamage::operator==(const FilmDamage& other) const {
  if (this == &other) return true;
  std::scoped_lock guard(lock_, other.lock_);
  return available == other.available && enabled == other.enabled && period == other.period &&
         length == other.length && period_jitter == other.period_jitter &&
         amount_jitter == other.amount_jitter && freeze == other.freeze && opacity == other.opacity &&
         chromaticity == other.chromaticity && total_amount == other.total_amount &&
         damage_types == other.damage_types;
}

}  // namespace tessaran::states
