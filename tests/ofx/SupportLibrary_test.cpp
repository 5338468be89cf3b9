// The OFX support library and the test host end to end, through a small probe effect written
// on the support library alone: parameters, messages, status exceptions, the log, and both
// image paths (the host's OpenCL buffers and queue, host memory on the host's threads).
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <new>
#include <regex>
#include <thread>

#include "common/Environment.h"
#include "ofx/support/Support.h"
#include "support/Bundle.h"
#include "tools/ofxhost/ImageFile.h"

namespace {

using ofxhost::FloatImage;
using ofxhost::Host;
using ofxhost::Instance;
using ofxhost::RenderOptions;

ofxhost::Plugin& probe() { return tessaran::test::test_bundle("TessaranProbe").plugin(0); }

FloatImage ramp(int w, int h) {
  FloatImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = image.pixel(x, y);
      p[0] = x / float(w);
      p[1] = y / float(h);
      p[2] = (x + y) % 7 / 7.f;
      p[3] = 0.25f + 0.5f * ((x * y) % 2);
    }
  return image;
}

// Output inside `window` must be source x gain (alpha kept); outside it the host's fill.
void expect_gain(const FloatImage& source, const FloatImage& output, float gain, OfxRectI window, float fill) {
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
      const float* s = source.pixel(x, y);
      const float* o = output.pixel(x, y);
      for (int c = 0; c < 4; ++c) {
        float want = inside ? (c < 3 ? s[c] * gain : s[c]) : fill;
        ASSERT_EQ(o[c], want) << "pixel " << x << "," << y << " channel " << c;
      }
    }
}

std::vector<ofxhost::Message> messages_with_id(const std::string& id) {
  std::vector<ofxhost::Message> found;
  for (const auto& m : Host::instance().messages())
    if (m.id == id) found.push_back(m);
  return found;
}

TEST(SupportLibrary, StatusExceptionsCarryTheStatusName) {
  EXPECT_STREQ(OFX::Exception::Suite(kOfxStatErrUnsupported).what(), "kOfxStatErrUnsupported");
  EXPECT_STREQ(OFX::Exception::Suite(kOfxStatErrValue).what(), "kOfxStatErrValue");
  EXPECT_EQ(OFX::Exception::Suite(kOfxStatErrValue).status(), kOfxStatErrValue);
  EXPECT_THROW(OFX::throwSuiteStatusException(kOfxStatErrMemory), std::bad_alloc);
  try {
    OFX::throwSuiteStatusException(kOfxStatFailed);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "kOfxStatFailed");
  }
}

TEST(SupportLibrary, RendersThroughHostOpenClBuffersAndHostMemory) {
  ASSERT_EQ(probe().load_and_describe(), kOfxStatOK);
  const FloatImage source = ramp(37, 23);
  struct Case {
    bool opencl;
    std::optional<OfxRectI> window;
    int padding;  // row bytes beyond the packed width, on both images
  };
  for (const Case& c : {Case{true, std::nullopt, 0}, Case{false, std::nullopt, 0}, Case{true, OfxRectI{3, 4, 30, 19}, 0},
                        Case{false, OfxRectI{0, 10, 37, 11}, 0}, Case{true, std::nullopt, 48},
                        Case{false, OfxRectI{5, 5, 20, 20}, 16}}) {
    SCOPED_TRACE(c.opencl ? "opencl" : "host memory");
    Instance instance(probe(), kOfxImageEffectContextFilter);
    ASSERT_EQ(instance.status(), kOfxStatOK);
    ASSERT_EQ(instance.set_param("gain", "0.5"), kOfxStatOK);
    FloatImage output(source.width, source.height, -1.f);
    RenderOptions options;
    options.opencl = c.opencl;
    options.window = c.window;
    options.source_row_padding = c.padding;
    options.output_row_padding = c.padding + 16;
    ASSERT_EQ(instance.render(&source, output, options), kOfxStatOK);
    expect_gain(source, output, 0.5f, c.window.value_or(OfxRectI{0, 0, source.width, source.height}), -1.f);
  }
  EXPECT_EQ(Host::instance().outstanding_images(), 0);
}

