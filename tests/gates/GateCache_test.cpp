// The gate texture cache on the OpenCL device: frame choice, fitting and splitting, keys, the
// perforation sets of each mode, failures, and requesters with different settings.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "framework/gates/GateCache.h"
#include "framework/gates/GateRepository.h"
#include "gates/support/CleanCache.h"
#include "gates/support/Synthetic.h"
#include "support/Gpu.h"

namespace tessaran {
namespace {

using gates_test::synthetic_format;
using gates_test::SyntheticLayout;

TextureDesc size(std::uint64_t width, std::uint64_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  return desc;
}

GateRequest request_for(const std::shared_ptr<const OverscanBundleDefinition>& bundle,
                        const std::string& style = "film_gate_neat_normal", bool static_gate = true) {
  GateRequest request{bundle, states::Overscan()};
  request.overscan.gate_shape_id = style;
  request.overscan.static_gate = static_gate;
  return request;
}

std::string plugin_log() {
  const char* path = std::getenv("TESSARAN_LOGFILE");
  std::ifstream in(path ? path : "");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class GateCache : public gates_test::CleanGateCache {
 protected:
  std::shared_ptr<impl::gates_cache> cache = gates_cache_instance();
  void* queue = test::suite_queue();
};

TEST_F(GateCache, NothingWithoutAFormatOrAStyleOfIt) {
  const auto format = synthetic_format();
  EXPECT_EQ(cache->get(queue, size(64, 36), false, GateRequest{}), nullptr);
  EXPECT_EQ(cache->get_perforation(queue, size(16, 36), true, GateRequest{}, 0), nullptr);
  const std::size_t before = occurrences(plugin_log(), "Gate no_such_style not found");
  const auto request = request_for(format->bundle, "no_such_style");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cache->get(queue, size(64, 36), false, request), nullptr);
    EXPECT_EQ(cache->get_perforation(queue, size(16, 36), true, request, 1), nullptr);
  }
  // Reported when the settings are first seen, not with every frame.
  EXPECT_EQ(occurrences(plugin_log(), "GateCache exception: Tessaran error: Gate no_such_style not found: "),
            before + 1);
}

TEST_F(GateCache, AStaticGateKeepsOneFrameAndItsStripsAndHitsTheCache) {
  const auto format = synthetic_format();
  auto request = request_for(format->bundle);
  const auto first = cache->get(queue, size(64, 36), false, request);
  ASSERT_NE(first, nullptr);
  const auto left = cache->get_perforation(queue, size(16, 36), true, request, 0);
  const auto right = cache->get_perforation(queue, size(16, 36), true, request, 1);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  for (int t = 0; t < 20; ++t) {
    request.frame_time = t;
    EXPECT_EQ(cache->get(queue, size(64, 36), false, request), first);
    EXPECT_EQ(cache->get_perforation(queue, size(16, 36), true, request, 0), left);
    EXPECT_EQ(cache->get_perforation(queue, size(16, 36), true, request, 1), right);
  }
}

TEST_F(GateCache, AChangingGateShowsEveryFrameNeverTwiceInARowWhateverTheRenderOrder) {
  const auto format = synthetic_format();
  auto request = request_for(format->bundle, "film_gate_neat_normal", false);
  request.seed = 9;
  std::vector<int> frames;
  for (int t = -500; t < 500; ++t) {
    request.frame_time = t;
    const auto split = cache->get(queue, size(64, 36), false, request);
    ASSERT_NE(split, nullptr);
    frames.push_back(split->frame);
  }
  for (std::size_t i = 1; i < frames.size(); ++i) ASSERT_NE(frames[i], frames[i - 1]) << i;
  EXPECT_EQ(std::set<int>(frames.begin(), frames.end()).size(), 10u);
  // The same frame time again, backwards, fractional (a motion-blur sample) or from a fresh
  // cache picks the same art; another seed picks others.
  cache->clear();
  int other_seed_differs = 0;
  for (int t = 499; t >= -500; t -= 7) {
    request.frame_time = t + 0.25;
    EXPECT_EQ(cache->get(queue, size(64, 36), false, request)->frame, frames[static_cast<std::size_t>(t + 500)]) << t;
    other_seed_differs += gate_frame(GateRequest{nullptr, request.overscan, 10, double(t)}, 10) !=
                          frames[static_cast<std::size_t>(t + 500)];
  }
  EXPECT_GT(other_seed_differs, 100);
  // The OFF style has one frame, which every request shows.
  for (bool static_gate : {true, false}) {
    auto off = request_for(format->bundle, "film_gate_empty", static_gate);
    for (int t = 0; t < 5; ++t) {
      off.frame_time = t;
      EXPECT_EQ(cache->get(queue, size(64, 36), false, off)->frame, 0);
    }
  }
}

TEST(GateSequence, EveryRunShowsEachFrameOnceAndNeighboursDiffer) {
  for (const int count : {1, 2, 3, 4, 10}) {
    SCOPED_TRACE(count);
    std::vector<int> seen;
    for (std::int64_t p = -3 * count; p < 40 * count; ++p) seen.push_back(sequence_frame(4, 99, p, count));
    for (std::size_t i = 0; i < seen.size(); ++i) {
      ASSERT_GE(seen[i], 0);
      ASSERT_LT(seen[i], count);
      if (i > 0 && count > 1) ASSERT_NE(seen[i], seen[i - 1]) << i;
    }
    for (std::size_t run = 0; run + count <= seen.size(); run += static_cast<std::size_t>(count))
      EXPECT_EQ(std::set<int>(seen.begin() + run, seen.begin() + run + count).size(), static_cast<std::size_t>(count));
  }
}

TEST_F(GateCache, SplitsTheFittedFrameIntoItsQuarters) {
  const auto super35 = gate_repository_instance().get(gate_repo::default_gate_key());
  struct Case {
    std::uint64_t width, height;  // target
    std::uint64_t fitted_height, side, middle, band;
  };
  for (const Case c : {Case{4096, 2254, 2254, 1024, 2048, 564}, Case{1921, 1081, 1057, 481, 959, 265}}) {
    SCOPED_TRACE(c.width);
    const auto split = cache->get(queue, size(c.width, c.height), false, request_for(super35));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->desc.width, c.width);
    EXPECT_EQ(split->desc.height, c.fitted_height);
    EXPECT_EQ(split->left->get_width(), c.side);
    EXPECT_EQ(split->left->get_height(), c.fitted_height);
    EXPECT_EQ(split->right->get_width(), c.side);
    EXPECT_EQ(split->right->get_height(), c.fitted_height);
    EXPECT_EQ(split->top->get_width(), c.middle);
    EXPECT_EQ(split->top->get_height(), c.band);
    EXPECT_EQ(split->bottom->get_width(), c.middle);
    EXPECT_EQ(split->bottom->get_height(), c.band);
  }
}

