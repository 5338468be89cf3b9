// The input colour-space lists by input mode, their lookups and their table slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/EngineSettings.h"
#include "framework/StreamInput.h"
#include "framework/assets/BuiltinLuts.h"

using tessaran::builtin_clut;
using tessaran::BuiltinClut;
using tessaran::processor::StreamInput;
using tessaran::processor::video::StreamInputPlugin;

namespace {

// Collects entry names in index order, for comparing whole lists at once.
std::vector<std::string> names(const StreamInput& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list.get(static_cast<int>(i)).name);
  return out;
}

TEST(StreamInput, ListsFollowTheInputModeAndFlags) {
  struct Case {
    int mode;
    bool extended, camera;
    std::vector<std::string> names;
    std::string default_name;
  };
  // The mode 1 list with both the extended and the camera flags on, eight entries.
  const std::vector<std::string> full = {"Rec.709",       "Rec.2020",       "Apple Gamma 2.0",
                                         "ACEScct (AP1)", "DVR WG/Rec709",  "DVR WG/Intermediate",
                                         "Cineon Film Log", "Choose Camera"};
  // Mode 4 and mode 7 both give the three standard spaces. The camera flag adds "Choose Camera",
  // mode 1 with the extended flag adds the ACES, DVR and Cineon entries, and modes 3 and 2 each
  // offer a single space whatever the flags.
  const Case cases[] = {
      {4, false, false, {"Rec.709", "Rec.2020", "Apple Gamma 2.0"}, "Rec.709"},
      {0, false, true, {"Rec.709", "Rec.2020", "Apple Gamma 2.0", "Choose Camera"}, "Rec.709"},
      {1, true, true, full, "Rec.709"},
      {3, true, true, {"ACEScct (AP1)"}, "ACEScct (AP1)"},
      {2, false, false, {"ACES/linear"}, "ACES/linear"},
      {7, false, false, {"Rec.709", "Rec.2020", "Apple Gamma 2.0"}, "Rec.709"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const StreamInputPlugin list(c.mode, c.extended, c.camera);
    EXPECT_EQ(names(list), c.names);
    EXPECT_EQ(list.default_space.name, c.default_name);
    // Indices below zero or past the end fall back to the default space instead of failing.
    EXPECT_EQ(list.get(-1).name, c.default_name);
    EXPECT_EQ(list.get(static_cast<int>(list.size())).name, c.default_name);
  }
}

TEST(StreamInput, ReadsTheEngineSettingsWhenBuilt) {
  using namespace tessaran::processor;
  // The engine settings are global, so they are saved here and restored below for later tests.
  const int mode = stream_input_mode();
  const bool camera = camera_input_enabled(), extended = extended_input_spaces();
  set_stream_input_mode(4);
  set_camera_input_enabled(false);
  set_extended_input_spaces(false);
  // A default-built list reads the settings at construction, so later changes to them do not alter
  // it.
  const StreamInputPlugin loaded;
  set_stream_input_mode(0);
  set_camera_input_enabled(true);
  // Built with mode 0 and the camera flag on, so "camera" sits after the three standard spaces, at
  // index 3.
  const StreamInputPlugin before_load;
  // Restored before the checks, so later tests see the original settings even when a check fails.
  set_stream_input_mode(mode);
  set_camera_input_enabled(camera);
  set_extended_input_spaces(extended);
  EXPECT_EQ(names(loaded), (std::vector<std::string>{"Rec.709", "Rec.2020", "Apple Gamma 2.0"}));
  EXPECT_EQ(before_load.index_of_id("camera"), 3);
  EXPECT_EQ(loaded.index_of_id("camera"), -1);
}

TEST(StreamInput, LookupsAndAdd) {
  StreamInputPlugin list(1, true, true);
  // Name lookup is case-sensitive: "rec.2020" is not found below.
  EXPECT_EQ(list.index_of_name("Rec.2020"), 1);
  EXPECT_EQ(list.index_of_id("cineon_log"), 6);
  EXPECT_EQ(list.index_of_name("rec.2020"), -1);
  EXPECT_EQ(list.index_of_id(""), -1);
  const std::size_t size = list.size();
  auto copy = list.get(0);
  copy.name = "Another";
  // The copy still carries the id of entry 0, so add rejects it despite the new name and the size
  // is unchanged.
  EXPECT_FALSE(list.add(copy));
  EXPECT_EQ(list.size(), size);
  copy.id = "another";
  // With a new id it is accepted and appended at the end.
  EXPECT_TRUE(list.add(copy));
  EXPECT_EQ(list.index_of_name("Another"), static_cast<int>(size));
  StreamInput empty;
  EXPECT_EQ(empty.size(), 0u);
  // Even an empty list returns a record from get(0).
  EXPECT_EQ(empty.get(0).id, "rec_709_g22");
}

TEST(StreamInput, RecordsCarryTheirFunctionsAndTables) {
  const StreamInputPlugin list(1, true, true);
  // Input mode 1: the standard function is the gamma 0.9 curve, with zero matrices.
  const auto rec709 = list.get(0);
  EXPECT_EQ(rec709.expandable, 1u);
  EXPECT_EQ(rec709.transform_func.is_identity, 0u);
  EXPECT_EQ(rec709.transform_func.cs_params.gamma.enabled, 1u);
  // The reciprocal of 0.9 as a float, the exponent of the gamma 0.9 curve.
  EXPECT_FLOAT_EQ(rec709.transform_func.cs_params.gamma.base, 1.1111112f);
  // Sums absolute matrix entries, so 0 means every entry is zero.
  EXPECT_EQ(arma::accu(arma::abs(rec709.transform_func.cs_forward_matrix)), 0.0f);
  EXPECT_EQ(rec709.transform_lut.is_identity, 1u);
  EXPECT_EQ(rec709.transform_lut.forward.enabled, 0u);

  const auto aces = list.get(list.index_of_id("aces_cct_ap1"));
  EXPECT_EQ(aces.expandable, 0u);
  EXPECT_EQ(aces.transform_lut.is_identity, 0u);
  EXPECT_EQ(aces.transform_lut.forward, builtin_clut(BuiltinClut::AcesCctForward));
  EXPECT_EQ(aces.transform_lut.inverse, builtin_clut(BuiltinClut::AcesCctInverse));
  const auto dvr = list.get(list.index_of_id("dvr_wg_intermediate"));
  EXPECT_EQ(dvr.transform_lut.forward, builtin_clut(BuiltinClut::DvrWgIntermediateForward));
  EXPECT_EQ(dvr.transform_lut.inverse, builtin_clut(BuiltinClut::DvrWgIntermediateInverse));

  // Cineon input is decoded on the way in (inverse direction) and not re-encoded on the way out.
  const auto cineon = list.get(list.index_of_id("cineon_log"));
  // The Cineon record's inverse slot holds the forward Cineon table, and its forward slot is empty
  // with size 0.
  EXPECT_EQ(cineon.transform_lut.inverse, builtin_clut(BuiltinClut::CineonForward));
  EXPECT_EQ(cineon.transform_lut.forward.enabled, 0u);
  EXPECT_EQ(cineon.transform_lut.forward.size, 0u);

  const auto camera = list.get(list.index_of_id("camera"));
  EXPECT_EQ(camera.type, tessaran::states::TSRN_Camera);
  EXPECT_EQ(camera.expandable, 1u);

  // Mode 2 offers ACES/linear with the ACEScct tables.
  const auto linear = StreamInputPlugin(2, false, false).get(0);
  EXPECT_EQ(linear.id, "aces_linear");
  EXPECT_EQ(linear.transform_lut.forward, builtin_clut(BuiltinClut::AcesCctForward));

  // Apple gamma keeps its own curve in every mode.
  const auto apple = StreamInputPlugin(4, false, false).get(2);
  EXPECT_EQ(apple.id, "apple_gamma");
  EXPECT_EQ(apple.transform_func.cs_params.gamma.enabled, 1u);
  // In mode 4 the Rec.709 record is an identity function, while Apple Gamma still has its gamma
  // curve.
  EXPECT_EQ(StreamInputPlugin(4, false, false).get(0).transform_func.is_identity, 1u);

  const auto& print = tessaran::processor::cineon_print_space();
  EXPECT_EQ(print.id, "cineon_print_log");
  // The print space has the Cineon tables in the opposite slots from the Cineon input record.
  EXPECT_EQ(print.transform_lut.forward, builtin_clut(BuiltinClut::CineonInverse));
  EXPECT_EQ(print.transform_lut.inverse, builtin_clut(BuiltinClut::CineonForward));
}

}  // namespace
