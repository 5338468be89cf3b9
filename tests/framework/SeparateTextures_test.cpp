// No kernel reads the image it writes: the launcher refuses (in tests) or logs (in the plug-in)
// a dispatch that binds one image to a read-only and a written argument, and the chains and the
// stages that used to work in place give, through separate textures, what each stage gives run
// alone into a texture of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/Log.h"
#include "framework/CAReduction.h"
#include "framework/Vignette.h"
#include "framework/WhiteBalance.h"
#include "framework/processor/Film.h"
#include "framework/support/FrameworkTest.h"
#include "gpu/Channels.h"
#include "gpu/UnaryKernel.h"
#include "gpu/opencl/CommandEncoder.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// Every test here runs with aliasing refused, whatever the environment says.
class SeparateTextures : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = opencl::aliasing_policy();
    opencl::set_aliasing_policy(opencl::AliasingPolicy::Refuse);
  }
  void TearDown() override { opencl::set_aliasing_policy(previous_); }

 private:
  opencl::AliasingPolicy previous_ = opencl::AliasingPolicy::Log;
};

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

std::string log_text() {
  std::ifstream file(log_path());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(SeparateTextures, OneImageReadAndWrittenIsRefusedOrLoggedOncePerKernel) {
  const auto pixels = test::random_frame(8, 4, 3);
  auto texture = test::make_texture(pixels, 8, 4);
  // The copy kernel itself: PassKernel would skip a copy onto itself.
  Kernel copy(gpu_queue(), "kernel_tessaran_pass", nullptr, nullptr);
  try {
    copy.process(texture, texture);
    ADD_FAILURE() << "the dispatch ran";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("kernel_tessaran_pass binds one image to arguments 0 and 1"),
              std::string::npos)
        << e.what();
  }

  // Logged: the run goes on (a CPU device gives the expected texels), one line per kernel.
  opencl::set_aliasing_policy(opencl::AliasingPolicy::Log);
  const std::string line = "Kernel kernel_tessaran_pass binds one image";
  const std::size_t before = occurrences(log_text(), line);
  copy.process(texture, texture);
  copy.process(texture, texture);
  EXPECT_EQ(occurrences(log_text(), line), before + 1);
  EXPECT_EQ(test::read_pixels(texture), pixels);

  // Separate textures pass.
  opencl::set_aliasing_policy(opencl::AliasingPolicy::Refuse);
  auto other = test::make_empty(8, 4);
  EXPECT_NO_THROW(copy.process(texture, other));
  EXPECT_EQ(test::read_pixels(other), pixels);
}

// One image at two read-only arguments is allowed: the column pass of a blur of all four
// channels binds its line texture twice.
TEST_F(SeparateTextures, OneImageAtTwoReadOnlyArgumentsRuns) {
  const int w = 24, h = 16;
  const auto pixels = test::random_frame(w, h, 4);
  auto source = test::make_texture(pixels, w, h);
  auto blurred = test::make_empty(w, h);
  EXPECT_NO_THROW(GaussianBlur(gpu_queue(), source, blurred, 2.0f, ChannelTransform{}).process());
  EXPECT_NE(test::read_pixels(blurred), pixels);
}

// A blur of some channels keeps the destination's other channels; the join of the channel
// buffers does the same pass by pass. Both used to read the destination they wrote.
TEST_F(SeparateTextures, ChannelsABlurDoesNotTouchKeepTheDestinations) {
  const int w = 24, h = 16;
  const auto pixels = test::random_frame(w, h, 5);
  const auto kept = test::random_frame(w, h, 6);
  for (const bool on_textures : {true, false}) {
    SCOPED_TRACE(on_textures ? "strip passes" : "channel buffers");
    // Reduced channels go through the channel buffers and their join.
    const float reduce = on_textures ? 1.0f : 0.5f;
    for (const auto& radius : {std::array<float, 4>{2.0f, 0.0f, 3.0f, 0.0f}, std::array<float, 4>{2.0f, 2.0f, 2.0f, 0.0f}}) {
      auto destination = test::make_texture(kept, w, h);
      GaussianBlur blur(gpu_queue(), test::make_texture(pixels, w, h), destination, radius, ChannelTransform{});
      if (!on_textures) {
        UnaryKernel::Options options = blur.get_options();
        options.row_weights = [reduce](int channel, std::vector<float>& weights, const std::any& data) {
          GaussianBlur::gaussian_weights(channel, weights, data);
          return weights.empty() ? 1.0f : reduce;
        };
        blur.set_options(options);
      }
      blur.process();
      const auto out = test::read_pixels(destination);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const int c = static_cast<int>(i % 4);
        if (radius[c] == 0.0f) ASSERT_EQ(out[i], kept[i]) << "channel " << c << " texel " << i / 4;
      }
      // The blurred channels changed.
      double moved = 0;
      for (std::size_t i = 0; i < out.size(); i += 4) moved += std::fabs(out[i] - pixels[i]);
      EXPECT_GT(moved, 0.1);
    }
  }
}