// A frame is used as it is only when it already has the fitted width and height; a frame
// whose height merely equals the target's is still scaled to the gate size.
TEST_F(GateCache, AFrameIsUsedUnscaledOnlyAtTheFittedSize) {
  SyntheticLayout layout;
  layout.width = 200;
  layout.height = 100;
  layout.x0 = 40, layout.x1 = 160, layout.y0 = 20, layout.y1 = 80;
  const auto format = synthetic_format(layout);
  struct Case {
    std::uint64_t width, height, fitted_width, fitted_height;
  };
  for (const Case c : {Case{200, 50, 200, 100}, Case{400, 100, 400, 200}, Case{100, 100, 100, 50}}) {
    SCOPED_TRACE(c.width);
    const auto split = cache->get(queue, size(c.width, c.height), false, request_for(format->bundle));
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->desc.width, c.fitted_width);
    EXPECT_EQ(split->desc.height, c.fitted_height);
    EXPECT_EQ(split->left->get_height(), c.fitted_height);
  }
  // The unscaled frame keeps its pixels: the gate (red n / 256 for frame n), clear from the
  // window's first column on.
  const auto split = cache->get(queue, size(200, 50), false, request_for(format->bundle));
  const auto left = test::read_floats(split->left);
  const auto texel = [&](std::size_t x, std::size_t y) { return &left[(y * split->left->get_width() + x) * 4]; };
  EXPECT_FLOAT_EQ(texel(0, 50)[0], float(split->frame) / 256.0f);
  EXPECT_FLOAT_EQ(texel(39, 50)[3], 255.0f / 256.0f);
  EXPECT_FLOAT_EQ(texel(40, 50)[3], 0.0f);
  EXPECT_FLOAT_EQ(texel(40, 19)[3], 255.0f / 256.0f);
}

