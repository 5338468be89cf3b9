// The filter chain and the film filter: which kernels run, where results go, and what a frame
// looks like when nothing in the chain changes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/Filter.h"
#include "framework/processor/Film.h"
#include "framework/support/FrameworkTest.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureTransfer.h"

namespace tessaran {
namespace {

using test::gpu_queue;

// A copy stage that counts its runs and remembers what it read and wrote.
class CountingStage : public PassKernel {
 public:
  CountingStage() : PassKernel(gpu_queue(), nullptr, nullptr) {}
  void process() override {
    ++runs;
    reads.push_back(get_source());
    writes.push_back(get_destination());
    PassKernel::process();
  }
  using Kernel::process;
  int runs = 0;
  std::vector<std::shared_ptr<TextureHolder>> reads, writes;
};

class CountingFilter : public Filter {
 public:
  CountingFilter() : Filter(gpu_queue(), nullptr, nullptr) {}
  int copies = 0;

 protected:
  void copy_texture(const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to) override {
    ++copies;
    Filter::copy_texture(from, to);
  }
};

struct Chain {
  std::shared_ptr<CountingFilter> filter = std::make_shared<CountingFilter>();
  std::vector<std::shared_ptr<CountingStage>> stages;
  explicit Chain(int count) {
    for (int i = 0; i < count; ++i) {
      stages.push_back(std::make_shared<CountingStage>());
      filter->add(stages.back(), true, false);
    }
  }
};

std::vector<float> ramp(std::uint64_t w, std::uint64_t h) { return test::random_frame(w, h, 7); }

TEST(FilterChain, MiddleStageOffInPlaceRunsTwoKernelsAndNoCopy) {
  const auto pixels = ramp(16, 8);
  auto source = test::make_texture(pixels, 16, 8);
  auto destination = test::make_empty(16, 8);
  Chain chain(3);
  chain.filter->set_enabled(1, false);
  chain.filter->process(source, destination, true);

  EXPECT_EQ(chain.stages[0]->runs, 1);
  EXPECT_EQ(chain.stages[1]->runs, 0);
  EXPECT_EQ(chain.stages[2]->runs, 1);
  EXPECT_EQ(chain.filter->copies, 0);
  // No kernel reads the texture it writes: the first stage writes the scratch texture, planned
  // so that the last one writes the destination.
  EXPECT_EQ(chain.stages[0]->reads[0], source);
  EXPECT_NE(chain.stages[0]->writes[0], destination);
  EXPECT_NE(chain.stages[0]->writes[0], source);
  EXPECT_EQ(chain.stages[0]->writes[0]->get_desc().mem_flags, TextureDesc::kDeviceOnly);
  EXPECT_EQ(chain.stages[2]->reads[0], chain.stages[0]->writes[0]);
  EXPECT_EQ(chain.stages[2]->writes[0], destination);
  EXPECT_EQ(test::read_pixels(destination), pixels);
}

// Whatever the mode, the enabled stages and whether the chain is handed one texture as source
// and destination, each kernel reads one texture and writes another, and the frame arrives.
TEST(FilterChain, NoKernelReadsTheTextureItWrites) {
  struct Case {
    bool in_place, one_texture;
    std::vector<bool> enabled;
    int copies;  // copies into the destination the run needs
  } cases[] = {
      {true, false, {true}, 0},
      {true, false, {true, true}, 0},
      {true, false, {true, true, true}, 0},
      {true, false, {true, false, true, true}, 0},
      {true, true, {true}, 1},
      {true, true, {true, true}, 0},
      {true, true, {true, true, true}, 1},
      {false, false, {true, true, true}, 0},
      {false, true, {true}, 1},
      {false, true, {true, true}, 0},
      {false, true, {true, true, true}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.in_place ? "in place" : "ordinary")
                                      << (c.one_texture ? ", one texture, " : ", two textures, ") << c.enabled.size()
                                      << " stages");
    const auto pixels = ramp(16, 8);
    auto source = test::make_texture(pixels, 16, 8);
    auto destination = c.one_texture ? source : test::make_empty(16, 8);
    Chain chain(static_cast<int>(c.enabled.size()));
    for (std::size_t i = 0; i < c.enabled.size(); ++i) chain.filter->set_enabled(static_cast<int>(i), c.enabled[i]);
    chain.filter->process(source, destination, c.in_place);
    std::shared_ptr<TextureHolder> last;
    for (std::size_t i = 0; i < c.enabled.size(); ++i) {
      const auto& stage = *chain.stages[i];
      ASSERT_EQ(stage.runs, c.enabled[i] ? 1 : 0) << i;
      if (!stage.runs) continue;
      EXPECT_NE(stage.reads[0], stage.writes[0]) << i;
      EXPECT_EQ(stage.reads[0], last ? last : source) << i;
      last = stage.writes[0];
    }
    EXPECT_EQ(chain.filter->copies, c.copies);
    EXPECT_EQ(test::read_pixels(destination), pixels);
  }
}

// A source kept on the device only (the film chain's finite copy of a frame) has the frame's
// shape: the last stage writes the destination itself, with no copy after it.
TEST(FilterChain, DeviceOnlySourceStillEndsInTheDestination) {
  const auto pixels = ramp(16, 8);
  TextureDesc desc = test::make_texture(pixels, 16, 8)->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;
  auto source = TextureHolder::Make(gpu_queue(), desc);
  PassKernel(gpu_queue(), test::make_texture(pixels, 16, 8), source, true).process();
  auto destination = test::make_empty(16, 8);
  Chain chain(2);
  chain.filter->process(source, destination, false);
  EXPECT_EQ(chain.filter->copies, 0);
  ASSERT_EQ(chain.stages[1]->writes.size(), 1u);
  EXPECT_EQ(chain.stages[1]->writes[0], destination);
  EXPECT_EQ(test::read_pixels(destination), pixels);
}

// The last stage that runs writes the destination itself, also when a stage after it in the
// list is off: no copy follows, and only the stages before it use an intermediate.
TEST(FilterChain, StagesOffOrdinaryRunWritesTheDestinationFromTheLastRunningStage) {
  const auto pixels = ramp(16, 8);
  auto source = test::make_texture(pixels, 16, 8);
  {
    SCOPED_TRACE("middle stage off");
    auto destination = test::make_empty(16, 8);
    Chain chain(3);
    chain.filter->set_enabled(1, false);
    chain.filter->process(source, destination, false);
    EXPECT_EQ(chain.stages[0]->runs, 1);
    EXPECT_EQ(chain.stages[2]->runs, 1);
    EXPECT_EQ(chain.filter->copies, 0);
    EXPECT_NE(chain.stages[0]->writes[0], destination);
    EXPECT_EQ(chain.stages[2]->writes[0], destination);
    EXPECT_EQ(chain.stages[2]->reads[0], chain.stages[0]->writes[0]);
    EXPECT_EQ(chain.stages[0]->writes[0]->get_desc().mem_flags, TextureDesc::kDeviceOnly);
    EXPECT_EQ(test::read_pixels(destination), pixels);
  }
  {
    SCOPED_TRACE("last two stages off, then first and last of four on");
    auto destination = test::make_empty(16, 8);
    Chain chain(4);
    chain.filter->set_enabled(2, false);
    chain.filter->set_enabled(3, false);
    chain.filter->process(source, destination, false);
    EXPECT_EQ(chain.filter->copies, 0);
    EXPECT_NE(chain.stages[0]->writes[0], destination);
    EXPECT_EQ(chain.stages[1]->writes[0], destination);
    EXPECT_EQ(chain.stages[1]->reads[0], chain.stages[0]->writes[0]);
    EXPECT_EQ(test::read_pixels(destination), pixels);
  }
  {
    SCOPED_TRACE("three of four on: ping, pong, destination");
    auto destination = test::make_empty(16, 8);
    Chain chain(4);
    chain.filter->set_enabled(3, false);
    chain.filter->process(source, destination, false);
    EXPECT_EQ(chain.filter->copies, 0);
    EXPECT_NE(chain.stages[0]->writes[0], chain.stages[1]->writes[0]);
    EXPECT_NE(chain.stages[1]->writes[0], destination);
    EXPECT_EQ(chain.stages[2]->reads[0], chain.stages[1]->writes[0]);
    EXPECT_EQ(chain.stages[2]->writes[0], destination);
    EXPECT_EQ(test::read_pixels(destination), pixels);
  }
}

TEST(FilterChain, AllEnabledWritesDestinationWithoutCopy) {
  const auto pixels = ramp(16, 8);
  auto source = test::make_texture(pixels, 16, 8);
  auto destination = test::make_empty(16, 8);
  Chain chain(3);
  chain.filter->process(source, destination, false);
  EXPECT_EQ(chain.filter->copies, 0);
  EXPECT_EQ(chain.stages[2]->writes[0], destination);
  EXPECT_EQ(test::read_pixels(destination), pixels);
}

TEST(FilterChain, AllDisabledCopiesOnceInEitherMode) {
  for (bool in_place : {false, true}) {
    const auto pixels = ramp(8, 4);
    auto source = test::make_texture(pixels, 8, 4);
    auto destination = test::make_empty(8, 4);
    Chain chain(2);
    chain.filter->set_enabled(0, false);
    chain.filter->set_enabled(1, false);
    chain.filter->process(source, destination, in_place);
    EXPECT_EQ(chain.filter->copies, 1) << in_place;
    EXPECT_EQ(chain.stages[0]->runs + chain.stages[1]->runs, 0);
    EXPECT_EQ(test::read_pixels(destination), pixels);
  }
}

TEST(FilterChain, EmptySourceOrSameTextureDispatchesNothing) {
  Chain chain(2);
  auto destination = test::make_flat(4, 4, 0.25f, 0.5f, 0.75f);
  chain.filter->process(nullptr, destination, false);
  EXPECT_EQ(chain.stages[0]->runs, 0);
  EXPECT_EQ(chain.filter->copies, 0);

  CountingFilter empty;
  empty.process(destination, destination, false);
  EXPECT_EQ(empty.copies, 0);
  const auto out = test::read_pixels(destination);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
}

TEST(FilterChain, SwitchesAndLookup) {
  Chain chain(2);
  auto outsider = std::make_shared<CountingStage>();
  EXPECT_FALSE(chain.filter->set_enabled(-1, false));
  EXPECT_FALSE(chain.filter->set_enabled(2, false));
  EXPECT_EQ(chain.filter->index_of(chain.stages[1]), 1);
  EXPECT_EQ(chain.filter->index_of(outsider), -1);
  EXPECT_FALSE(chain.filter->set_enabled(outsider, false));

  // A kernel inside a sub-chain is not an item of the outer chain.
  Filter outer(gpu_queue(), nullptr, nullptr);
  outer.add(std::static_pointer_cast<Filter>(chain.filter), true, true);
  EXPECT_EQ(outer.index_of(chain.stages[0]), -1);

  EXPECT_EQ(outer.get_name(), "tessaran::Filter");
  outer.name = "Outer";
  EXPECT_EQ(outer.get_name(), "Outer");
}

TEST(FilterChain, SmallerSourceGivesIntermediatesItsDescription) {
  auto source = test::make_texture(ramp(8, 4), 8, 4);
  auto destination = test::make_empty(16, 8);
  Chain chain(2);
  chain.filter->process(source, destination, false);
  ASSERT_EQ(chain.stages[0]->writes.size(), 1u);
  EXPECT_EQ(chain.stages[0]->writes[0]->get_width(), 8u);
  EXPECT_EQ(chain.stages[0]->writes[0]->get_height(), 4u);
  EXPECT_EQ(chain.filter->copies, 1);
}

TEST(FilmFilter, EverySectionUnavailableIsBitIdentical) {
  const auto pixels = test::random_frame(37, 23, 11, -0.5f, 2.0f);
  auto source = test::make_texture(pixels, 37, 23);
  auto destination = test::make_empty(37, 23);
  processor::Film film(gpu_queue(), test::unavailable_state());
  EXPECT_EQ(film.base->size(), 0u);
  EXPECT_EQ(film.post->size(), 0u);
  film.set_source(source);
  film.set_destination(destination);
  film.process();
  EXPECT_EQ(test::read_pixels(destination), pixels);
}

TEST(FilmFilter, OutputSectionAloneBlendsTheSourceWithItself) {
  const auto pixels = test::random_frame(19, 11, 5, 0.0f, 1.0f);
  auto source = test::make_texture(pixels, 19, 11);
  auto destination = test::make_empty(19, 11);
  State state = test::unavailable_state();
  state.output.available = true;
  state.output.opacity.value = 30.0f;
  processor::Film film(gpu_queue(), state);
  EXPECT_EQ(film.post->size(), 1u);
  // Fed through process(source, destination, in_place): the override of set_source still
  // hands the frame to the blend.
  film.process(source, destination, false);
  const auto out = test::read_pixels(destination);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], pixels[i], 1e-6) << i;
}