TEST(SupportLibrary, ParametersAreSetByNameAndReportedToTheEffect) {
  Instance instance(probe(), kOfxImageEffectContextFilter);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  Host::instance().clear_messages();
  EXPECT_EQ(instance.set_param("gain", "3"), kOfxStatOK);
  EXPECT_EQ(instance.set_param("gain", "1.5", kOfxChangePluginEdited), kOfxStatOK);
  auto changed = messages_with_id("changed");
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].text, "gain reason=0");
  EXPECT_EQ(changed[1].text, "gain reason=1");
  EXPECT_EQ(changed[0].type, kOfxMessageLog);
  EXPECT_EQ(instance.param("gain")->value_text(), "1.5");

  // A string choice takes its value or its label; an index choice its option text or index.
  EXPECT_EQ(instance.set_param("mode", "Raise memory"), kOfxStatOK);
  EXPECT_EQ(instance.param("mode")->value_text(), "memory");
  EXPECT_EQ(instance.set_param("pick", "Second"), kOfxStatOK);
  EXPECT_EQ(instance.param("pick")->value_text(), "1");

  EXPECT_EQ(instance.set_param("gain", "lots"), kOfxStatErrValue);
  EXPECT_EQ(instance.set_param("nothing", "1"), kOfxStatErrUnknown);

  // Option hints are appended to the choice's hint after a blank line.
  EXPECT_EQ(instance.param("pick")->props().get_string(kOfxParamPropHint),
            "Pick one\n\nFirst: the first\nSecond: the second");
}

TEST(SupportLibrary, StatusExceptionsBecomeHostStatusesAndLogLines) {
  struct Case {
    const char* mode;
    OfxStatus status;
    const char* line;
  };
  const Case cases[] = {
      {"unsupported", kOfxStatErrUnsupported, "ERROR : OfxImageEffectActionRender: kOfxStatErrUnsupported"},
      {"memory", kOfxStatErrMemory, "ERROR : OfxImageEffectActionRender: std::bad_alloc"},
      {"runtime", kOfxStatErrUnknown, "ERROR : OfxImageEffectActionRender: probe failure"},
  };
  const FloatImage source = ramp(8, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Instance instance(probe(), kOfxImageEffectContextFilter);
    ASSERT_EQ(instance.set_param("mode", c.mode), kOfxStatOK);
    FloatImage output(8, 8);
    EXPECT_EQ(instance.render(&source, output), c.status);
    EXPECT_NE(tessaran::test::ofx_log().find(c.line), std::string::npos);
  }
  // Every line of the support library's log has its time stamp and level.
  std::string log = tessaran::test::ofx_log();
  std::regex line(R"(\[\d{4}-\d\d-\d\d\.\d\d:\d\d:\d\d\] (INFO: |ERROR : |WARNING : ).*)");
  size_t start = 0, count = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    std::string text = log.substr(start, end - start);
    if (!text.empty()) {
      EXPECT_TRUE(std::regex_match(text, line)) << text;
      ++count;
    }
    start = end == std::string::npos ? log.size() : end + 1;
  }
  EXPECT_GT(count, 3u);
}

TEST(SupportLibrary, InstancesSurviveClipsWithoutFormatAndMissingImages) {
  ofxhost::InstanceOptions bare;
  bare.source_depth.clear();
  bare.source_components.clear();
  bare.source_connected = false;
  Host::instance().clear_messages();
  Instance instance(probe(), kOfxImageEffectContextFilter, bare);
  ASSERT_EQ(instance.status(), kOfxStatOK);
  auto created = messages_with_id("created");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_TRUE(created[0].text.starts_with("depth=0 components=0 ")) << created[0].text;
  // The bundle folder is found from the loaded module itself.
  EXPECT_NE(created[0].text.find("bundle=" + tessaran::test::test_bundle_path("TessaranProbe")), std::string::npos)
      << created[0].text;
  // No source image: the effect fails the render instead of touching a null image.
  const FloatImage source = ramp(4, 4);
  FloatImage output(4, 4);
  EXPECT_EQ(instance.render(&source, output), kOfxStatFailed);
  EXPECT_EQ(Host::instance().outstanding_images(), 0);
}