// Sizes whose weighted sum once made the same key ((1920, 1080) and (1919, 1180)) get their
// own textures.
TEST_F(GateCache, KeysOfDifferentSizesNeverMeet) {
  const auto format = synthetic_format();
  const auto request = request_for(format->bundle);
  const auto a = cache->get(queue, size(1920, 1080), false, request);
  const auto b = cache->get(queue, size(1919, 1180), false, request);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->desc.width, 1920u);
  EXPECT_EQ(b->desc.width, 1919u);
  EXPECT_EQ(cache->get(queue, size(1920, 1080), false, request), a);
}

// Textures serve every queue of the context they were made in, and only those; a context the
// host frees cannot hand its textures to a new context that happens to get the same handle.
TEST_F(GateCache, TexturesBelongToTheirContextNotToAQueueHandle) {
  const auto format = synthetic_format();
  const auto request = request_for(format->bundle);
  const auto first = cache->get(queue, size(64, 36), false, request);
  cl_command_queue sibling = test::borrow_queue();  // another queue of the pool's context
  ASSERT_NE(static_cast<void*>(sibling), queue);
  EXPECT_EQ(cache->get(sibling, size(64, 36), false, request), first);

  cl_device_id device = nullptr;
  ASSERT_EQ(clGetCommandQueueInfo(static_cast<cl_command_queue>(queue), CL_QUEUE_DEVICE, sizeof device, &device,
                                  nullptr),
            CL_SUCCESS);
  std::vector<std::shared_ptr<const OverscanSplit>> splits;
  for (int round = 0; round < 3; ++round) {
    cl_int status = CL_SUCCESS;
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl_command_queue own = clCreateCommandQueueWithProperties(context, device, nullptr, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    const auto split = cache->get(own, size(64, 36), false, request);
    ASSERT_NE(split, nullptr);
    for (const auto& earlier : splits) EXPECT_NE(split, earlier) << round;
    EXPECT_NE(split, first);
    splits.push_back(split);
    clReleaseCommandQueue(own);
    clReleaseContext(context);
  }
}

TEST_F(GateCache, PerforationsComeFromTheSetOfTheMode) {
  const auto format = synthetic_format();
  struct Case {
    int mode;
    float grey;
  };
  // Mode OFF takes its (hidden) strips from the positive set, also when it is the first mode
  // the cache sees.
  for (const Case c : {Case{states::kPerforationOff, 0.75f}, Case{states::kPerforationNegative, 0.25f},
                       Case{states::kPerforationPositive, 0.75f}}) {
    SCOPED_TRACE(c.mode);
    cache->clear();
    auto request = request_for(format->bundle);
    request.overscan.perforation_mode = c.mode;
    // Without a static gate the strips change every frame, the left and right ones of a frame
    // differ, and so do the right one of a frame and the left one of the next.
    request.overscan.static_gate = false;
    const auto& set = c.mode == states::kPerforationNegative ? format->bundle->negative_perforation
                                                             : format->bundle->positive_perforation;
    const int strips = static_cast<int>(set.frames->size());
    int last = -1;
    for (int t = 0; t < 15; ++t) {
      request.frame_time = t;
      for (const int side : {0, 1}) {
        const auto strip = cache->get_perforation(queue, size(16, 36), true, request, side);
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(strip->texture, nullptr);
        ASSERT_NE(strip->frame, last);
        EXPECT_EQ(strip->frame, perforation_frame(request, side, strips));
        last = strip->frame;
      }
    }
    const auto strip = cache->get_perforation(queue, size(16, 36), true, request, 0);
    EXPECT_EQ(strip->texture->get_width(), 8u);
    const auto pixels = test::read_floats(strip->texture);
    // The middle of the band, past the softening of its edges.
    const std::size_t middle = (std::size_t(18) * 8 + 4) * 4;
    EXPECT_NEAR(pixels[middle], c.grey * 255.0f / 256.0f, 0.01f);
    EXPECT_GT(pixels[middle + 3], 0.9f);
  }
}

TEST_F(GateCache, AFrameThatDoesNotDecodeIsReportedOnceAndShowsNoGate) {
  const auto format = synthetic_format({}, "spoiled");
  gates_test::spoil(*format, 0);
  const std::string line = " **** Gate patch cache error: image buffer is not VALID. message = ";
  const std::size_t before = occurrences(plugin_log(), line);
  const auto request = request_for(format->bundle);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cache->get(queue, size(64, 36), false, request), nullptr);
  EXPECT_EQ(occurrences(plugin_log(), line), before + 1);
  // A cleared cache remembers no frame: it tries (and reports) this one again, and frames that
  // later take the same memory are decoded.
  cache->clear();
  EXPECT_EQ(cache->get(queue, size(64, 36), false, request), nullptr);
  EXPECT_EQ(occurrences(plugin_log(), line), before + 2);
}

