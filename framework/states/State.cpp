/*
 * Supplies the single default State, built once and then shared.
 */
#include "framework/states/State.h"

namespace tessaran {

const State& default_state() {
  static const State state;
  return state;
}

}  // namespace tessaran