// ------------------------------------------------------------------ chain against stages

struct Frame {
  int w = 64, h = 40;
  std::vector<float> pixels;
};

Frame edged_frame() {
  Frame f;
  f.pixels = test::random_frame(f.w, f.h, 71, 0.05f, 0.5f);
  // A bright block with a coloured rim: edges and highlights for the defringe.
  for (int y = 10; y < 28; ++y)
    for (int x = 20; x < 44; ++x) {
      float* p = &f.pixels[(static_cast<std::size_t>(y) * f.w + x) * 4];
      const bool rim = y < 12 || y > 25 || x < 22 || x > 41;
      p[0] = rim ? 0.7f : 0.95f;
      p[1] = rim ? 0.2f : 0.9f;
      p[2] = rim ? 0.9f : 0.85f;
    }
  return f;
}

State input_sections() {
  State state = test::unavailable_state();
  state.input.available = true;
  state.input.enabled = true;
  state.input.space_active = false;
  state.output.space_active = false;
  state.input.ca_reduction.available = true;
  state.vignette_options.available = true;
  return state;
}

using Stage = std::function<void(const State&, const std::shared_ptr<TextureHolder>&,
                                 const std::shared_ptr<TextureHolder>&)>;

template <class Kind>
Stage stage_of() {
  return [](const State& state, const std::shared_ptr<TextureHolder>& source,
            const std::shared_ptr<TextureHolder>& destination) {
    Kind(gpu_queue(), state, source, destination).process();
  };
}

// The film chain works in one texture and a scratch texture; each stage alone here reads a
// texture and writes a fresh one.
TEST_F(SeparateTextures, FilmChainGivesWhatItsStagesGiveAlone) {
  struct Case {
    const char* name;
    std::function<void(State&)> set;
    std::vector<Stage> stages;
  };
  const std::vector<Case> cases = {
      {"defringe",
       [](State& s) { s.input.ca_reduction.enabled = true; },
       {stage_of<CAReductionKernel>()}},
      {"white balance",
       [](State& s) { s.input.wb.temperature.value = 40.0f; },
       {stage_of<WBKernel>()}},
      {"defringe, white balance",
       [](State& s) {
         s.input.ca_reduction.enabled = true;
         s.input.wb.tint.value = -30.0f;
       },
       {stage_of<CAReductionKernel>(), stage_of<WBKernel>()}},
      {"defringe, white balance, vignette",
       [](State& s) {
         s.input.ca_reduction.enabled = true;
         s.input.wb.temperature.value = -25.0f;
         s.vignette_options.enabled = true;
       },
       {stage_of<CAReductionKernel>(), stage_of<WBKernel>(), stage_of<VignetteKernel>()}},
  };
  const Frame f = edged_frame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    State state = input_sections();
    c.set(state);
    auto chained = test::make_empty(f.w, f.h);
    processor::Film film(gpu_queue(), state);
    ASSERT_NO_THROW(film.process(test::make_texture(f.pixels, f.w, f.h), chained, false));

    auto current = test::make_texture(f.pixels, f.w, f.h);
    for (const auto& stage : c.stages) {
      auto next = test::make_empty(f.w, f.h);
      stage(state, current, next);
      current = next;
    }
    const auto expected = test::read_pixels(current);
    EXPECT_NE(expected, f.pixels);
    EXPECT_EQ(test::read_pixels(chained), expected);
  }
}

// A chain handed one texture as source and destination still runs every kernel between two.
TEST_F(SeparateTextures, FilmChainOnOneTexture) {
  const Frame f = edged_frame();
  State state = input_sections();
  state.input.ca_reduction.enabled = true;
  state.input.wb.temperature.value = 30.0f;
  auto separate = test::make_empty(f.w, f.h);
  processor::Film(gpu_queue(), state).process(test::make_texture(f.pixels, f.w, f.h), separate, false);
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place" : "ordinary");
    auto one = test::make_texture(f.pixels, f.w, f.h);
    processor::Film film(gpu_queue(), state);
    ASSERT_NO_THROW(film.process(one, one, in_place));
    EXPECT_EQ(test::read_pixels(one), test::read_pixels(separate));
  }
}

// The defringe asked to work in place reads the frame from a copy.
TEST_F(SeparateTextures, DefringeInPlaceGivesWhatItGivesIntoATextureOfItsOwn) {
  const Frame f = edged_frame();
  State state = input_sections();
  state.input.ca_reduction.enabled = true;
  auto separate = test::make_empty(f.w, f.h);
  CAReductionKernel(gpu_queue(), state, test::make_texture(f.pixels, f.w, f.h), separate).process();
  auto one = test::make_texture(f.pixels, f.w, f.h);
  ASSERT_NO_THROW(CAReductionKernel(gpu_queue(), state, one, one).process());
  const auto expected = test::read_pixels(separate);
  EXPECT_NE(expected, f.pixels);
  EXPECT_EQ(test::read_pixels(one), expected);
}

}  // namespace
}  // namespace tessaran