// Two requesters with different settings (here the flip) each keep their own frame and
// textures, however their requests interleave.
TEST_F(GateCache, RequestersWithDifferentSettingsKeepTheirOwnGates) {
  const auto format = synthetic_format();
  auto plain = request_for(format->bundle);
  auto flipped = plain;
  flipped.overscan.flip = true;
  const auto a = cache->get(queue, size(64, 36), false, plain);
  const auto b = cache->get(queue, size(64, 36), false, flipped);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cache->get(queue, size(64, 36), false, plain), a);
    EXPECT_EQ(cache->get(queue, size(64, 36), false, flipped), b);
  }
  EXPECT_EQ(cache->binding_count(), 2u);
  // The flipped frame's right piece is the plain frame's left piece mirrored (in alpha, which
  // all frames share).
  const auto left = test::read_floats(a->left);
  const auto right = test::read_floats(b->right);
  const std::uint64_t w = a->left->get_width(), h = a->left->get_height();
  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      const std::size_t i = (y * w + x) * 4, j = (y * w + (w - 1 - x)) * 4;
      ASSERT_EQ(left[i + 3], right[j + 3]) << x << "," << y;
    }
  }
  // Only a few settings are kept; the least recently used go first.
  for (int i = 0; i < 6; ++i) {
    auto other = plain;
    other.overscan.exposure = float(i + 1);
    cache->get(queue, size(64, 36), false, other);
  }
  EXPECT_EQ(cache->binding_count(), impl::gates_cache::kMaxBindings);
  cache->clear();
  EXPECT_EQ(cache->binding_count(), 0u);
}

TEST_F(GateCache, DefocusBlursTheGateOnlyAboveItsMinimum) {
  SyntheticLayout layout;
  layout.width = 640, layout.height = 360;
  layout.x0 = 100, layout.x1 = 540, layout.y0 = 90, layout.y1 = 270;
  const auto format = synthetic_format(layout);
  for (float defocus : {0.0f, 100.0f}) {
    auto request = request_for(format->bundle);
    request.overscan.gate_defocus.value = defocus;
    const auto split = cache->get(queue, size(640, 360), false, request);
    ASSERT_NE(split, nullptr);
    // Row 180 of the left piece crosses the window edge at column 100.
    const auto left = test::read_floats(split->left);
    const std::uint64_t w = split->left->get_width();
    std::size_t partial = 0;
    for (std::uint64_t x = 0; x < w; ++x) {
      const float a = left[(180 * w + x) * 4 + 3];
      if (a > 0.02f && a < 0.97f) ++partial;
    }
    if (defocus == 0.0f) {
      EXPECT_EQ(partial, 0u);
    } else {
      EXPECT_GE(partial, 2u);  // 25 pixels at 3840 wide: 2.3 at 360 high
    }
  }
}

}  // namespace
}  // namespace tessaran
