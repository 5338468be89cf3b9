// Bad input and odd requests: the plug-in logs, tells the host, writes a frame where it can and
// never crashes or writes outside the images.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "ofx/api/ofxMessage.h"

#include "ofx/FeatureMask.h"
#include "ofx/MemoryWarning.h"
#include "profiles/support/Fixtures.h"
#include "render/support/Harness.h"

namespace render_test {
namespace {

using ofxhost::FloatImage;

std::size_t error_count() {
  std::size_t n = 0;
  for (const auto& m : ofxhost::Host::instance().messages()) n += m.type == kOfxMessageError;
  return n;
}

// Thumbnail-sized windows used to be skipped without writing: the host then showed whatever
// its buffer held. They now get the source through unchanged, but only when the window is the
// whole frame: the same size anywhere inside a larger frame is a region like any other.
TEST(Windows, ThumbnailWindowsGetTheSourceThrough) {
  auto instance = make_instance(plugin());
  use_small_canvas(*instance);
  ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
  for (auto [w, h] : {std::pair{200, 180}, std::pair{550, 500}}) {
    const FloatImage source = ramp_frame(w, h);
    const Rendered out = render(*instance, source, false);
    ASSERT_EQ(out.status, kOfxStatOK);
    EXPECT_EQ(out.image.pixels, source.pixels) << w << "x" << h;
  }
  // One more row and it is a frame like any other.
  const FloatImage source = ramp_frame(200, 181);
  const Rendered out = render(*instance, source, false);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_GT(changed_pixels(out.image, source, 1e-3f), 0u);

  // A 200x180 window inside a 400x300 frame (the processor works on the whole image).
  const FloatImage large = ramp_frame(400, 300);
  ofxhost::RenderOptions inside;
  inside.window = OfxRectI{100, 60, 300, 240};
  const Rendered region = render(*instance, large, false, inside);
  ASSERT_EQ(region.status, kOfxStatOK);
  EXPECT_GT(changed_pixels(region.image, large, 1e-3f), 1000u);
}

TEST(Windows, EmptyWindowIsLoggedAndTheFrameStillWritten) {
  auto instance = make_instance(plugin());
  use_small_canvas(*instance);
  const FloatImage source = ramp_frame(64, 48);
  ofxhost::RenderOptions options;
  options.window = OfxRectI{10, 10, 10, 10};
  const Rendered out = render(*instance, source, false, options);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_TRUE(all_finite(out.image));
  EXPECT_NE(ofx_log().find(" *** Plugin::render: empty render window"), std::string::npos);
}

TEST(Images, NonFiniteSourceValuesAreLoggedAndRendered) {
  auto instance = make_instance(plugin());
  use_small_canvas(*instance);
  FloatImage source = ramp_frame(64, 48);
  source.pixel(3, 3)[0] = std::numeric_limits<float>::quiet_NaN();
  source.pixel(5, 7)[1] = std::numeric_limits<float>::infinity();
  source.pixel(9, 2)[2] = -std::numeric_limits<float>::infinity();
  const Rendered out = render(*instance, source, false);
  ASSERT_EQ(out.status, kOfxStatOK);
  EXPECT_NE(ofx_log().find("source holds 3 non-finite values"), std::string::npos);
  EXPECT_EQ(max_alpha_difference_half(out.image, source), 0.0f);
  // The host-queue path takes the same frame without a crash.
  EXPECT_EQ(render(*instance, source, true).status, kOfxStatOK);
}

struct BadImageCase {
  const char* name;
  ofxhost::InstanceOptions instance;
  ofxhost::RenderOptions render;
  const char* text;  // part of the host message
};

// Each of these used to be taken as a good frame (with a null queue, an overrun or a
// mismatched copy). Now: a failure status, one error message, and no write.
TEST(Images, UnusableImagesFailWithOneMessage) {
  ofxhost::InstanceOptions unconnected;
  unconnected.source_connected = false;
  ofxhost::RenderOptions shifted;
  shifted.source_bounds = OfxRectI{1, 0, 65, 48};
  const BadImageCase cases[] = {
      {"unconnected source", unconnected, {}, "Source clip is not connected"},
      {"source bounds differ", {}, shifted, "differ from output bounds"},
  };
  for (const auto& c : cases) {
    for (bool opencl : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (opencl ? " (host queue)" : " (host memory)"));
      ofxhost::Instance instance(plugin(), kOfxImageEffectContextFilter, c.instance);
      ASSERT_EQ(instance.status(), kOfxStatOK);
      ofxhost::Host::instance().clear_messages();
      const FloatImage source = ramp_frame(64, 48);
      const Rendered out = render(instance, source, opencl, c.render);
      EXPECT_NE(out.status, kOfxStatOK);
      ASSERT_EQ(error_count(), 1u);
      EXPECT_NE(ofxhost::Host::instance().messages()[0].text.find(c.text), std::string::npos)
          << ofxhost::Host::instance().messages()[0].text;
      EXPECT_EQ(out.image.pixels[0], -7.0f);  // the output was not touched
    }
  }
}

TEST(Images, HalfFloatOutputIsRefusedAsUnsupported) {
  ofxhost::InstanceOptions half;
  half.output_depth = kOfxBitDepthHalf;
  ofxhost::Instance instance(plugin(), kOfxImageEffectContextFilter, half);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  // The plug-in asks for float in its clip preferences; a host that cannot give it hands half
  // floats all the same.
  instance.effect().find_clip(kOfxImageEffectOutputClipName)->props().set_string(kOfxImageEffectPropPixelDepth,
                                                                                kOfxBitDepthHalf);
  ofxhost::Host::instance().clear_messages();
  const Rendered out = render(instance, ramp_frame(32, 32), false);
  EXPECT_EQ(out.status, kOfxStatErrUnsupported);
  ASSERT_EQ(error_count(), 1u);
  EXPECT_EQ(ofxhost::Host::instance().messages()[0].text, "kOfxStatErrUnsupported");
  EXPECT_NE(ofx_log().find(" *** Plugin::render: depth = 3, component = 1"), std::string::npos);
}

// A failure inside the chain writes the source through (so a host that shows the frame anyway
// shows something sensible) but reports a failure, with exactly one host message.
TEST(ChainFailure, FailsTheRenderWithOneMessageAndWritesTheSource) {
  for (bool opencl : {false, true}) {
    SCOPED_TRACE(opencl ? "host queue" : "host memory");
    auto instance = make_instance(plugin_at(chain_failure_bundle_path()));
    ASSERT_EQ(choose(*instance, "precisionComputation", "normal"), kOfxStatOK);
    ofxhost::Host::instance().clear_messages();
    const FloatImage source = ramp_frame(64, 48);
    const Rendered out = render(*instance, source, opencl);
    EXPECT_EQ(out.status, kOfxStatFailed);
    ASSERT_EQ(error_count(), 1u);
    EXPECT_NE(ofxhost::Host::instance().messages()[0].text.find("clEnqueueNDRangeKernel failed"), std::string::npos);
    EXPECT_EQ(out.image.pixels, source.pixels);
  }
}

// The warning is throttled, the failure status never is (see Processor::process).
// A frame wider than the device's images: nothing ran out, so neither the message nor the
// status may say memory did; the message names the limit and the size.
TEST(Images, FrameBeyondTheDeviceImageLimitFailsNamingTheLimit) {
  auto* device = ofxhost::OpenCLDevice::get();
  ASSERT_NE(device, nullptr);
  std::size_t most = 0;
  ASSERT_EQ(clGetDeviceInfo(device->device(), CL_DEVICE_IMAGE2D_MAX_WIDTH, sizeof most, &most, nullptr), CL_SUCCESS);
  const int width = static_cast<int>(most) + 16;
  auto instance = make_instance(plugin());
  use_small_canvas(*instance);
  for (bool opencl : {false, true}) {
    ofxhost::Host::instance().clear_messages();
    const Rendered out = render(*instance, flat_frame(width, 4, 0.5f), opencl);
    EXPECT_EQ(out.status, kOfxStatFailed) << (opencl ? "host queue" : "host memory");
    ASSERT_EQ(error_count(), 1u);
    const std::string text = ofxhost::Host::instance().messages()[0].text;
    EXPECT_NE(text.find("width of " + std::to_string(width) + " exceeds the device's limit of " +
                        std::to_string(most) + " by 16"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("memory"), std::string::npos) << text;
    EXPECT_EQ(text.find("alloc"), std::string::npos) << text;
  }
  // A frame within the limit renders on the same instance afterwards.
  EXPECT_EQ(render(*instance, flat_frame(64, 4, 0.5f), false).status, kOfxStatOK);
}

TEST(MemoryWarning, OneWarningEverySixSeconds) {
  EXPECT_TRUE(tessaran::ofx::claim_memory_warning(1000));
  EXPECT_FALSE(tessaran::ofx::claim_memory_warning(1003));
  EXPECT_FALSE(tessaran::ofx::claim_memory_warning(1005));
  EXPECT_TRUE(tessaran::ofx::claim_memory_warning(1006));
  EXPECT_FALSE(tessaran::ofx::claim_memory_warning(1000));
}

TEST(FeatureMask, EditionMaskMakesInputGrainAndOutputAvailable) {
  tessaran::State s;
  tessaran::ofx::apply_feature_mask(s, 65797);
  EXPECT_TRUE(s.input.available);
  EXPECT_TRUE(s.input.enabled);
  EXPECT_FALSE(s.input.camera.available);
  EXPECT_TRUE(s.input.ca_reduction.available);
  EXPECT_FALSE(s.input.developer.available);
  EXPECT_TRUE(s.grain_options.available);
  EXPECT_TRUE(s.output.available);
  EXPECT_FALSE(s.output.false_colors.available);
  for (bool flag : {s.film.available, s.film_compression.available, s.expand.available, s.print_options.available,
                    s.print_options.color_head.available, s.print_options.print_media.available,
                    s.halation_options.available, s.bloom_options.available, s.vignette_options.available,
                    s.film_breath.available, s.gate_weave.available, s.film_damage.available, s.overscan.available,
                    s.blur.available, s.color_checker.available}) {
    EXPECT_FALSE(flag);
  }
}

TEST(FeatureMask, PrintBitsSplitIntoPrintColourHeadAndMedia) {
  struct Case {
    std::uint32_t mask;
    bool print, head, media;
  };
  for (const Case c : {Case{0x20, true, false, false}, Case{0x80, false, true, false}, Case{0x4000, true, true, false},
                       Case{0xe0, true, true, true}, Case{0x40, false, false, false}}) {
    tessaran::State s;
    tessaran::ofx::apply_feature_mask(s, c.mask);
    EXPECT_EQ(s.print_options.available, c.print) << std::hex << c.mask;
    EXPECT_EQ(s.print_options.color_head.available, c.head) << std::hex << c.mask;
    EXPECT_EQ(s.print_options.print_media.available, c.media) << std::hex << c.mask;
    EXPECT_FALSE(s.input.available);
  }
}

// A fresh install: no profile has been downloaded, every store is empty, and no profile is
// chosen. That is no error: five frames of either edition, rendered by a new process as a host
// without string choices does, leave no ERROR line in either log.
TEST(FreshInstall, EmptyStoresLogNoError) {
  using tessaran::test::quote;
  const std::string dir = tessaran::test::fresh_directory("fresh-install");
  const std::string input = dir + "/in.png";
  ASSERT_EQ(tessaran::test::run_command("convert -size 32x16 gradient:gray20-gray80 " + quote(input)), 0);
  for (const std::string& bundle : {bundle_path(), full_bundle_path()}) {
    SCOPED_TRACE(bundle);
    const std::string root = tessaran::test::fresh_directory("fresh-install-" + fs::path(bundle).stem().string());
    const std::string command = "env TESSARAN_USER_LOCAL=" + quote(root + "/user") +
                                " TESSARAN_LOGFILE=" + quote(root + "/plugin.log") +
                                " OFX_PLUGIN_LOGFILE=" + quote(root + "/ofx.log") + " " + quote(TESSARAN_OFXHOST) +
                                " render " + quote(bundle) + " --frames 5 --input " + quote(input) + " --output " +
                                quote(root + "/out.tif") + " 2>&1";
    std::string output;
    ASSERT_EQ(tessaran::test::run_command(command, &output), 0) << output;
    for (const char* log : {"/plugin.log", "/ofx.log"}) {
      std::istringstream lines(tessaran::test::read_text(root + log));
      for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace render_test
