#pragma once
// The timer the grain kernels take: it picks the frame's grain pattern. A hash of the State's
// seed, its frame time and which grain it is, so a frame's grain is the same in every render of
// it and unrelated to its neighbours' (and the film grain's pattern to the scan grain's).
#include <cstdint>

#include "common/FrameRandom.h"
#include "framework/states/State.h"

namespace tessaran {

enum class GrainKind { film, scan };

inline float grain_timer(const State& state, GrainKind kind) {
  const std::uint64_t stream = kind == GrainKind::film ? random_stream("film grain") : random_stream("scan grain");
  return random_unit(random_key(static_cast<std::uint32_t>(state.seed), stream, frame_key(state.frame_time)));
}

}  // namespace tessaran
