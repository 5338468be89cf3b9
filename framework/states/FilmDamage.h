#pragma once
// The film-damage section: global strength, colour and timing, and one PatchState per damage
// kind. The only section record that owns a list and a lock.
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/states/PatchState.h"
#include "framework/states/RangedValue.h"

namespace tessaran::states {

class FilmDamage {
 public:
  // Fills `damage_types` with the defaults of every kind of the patch repository, in its order.
  FilmDamage();
  // Each record keeps its own lock; copies never share or copy it.
  FilmDamage(const FilmDamage& other);
  FilmDamage& operator=(const FilmDamage& other);

  // Replaces the first kind with the same id, or appends a copy when no kind has it.
  void set_damage_type(const PatchState& state);

  // The kinds. The lock is released on return: callers read records no other thread changes
  // (each render has its own State copy; instances change theirs under the instance mutex).
  const std::vector<PatchState>& get_damage_types() const;

  bool operator==(const FilmDamage& other) const;

  bool available = true;
  bool enabled = false;
  std::int32_t period = 1;    // frames between changes of the random damage amount
  std::int32_t length = 120;  // segments of the random time curves
  bool period_jitter = true;
  bool amount_jitter = true;
  bool freeze = false;
  RangedValue opacity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue chromaticity{100.0f, 0.0f, 100.0f, 0.0f, 1.0f};
  RangedValue total_amount{0.0f, -50.0f, 50.0f, 0.5f, 1.5f};
  std::vector<PatchState> damage_types;

  // Guards damage_types during copies and updates; recursive so an updater may nest.
  std::recursive_mutex& mutex() const { return lock_; }

 private:
  struct NoKinds {};
  explicit FilmDamage(NoKinds) {}
  mutable std::recursive_mutex lock_;
};

}  // namespace tessaran::states