// Given the host's rows, the film filter writes them itself only when the output blend is the
// frame's last pass, and then exactly the frame it writes into a destination without them;
// with a pass after the blend (the gate weave) the rows stay as they were and the destination
// gets the frame.
TEST(FilmFilter, OutputRowsTakeTheFrameOnlyWhenTheBlendIsTheLastPass) {
  const std::uint64_t w = 29, h = 13;
  const auto pixels = test::random_frame(w, h, 31, 0.0f, 1.0f);
  auto source = test::make_texture(pixels, w, h);
  State state = test::unavailable_state();
  state.output.available = true;
  state.output.opacity.value = 70.0f;
  state.input.available = true;
  state.input.enabled = true;
  state.input.wb.temperature.value = 30.0f;
  state.gate_weave.available = true;
  for (bool weave : {false, true}) {
    SCOPED_TRACE(weave ? "gate weave on" : "blend last");
    state.gate_weave.enabled = weave;
    auto reference = test::make_empty(w, h);
    processor::Film(gpu_queue(), state).process(source, reference, false);
    const auto expected = test::read_pixels(reference);

    std::vector<float> memory(w * h * 4, -7.0f);
    auto rows = OutputRows::wrap(gpu_queue(), memory.data(), w, h);
    ASSERT_TRUE(rows);
    auto destination = test::make_flat(w, h, -3.0f, -3.0f, -3.0f, -3.0f);
    processor::Film film(gpu_queue(), state);
    film.set_output_rows(rows.get());
    film.process(source, destination, false);
    ASSERT_FALSE(rows->finish());
    EXPECT_EQ(film.wrote_output_rows(), !weave);
    const auto in_destination = test::read_pixels(destination);
    EXPECT_EQ(weave ? in_destination : memory, expected);
    EXPECT_EQ(weave ? memory : in_destination, weave ? std::vector<float>(w * h * 4, -7.0f)
                                                     : std::vector<float>(w * h * 4, -3.0f));
    EXPECT_NE(expected, pixels) << "the chain changes the frame";
  }
}

}  // namespace
}  // namespace tessaran

