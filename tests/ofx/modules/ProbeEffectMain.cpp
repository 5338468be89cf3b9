// A small effect written on the OFX support library alone, to check the support library and
// the test host end to end: output = source x gain inside the render window, through the
// host's OpenCL buffers and queue or through host memory on the host's threads.
#include <CL/cl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ofx/Identity.h"
#include "ofx/support/Support.h"

namespace {

// Multiplies red, green and blue by the gain and copies alpha unchanged. The support library's
// process() calls one of the two overrides below, so this class serves both the host memory path
// and the OpenCL path.
class GainProcessor : public OFX::ImageProcessor {
 public:
  GainProcessor(OFX::ImageEffect& effect, OFX::Image* src, OFX::Image* dst, float gain)
      : OFX::ImageProcessor(effect), src_(src), gain_(gain) {
    setDstImg(dst);
  }

  // Runs once for each slice of the render window the host hands a thread. getPixelAddress gives
  // null outside an image's bounds, and those pixels are skipped. Each pixel is read as four
  // floats, which only the float RGBA clips declared in describe guarantee.
  void multiThreadProcessImages(OfxRectI window) override {
    for (int y = window.y1; y < window.y2; ++y) {
      for (int x = window.x1; x < window.x2; ++x) {
        auto* s = static_cast<const float*>(src_->getPixelAddress(x, y));
        auto* d = static_cast<float*>(_dstImg->getPixelAddress(x, y));
        if (!s || !d) continue;
        for (int c = 0; c < 3; ++c) d[c] = s[c] * gain_;
        d[3] = s[3];
      }
    }
  }

  // Copies both whole OpenCL buffers into host memory, works inside the render window there, and
  // writes the whole output buffer back. The reads and the write are blocking (CL_TRUE), so the
  // vectors hold valid data before the loop and the write has finished before the method returns.
  void processImagesOpenCL() override {
    auto queue = static_cast<cl_command_queue>(_pOpenCLCmdQ);
    auto src = static_cast<cl_mem>(src_->getPixelData());
    auto dst = static_cast<cl_mem>(_dstImg->getPixelData());
    OfxRectI sb = src_->getBounds(), db = _dstImg->getBounds();
    std::vector<unsigned char> s(static_cast<size_t>(src_->getRowBytes()) * (sb.y2 - sb.y1));
    std::vector<unsigned char> d(static_cast<size_t>(_dstImg->getRowBytes()) * (db.y2 - db.y1));
    // The output buffer is read as well. Without it, writing the whole buffer back would overwrite
    // pixels outside the render window with zeros.
    if (clEnqueueReadBuffer(queue, src, CL_TRUE, 0, s.size(), s.data(), 0, nullptr, nullptr) != CL_SUCCESS ||
        clEnqueueReadBuffer(queue, dst, CL_TRUE, 0, d.size(), d.data(), 0, nullptr, nullptr) != CL_SUCCESS)
      throw std::runtime_error("probe: cannot read the host's buffers");
    for (int y = _renderWindow.y1; y < _renderWindow.y2; ++y) {
      for (int x = _renderWindow.x1; x < _renderWindow.x2; ++x) {
        // A float RGBA pixel is 16 bytes. For example, with bounds starting at (0, 0) and 64 row
        // bytes, pixel (2, 1) starts at 1 * 64 + 2 * 16 = 96.
        auto* sp = reinterpret_cast<float*>(&s[(y - sb.y1) * static_cast<size_t>(src_->getRowBytes()) + (x - sb.x1) * 16]);
        auto* dp = reinterpret_cast<float*>(&d[(y - db.y1) * static_cast<size_t>(_dstImg->getRowBytes()) + (x - db.x1) * 16]);
        for (int c = 0; c < 3; ++c) dp[c] = sp[c] * gain_;
        dp[3] = sp[3];
      }
    }
    if (clEnqueueWriteBuffer(queue, dst, CL_TRUE, 0, d.size(), d.data(), 0, nullptr, nullptr) != CL_SUCCESS)
      throw std::runtime_error("probe: cannot write the host's buffer");
  }

