#pragma once
// The preset file: the State as pretty-printed, versioned JSON with the single root member
// "state" (4-space indentation, every float widened to double and written in full).
#include <functional>
#include <iosfwd>
#include <string>

#include "common/Error.h"
#include "framework/states/State.h"

namespace tessaran {

// Fills in the profile references of a State copy (folders, local path, existence) from the
// profile stores. Its result is not examined: an unresolved profile is written unresolved.
using ProfileResolver = std::function<Error(State&)>;

inline constexpr const char* kPresetExtension = ".tspreset";

// Writes the preset document of a copy of `state`, resolved with `resolve` when given. The
// document is built in memory first and reaches `out` whole: on any failure (serialisation,
// write or flush) the result is code 400 and nothing was written by this call.
Error write_state_json(const State& state, std::ostream& out, const ProfileResolver& resolve = {});

// The same into a file: written beside it under a temporary name and renamed into place, so
// the file either holds a complete document or is not created. Callers start the LUT
// generator only on success.
Error write_state_file(const State& state, const std::string& path, const ProfileResolver& resolve = {});

// The preset document as text (the bytes write_state_json writes).
expected<std::string> state_json_text(const State& state, const ProfileResolver& resolve = {});

// Reads a preset document back. Keys are looked up by name; fields without a JSON form keep
// their defaults. Failures are code 400 with the archive's text.
expected<State> read_state_json(std::istream& in);

}  // namespace tessaran
