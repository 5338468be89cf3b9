/*
 * Builds the lists of input colour spaces. StreamInput keeps an ordered list with unique ids, plus
 * a default record that is returned for out-of-range lookups. StreamInputPlugin fills the list by
 * input mode. Modes 2 and 3 give one ACES entry. Other modes give the Rec.709, Rec.2020 and Apple
 * Gamma list, extended with table spaces and a camera entry when those flags are set. The helpers
 * build the function and table records, and cineon_print_space() builds a separate Cineon record
 * once.
 */
#include "framework/StreamInput.h"

#include "common/Log.h"
#include "framework/EngineSettings.h"
#include "framework/assets/BuiltinLuts.h"

namespace tessaran::processor {

namespace {

using states::StreamSpace;
using states::TransformFunc;
using states::TransformLut;

TransformFunc identity_function() { return TransformFunc{}; }

// Into the working encoding each channel is raised to 0.9, out of it to 1/0.9; negative values
// pass through unchanged (both breaks at 0).
TransformFunc gamma_09_function() {
  TransformFunc f;
  f.is_identity = 0;
  auto& g = f.cs_params.gamma;
  g.enabled = 1;
  g.base = 1.1111112f;
  g.lin_side_break = 0.0f;
  g.lin_side_coeff = 1.0f;
  g.lin_side_offset = 0.0f;
  g.lin_side_slope = 1.0f;
  g.gamma_side_break = 0.0f;
  return f;
}

TransformLut table_pair(BuiltinClut forward, BuiltinClut inverse) {
  TransformLut lut;
  lut.is_identity = 0;
  lut.forward = builtin_clut(forward);
  lut.inverse = builtin_clut(inverse);
  return lut;
}

// A disabled, empty table with zero size, zero channels and no data. It fills the direction of a
// one-way input that has no table.
LutParameters no_table() {
  LutParameters none;
  none.enabled = 0;
  none.size = 0;
  none.channels = 0;
  none.data = nullptr;
  return none;
}

StreamSpace make_space(const char* id, const char* name, states::TSRN_StreamSpace_Type type,
                       std::uint32_t expandable, const TransformFunc& function,
                       const TransformLut& lut) {
  StreamSpace s;
  s.type = type;
  s.expandable = expandable;
  s.transform_func = function;
  s.transform_lut = lut;
  s.id = id;
  s.name = name;
  return s;
}

}  // namespace

StreamInput::StreamInput() = default;
StreamInput::~StreamInput() = default;

states::StreamSpace StreamInput::get(int index) const {
  // Negative and past-the-end indices both fall back to the default record, which is returned by
  // copy.
  if (index < 0 || static_cast<std::size_t>(index) >= spaces.size()) return default_space;
  return spaces[static_cast<std::size_t>(index)];
}

int StreamInput::index_of_id(const std::string& id) const {
  for (std::size_t i = 0; i < spaces.size(); ++i)
    if (spaces[i].id == id) return static_cast<int>(i);
  return -1;
}

int StreamInput::index_of_name(const std::string& name) const {
  for (std::size_t i = 0; i < spaces.size(); ++i)
    if (spaces[i].name == name) return static_cast<int>(i);
  return -1;
}

std::size_t StreamInput::size() const { return spaces.size(); }

void StreamInput::set_default(const states::StreamSpace& space) { default_space = space; }

bool StreamInput::add(const states::StreamSpace& space) {
  // Ids are compared exactly, so a duplicate id leaves the list and its order unchanged. Names may
  // repeat, and index_of_name then finds the first one.
  if (index_of_id(space.id) >= 0) return false;
  spaces.push_back(space);
  return true;
}

namespace video {

StreamInputPlugin::StreamInputPlugin()
    : StreamInputPlugin(stream_input_mode(), extended_input_spaces(), camera_input_enabled()) {}

StreamInputPlugin::StreamInputPlugin(int input_mode, bool extended_spaces, bool camera_entry) {
  using states::TSRN_Camera;
  using states::TSRN_ColorSpace;
  TransformFunc standard = identity_function();
  // Mode 1 swaps the identity for the 0.9 gamma function with both matrices zeroed. Every entry
  // built below with `standard` gets this function; Apple Gamma gets its own gamma function in any
  // mode.
  if (input_mode == 1) {
    standard = gamma_09_function();
    standard.cs_forward_matrix.zeros();
    standard.cs_inverse_matrix.zeros();
  }
  const TransformLut aces = table_pair(BuiltinClut::AcesCctForward, BuiltinClut::AcesCctInverse);

  // Modes 3 and 2 offer a single ACES entry, which is also the default. The extended and camera
  // flags are ignored because the function returns before the standard list is built.
  if (input_mode == 3 || input_mode == 2) {
    const StreamSpace only =
        input_mode == 3 ? make_space("aces_cct_ap1", "ACEScct (AP1)", TSRN_ColorSpace, 0, standard, aces)
                        : make_space("aces_linear", "ACES/linear", TSRN_ColorSpace, 0, standard, aces);
    add(only);
    set_default(only);
    return;
  }
  // Any other mode is logged and then gets the same list as modes 0, 1 and 4.
  if (input_mode != 0 && input_mode != 1 && input_mode != 4)
    log_info("StreamInputPlugin: unknown input mode %d, offering the standard list", input_mode);

  const StreamSpace rec709 =
      make_space("rec_709_g22", "Rec.709", TSRN_ColorSpace, 1, standard, TransformLut{});
  add(rec709);
  set_default(rec709);
  add(make_space("rec_2020_g22", "Rec.2020", TSRN_ColorSpace, 1, standard, TransformLut{}));
  add(make_space("apple_gamma", "Apple Gamma 2.0", TSRN_ColorSpace, 1, gamma_09_function(),
                 TransformLut{}));
  if (extended_spaces) {
    add(make_space("aces_cct_ap1", "ACEScct (AP1)", TSRN_ColorSpace, 0, standard, aces));
    add(make_space("dvr_wg_rec709", "DVR WG/Rec709", TSRN_ColorSpace, 0, standard,
                   table_pair(BuiltinClut::DvrWgRec709Forward, BuiltinClut::DvrWgRec709Inverse)));
    add(make_space("dvr_wg_intermediate", "DVR WG/Intermediate", TSRN_ColorSpace, 0, standard,
                   table_pair(BuiltinClut::DvrWgIntermediateForward,
                              BuiltinClut::DvrWgIntermediateInverse)));
    // A one-way input: the frame is decoded from Cineon log on the way in (the inverse
    // direction, into the working encoding) and is not re-encoded on the way out.
    TransformLut cineon;
    cineon.is_identity = 0;
    cineon.forward = no_table();
    cineon.inverse = builtin_clut(BuiltinClut::CineonForward);
    add(make_space("cineon_log", "Cineon Film Log", TSRN_ColorSpace, 0, standard, cineon));
  }
  // The camera entry has type TSRN_Camera rather than TSRN_ColorSpace, and it comes last when
  // present.
  if (camera_entry)
    add(make_space("camera", "Choose Camera", TSRN_Camera, 1, standard, TransformLut{}));
}

}  // namespace video

const states::StreamSpace& cineon_print_space() {
  // The lambda runs on the first call only, and later calls return the same record by reference.
  // Its identity function leaves all conversion to the table pair. Unlike the plug-in's one-way
  // Cineon entry, it has both directions.
  static const StreamSpace space = [] {
    // Table 6 decodes Cineon log into the working encoding and table 7 encodes it, so they sit
    // in the inverse and forward slots like every other pair.
    TransformLut lut;
    lut.is_identity = 0;
    lut.forward = builtin_clut(BuiltinClut::CineonInverse);
    lut.inverse = builtin_clut(BuiltinClut::CineonForward);
    return make_space("cineon_print_log", "Cineon Film Log", states::TSRN_ColorSpace, 0,
                      identity_function(), lut);
  }();
  return space;
}

}  // namespace tessaran::processor
