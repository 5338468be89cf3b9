/*
 * Converts a whole State to and from JSON under the root key "state". state_fields holds one
 * member list that both save and load run, adding the newer members only when the State version
 * has them. state_json_text renders a copy of the state, which a resolver may adjust first.
 * write_state_json sends that text to a stream, and write_state_file writes it to a per-process
 * partial file that is then renamed over the target. read_state_json parses a stream into a fresh
 * State and turns any exception into an error result.
 */
#include "framework/states/StateJson.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/Log.h"
#include "framework/states/json/JsonFields.h"

namespace tessaran {

namespace {
// Not the memory order: bloom before halation, and the members added by later versions last.
// One list for both directions, so saving and loading cannot drift apart.
template <class Archive, class StateRef>
void state_fields(Archive& ar, StateRef& s, std::uint32_t version) {
  ar(NVP("enabled", s.enabled), NVP("input", s.input), NVP("film", s.film), NVP("expand", s.expand),
     NVP("print_options", s.print_options), NVP("grain_options", s.grain_options),
     NVP("bloom_options", s.bloom_options), NVP("halation_options", s.halation_options),
     NVP("vignette_options", s.vignette_options), NVP("film_breath", s.film_breath), NVP("gate_weave", s.gate_weave),
     NVP("output", s.output), NVP("export_options", s.export_options));
  // A version 6 document has film_compression and film_damage but neither overscan nor seed; those
  // keep the values of the State being loaded into.
  if (version >= 2) ar(NVP("film_compression", s.film_compression));
  if (version >= 6) ar(NVP("film_damage", s.film_damage));
  if (version >= 7) ar(NVP("overscan", s.overscan));
  // Documents written before the seed existed read as the default seed.
  if (version >= 8) ar(NVP("seed", s.seed));
}
}  // namespace

void save(states::JsonOut& ar, const State& s, std::uint32_t version) { state_fields(ar, s, version); }

void load(states::JsonIn& ar, State& s, std::uint32_t version) { state_fields(ar, s, version); }

expected<std::string> state_json_text(const State& state, const ProfileResolver& resolve) {
  try {
    // The resolver works on a copy, so the caller's state is never changed.
    State copy(state);
    if (resolve) {
      // The resolution reports through its own result, which does not stop the writing.
      const Error resolved = resolve(copy);
      if (resolved) log_info(" **** write_state_json: profiles not resolved: %s", resolved.message().c_str());
    }
    std::ostringstream text;
    {
      cereal::JSONOutputArchive archive(text);
      archive(cereal::make_nvp("state", copy));
    }  // closing the archive closes the root object
    return text.str();
  } catch (const std::exception& e) {
    // Exceptions from the copy, the resolver or the archive all become a kFailed error carrying
    // the exception's message.
    return unexpected(Error(error_code::kFailed, e.what()));
  }
}

Error write_state_json(const State& state, std::ostream& out, const ProfileResolver& resolve) {
  const expected<std::string> text = state_json_text(state, resolve);
  if (!text) {
    log_error(true, " **** write_state_json: %s", text.error().message().c_str());
    return text.error();
  }
  try {
    // The text is built in full before any byte reaches out, so a failed rendering writes nothing
    // to the stream.
    out.write(text->data(), static_cast<std::streamsize>(text->size()));
    out.flush();
  } catch (const std::exception& e) {
    log_error(true, " **** write_state_json: %s", e.what());
    return Error(error_code::kFailed, e.what());
  }
  // A stream without exceptions enabled reports failure only through its state, so the check after
  // the flush catches that case.
  if (!out) {
    log_error(true, " **** write_state_json: the preset could not be written");
    return Error(error_code::kFailed, "the preset could not be written");
  }
  return Error();
}

Error write_state_file(const State& state, const std::string& path, const ProfileResolver& resolve) {
  const expected<std::string> text = state_json_text(state, resolve);
  if (!text) {
    log_error(true, " **** write_state_file %s: %s", path.c_str(), text.error().message().c_str());
    return text.error();
  }
  // The process id keeps two processes saving to the same path off one partial file, for example
  // "a.json.partial.4242".
  const std::string partial = path + ".partial." + std::to_string(::getpid());
  bool written = false;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out) {
      out.write(text->data(), static_cast<std::streamsize>(text->size()));
      out.flush();
      written = static_cast<bool>(out);
    }
    out.close();
    // A write counts only if writing, flushing and closing all succeed.
    written = written && !out.fail();
  }
  std::error_code ec;
  // The target is replaced only by a partial file that was written completely.
  if (written) std::filesystem::rename(partial, path, ec);
  if (!written || ec) {
    // On any failure the partial file is removed; remove reuses ec, so its own failure is not
    // reported.
    std::filesystem::remove(partial, ec);
    log_error(true, " **** write_state_file: could not write %s", path.c_str());
    return Error(error_code::kFailed, "could not write " + path);
  }
  return Error();
}

expected<State> read_state_json(std::istream& in) {
  try {
    cereal::JSONInputArchive archive(in);
    // A default-constructed State means members missing from older documents keep their default
    // values, including the seed.
    State state;
    archive(cereal::make_nvp("state", state));
    return state;
  } catch (const std::exception& e) {
    return unexpected(Error(error_code::kFailed, e.what()));
  }
}

}  // namespace tessaran