namespace tessaran {
namespace {

TEST(FilmFilter, DefaultStateGrainsAndSwitchedOffStagesPassTheFrame) {
  const std::uint64_t w = 96, h = 54;
  const auto pixels = test::random_frame(w, h, 21, 0.1f, 0.9f);
  auto source = test::make_texture(pixels, w, h);

  State state;  // white balance made but off, film grain on, output blend
  // The film look's own sections (on in the default State) are tested stage by stage.
  state.film.enabled = false;
  state.expand.enabled = false;
  state.print_options.enabled = false;
  state.grain_options.canvas_size.width = 5200.0f * h / 1080.0f;
  state.grain_options.canvas_size.height = 3100.0f * h / 1080.0f;
  auto grained = test::make_empty(w, h);
  processor::Film film(gpu_queue(), state);
  film.set_source(source);
  film.set_destination(grained);
  film.process();
  const auto out = test::read_pixels(grained);
  double diff = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_TRUE(std::isfinite(out[i]));
    if (i % 4 != 3) diff += std::fabs(out[i] - pixels[i]);
  }
  EXPECT_GT(diff / (w * h * 3), 0.005);

  state.grain_options.enabled = false;
  auto passed = test::make_empty(w, h);
  processor::Film off(gpu_queue(), state);
  off.process(source, passed, false);
  EXPECT_EQ(test::read_pixels(passed), pixels);
}

}  // namespace
}  // namespace tessaran