 private:
  OFX::Image* src_;
  float gain_;
};

class ProbeEffect : public OFX::ImageEffect {
 public:
  // These names must match the clips and parameters defined in describeInContext; the fetch calls
  // look them up by name.
  explicit ProbeEffect(OfxImageEffectHandle handle) : OFX::ImageEffect(handle) {
    src_ = fetchClip(kOfxImageEffectSimpleSourceClipName);
    dst_ = fetchClip(kOfxImageEffectOutputClipName);
    gain_ = fetchDoubleParam("gain");
    mode_ = fetchStrChoiceParam("mode");
    // Hosts may not have set the clip formats yet: this must read as "none", not fail.
    sendMessage(OFX::Message::eMessageLog, "created",
                "depth=" + std::to_string(src_->getPixelDepth()) + " components=" +
                    std::to_string(src_->getPixelComponents()) + " bundle=" + tessaran::ofx::get_installation_path());
  }

  // Logs each parameter change and its reason as a host message the test can read.
  void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override {
    sendMessage(OFX::Message::eMessageLog, "changed", name + " reason=" + std::to_string(args.reason));
  }

  // Every mode but "gain" throws before any image is fetched. This lets the test check how each
  // kind of failure reaches the host.
  void render(const OFX::RenderArguments& args) override {
    std::string mode = mode_->getValueAtTime(args.time);
    if (mode == "unsupported") OFX::throwSuiteStatusException(kOfxStatErrUnsupported);
    if (mode == "memory") OFX::throwSuiteStatusException(kOfxStatErrMemory);
    if (mode == "runtime") throw std::runtime_error("probe failure");
    std::unique_ptr<OFX::Image> src(src_->fetchImage(args.time));
    std::unique_ptr<OFX::Image> dst(dst_->fetchImage(args.time));
    // If either image is missing, the render fails with kOfxStatFailed instead of running the
    // processor.
    if (!src || !dst) OFX::throwSuiteStatusException(kOfxStatFailed);
    OFX::Log::print("probe render %s", args.isEnabledOpenCLRender ? "opencl" : "host memory");
    // The gain is read at the render's time and narrowed to float for the processor.
    GainProcessor processor(*this, src.get(), dst.get(), static_cast<float>(gain_->getValueAtTime(args.time)));
    processor.setRenderWindow(args.renderWindow);
    // Passes the render's OpenCL flag and queue to the processor. process() uses them to choose
    // between processImagesOpenCL and the threaded path.
    processor.setGPURenderArgs(args);
    processor.process();
  }

 private:
  OFX::Clip* src_;
  OFX::Clip* dst_;
  OFX::DoubleParam* gain_;
  OFX::StrChoiceParam* mode_;
};

class ProbeFactory : public OFX::PluginFactoryHelper<ProbeFactory> {
 public:
  // Identifier "org.tessaran.test.probe", version 1.0.
  ProbeFactory() : OFX::PluginFactoryHelper<ProbeFactory>("org.tessaran.test.probe", 1, 0) {}

  void describe(OFX::ImageEffectDescriptor& desc) override {
    desc.setLabels("Probe", "Probe", "Probe Effect");
    desc.setPluginGrouping("Test");
    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);
    desc.setRenderThreadSafety(OFX::eRenderInstanceSafe);
    // Without tiles, the host supplies whole images. The OpenCL path still offsets each pixel by
    // the buffer's bounds.
    desc.setSupportsTiles(false);
    desc.setSupportsOpenCLRender(true);
  }

  // Both clips accept RGBA only. Together with the float-only depth, this gives the processors
  // their four-float pixel layout.
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
    for (const char* name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName})
      desc.defineClip(name)->addSupportedComponent(OFX::ePixelComponentRGBA);
    OFX::PageParamDescriptor* page = desc.definePageParam("probePage");
    auto* gain = desc.defineDoubleParam("gain");
    gain->setLabels("Gain", "Gain", "Gain");
    gain->setDefault(2.0);
    gain->setRange(0, 10);
    page->addChild(*gain);
    auto* mode = desc.defineStrChoiceParam("mode");
    mode->setLabels("Mode", "Mode", "Mode");
    mode->appendOption("gain", "Gain");
    mode->appendOption("unsupported", "Raise unsupported");
    mode->appendOption("memory", "Raise memory");
    mode->appendOption("runtime", "Raise runtime error");
    mode->setDefault("gain");
    page->addChild(*mode);
    auto* pick = desc.defineChoiceParam("pick");
    pick->setHint("Pick one");
    pick->appendOption("First", "the first");
    pick->appendOption("Second", "the second");
    page->addChild(*pick);
  }

  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    return new ProbeEffect(handle);
  }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  // Never destroyed: hosts may run the unload action after this module's static destructors.
  static ProbeFactory& factory = *new ProbeFactory;
  // Each call appends the same object, so calling twice lists the factory twice.
  ids.push_back(&factory);
}
