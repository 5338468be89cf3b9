// Two instances rendering at once on four host threads each, one through the host's queue and
// one through the plug-in's own device pool. Instance-safe rendering lets the host run the
// instances in parallel; each instance's frames are serialised by the host.
//
// This is the plain-threads form of the check: a ThreadSanitizer build of the whole bundle
// and of PoCL's runtime would take longer than the suite's budget on the CI machine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

TEST(Parallel, TwoInstancesOnFourThreadsEachGiveSoundFrames) {
  const FloatImage grey = flat_frame(96, 64, 0.4f);
  auto reference_instance = make_instance(plugin());
  use_small_canvas(*reference_instance);
  const Rendered reference = render(*reference_instance, grey, false);
  ASSERT_EQ(reference.status, kOfxStatOK);
  const double reference_sd = difference_stats(reference.image, grey, 1).stddev;
  ASSERT_GT(reference_sd, 1e-3);

  auto a = make_instance(plugin());
  auto b = make_instance(plugin());
  use_small_canvas(*a);
  use_small_canvas(*b);
  // The second instance edits its parameters while the renders run.
  constexpr int kThreads = 4;
  constexpr int kFrames = 2;
  std::vector<Rendered> frames(2 * kThreads * kFrames);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreads; ++t) {
    threads.emplace_back([&, t] {
      ofxhost::Instance& instance = t < kThreads ? *a : *b;
      for (int f = 0; f < kFrames; ++f) {
        Rendered& r = frames[t * kFrames + f];
        r = render(instance, grey, t % 2 == 0);
        if (r.status != kOfxStatOK) ++failures;
        if (t == kThreads && f == 0 && instance.set_param("grainAmount", "45") != kOfxStatOK) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(failures.load(), 0);

  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& image = frames[i].image;
    ASSERT_TRUE(all_finite(image));
    EXPECT_EQ(max_alpha_difference_half(image, grey), 0.0f);
    const Stats s = difference_stats(image, grey, 1);
    // Same settings, so the same grain strength as the single render, and a mean close to the
    // input: a frame mixed up with another instance's or half written would miss both.
    EXPECT_NEAR(s.stddev, reference_sd, 0.35 * reference_sd);
    EXPECT_NEAR(s.mean, difference_stats(reference.image, grey, 1).mean, 3 * reference_sd);
  }
  // A frame is a function of its time and settings: the same frame rendered again, on any
  // thread and after any other, is the same grain.
  EXPECT_EQ(max_colour_difference(frames[0].image, frames[1].image), 0.0f);
}

}  // namespace
}  // namespace render_test