TEST(SupportLibrary, InstancesRenderInParallelOnHostThreads) {
  const FloatImage source = ramp(64, 48);
  std::vector<std::unique_ptr<Instance>> instances;
  for (float gain : {0.25f, 4.f}) {
    instances.push_back(std::make_unique<Instance>(probe(), kOfxImageEffectContextFilter));
    ASSERT_EQ(instances.back()->set_param("gain", std::to_string(gain)), kOfxStatOK);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, i, t] {
        for (int f = 0; f < 3; ++f) {
          FloatImage output(source.width, source.height);
          RenderOptions options;
          options.opencl = (t + f) % 2 == 0;
          options.time = f;
          if (instances[i]->render(&source, output, options) != kOfxStatOK) ++failures;
          float gain = i == 0 ? 0.25f : 4.f;
          if (output.pixel(10, 10)[0] != source.pixel(10, 10)[0] * gain) ++failures;
        }
      });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Host::instance().outstanding_images(), 0);
}

TEST(SupportLibrary, TheHostProgramRendersImageFiles) {
  std::string dir = tessaran::temp_directory() + "/host-render";
  std::filesystem::create_directories(dir);
  // A 16-bit RGB PNG, written by OpenCV in its own BGR order.
  cv::Mat png(12, 20, CV_16UC3);
  for (int y = 0; y < png.rows; ++y)
    for (int x = 0; x < png.cols; ++x) png.at<cv::Vec3w>(y, x) = cv::Vec3w(x * 3000, y * 5000, 1000 + x * y * 100);
  ASSERT_TRUE(cv::imwrite(dir + "/in.png", png));
  for (const char* flag : {"", " --host-memory"}) {
    SCOPED_TRACE(flag);
    std::string output;
    std::string out = dir + "/out.tif";
    std::filesystem::remove(out);
    int status = tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") +
                                                 " --input " + dir + "/in.png --output " + out + " --set gain=0.5" + flag,
                                             output);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(ofxhost::Json::parse(output)["status"], "kOfxStatOK");
    cv::Mat tif = cv::imread(out, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(tif.type(), CV_32FC4);
    for (int y = 0; y < png.rows; ++y)
      for (int x = 0; x < png.cols; ++x) {
        cv::Vec3w in = png.at<cv::Vec3w>(y, x);
        cv::Vec4f got = tif.at<cv::Vec4f>(y, x);  // B, G, R, A
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(got[c], float(in[c] / 65535.0) * 0.5f) << x << "," << y;
        EXPECT_EQ(got[3], 1.f);
      }
  }
  // Several instances on several threads, and a bad parameter value, through the program.
  std::string output;
  EXPECT_EQ(tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") + " --input " +
                                            dir + "/in.png --output " + dir + "/many.png --instances 2 --threads 3 --frames 6",
                                        output),
            0);
  EXPECT_EQ(ofxhost::Json::parse(output)["frames"], 12);
  EXPECT_NE(tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") + " --input " +
                                            dir + "/in.png --output " + dir + "/bad.png --set gain=much",
                                        output),
            0);
}

TEST(SupportLibrary, TheLogDefaultsToTheTemporaryFolder) {
  std::string dir = tessaran::temp_directory() + "/support-log";
  std::filesystem::create_directories(dir);
  std::filesystem::remove(dir + "/ofxTestLog.txt");
  ASSERT_TRUE(cv::imwrite(dir + "/in.png", cv::Mat(4, 4, CV_8UC3, cv::Scalar(10, 20, 30))));
  // A render that fails writes the failure to the support library's log.
  std::string output;
  EXPECT_NE(tessaran::test::run_ofxhost("render " + tessaran::test::test_bundle_path("TessaranProbe") + " --input " +
                                            dir + "/in.png --output " + dir + "/out.png --set mode=unsupported",
                                        output, "env -u OFX_PLUGIN_LOGFILE TMPDIR=" + dir),
            0);
  EXPECT_NE(tessaran::test::read_file(dir + "/ofxTestLog.txt").find("kOfxStatErrUnsupported"), std::string::npos);
}

}  // namespace
