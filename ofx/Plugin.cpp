#include "ofx/Plugin.h"

#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>

#include "gpu/TextureHolder.h"
#include "ofx/Identity.h"
#include "ofx/Processor.h"
#include "ofx/support/Log.h"

namespace tessaran::ofx {

bool is_renderable_window(const OfxRectI& w, const std::optional<OfxRectI>& frame) {
  const int width = w.x2 - w.x1;
  const int height = w.y2 - w.y1;
  if (!((width == 200 && height == 180) || (width == 550 && height == 500))) return true;
  // A tile or region of that size inside a larger frame is a frame like any other.
  return !frame || !(w.x1 <= frame->x1 && w.y1 <= frame->y1 && w.x2 >= frame->x2 && w.y2 >= frame->y2);
}

namespace {

// The output's region of definition in pixels at the render scale; none when the host cannot
// say.
std::optional<OfxRectI> frame_in_pixels(OFX::Clip* clip, const OFX::RenderArguments& args) {
  if (!clip) return std::nullopt;
  try {
    const OfxRectD rod = clip->getRegionOfDefinition(args.time);
    const double sx = args.renderScale.x > 0 ? args.renderScale.x : 1.0;
    const double sy = args.renderScale.y > 0 ? args.renderScale.y : 1.0;
    return OfxRectI{static_cast<int>(std::floor(rod.x1 * sx)), static_cast<int>(std::floor(rod.y1 * sy)),
                    static_cast<int>(std::ceil(rod.x2 * sx)), static_cast<int>(std::ceil(rod.y2 * sy))};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

namespace TessaranQuillmarshGrainOpenCL_x86_64::v7 {

Plugin::Plugin(OfxImageEffectHandle handle, std::shared_ptr<platform::User> user, std::uint32_t feature_mask,
               std::uint32_t default_enable_mask)
    : Interaction(handle, std::move(user), kPluginLabel, feature_mask, default_enable_mask) {}

Plugin::~Plugin() = default;

namespace {

// Render failures are told to the host twice over: one error message for the user and, for
// failures that leave the output unwritten, a failure status so the host does not take the
// frame as rendered.
[[noreturn]] void fail(Interaction& effect, const char* text, OfxStatus status) {
  OFX::Log::error(true, " *** Plugin::render error:  %s", text);
  effect.sendMessage(OFX::Message::eMessageError, text, text);
  OFX::throwSuiteStatusException(status);
}

}  // namespace

void Plugin::render(const OFX::RenderArguments& args) {
  const OfxRectI& w = args.renderWindow;
  bool chain_failed = false;
  try {
    if (!output_clip_ || output_clip_->getPixelDepth() != OFX::eBitDepthFloat ||
        output_clip_->getPixelComponents() != OFX::ePixelComponentRGBA) {
      OFX::Log::error(true, " *** Plugin::render: %p", static_cast<void*>(output_clip_));
      if (output_clip_) {
        OFX::Log::error(true, " *** Plugin::render: depth = %i, component = %i",
                        static_cast<int>(output_clip_->getPixelDepth()),
                        static_cast<int>(output_clip_->getPixelComponents()));
      }
      OFX::throwSuiteStatusException(kOfxStatErrUnsupported);
    }
    if (w.x2 <= w.x1 || w.y2 <= w.y1) {
      // The processor works on whole images, so an empty window still gets a whole frame.
      OFX::Log::error(true, " *** Plugin::render: empty render window (%d,%d)-(%d,%d)", w.x1, w.y1, w.x2, w.y2);
    }
    if (!is_renderable_window(w, frame_in_pixels(output_clip_, args))) {
      // Written through unchanged rather than left as the host's uninitialised memory; the
      // State is not refreshed, so the time curves do not step for these windows.
      Processor processor(*this, render_state_copy(), source_clip_, output_clip_, args, true);
      processor.process();
      return;
    }
    const State state = refresh_state(args);
    Processor processor(*this, state, source_clip_, output_clip_, args);
    processor.process();
    chain_failed = processor.chain_failed();
  } catch (const OFX::Exception::Suite& e) {
    fail(*this, e.what(), e.status());
  } catch (const texture::memory_exception& e) {
    fail(*this, e.what(), kOfxStatErrMemory);
  } catch (const std::bad_alloc& e) {
    fail(*this, e.what(), kOfxStatErrMemory);
  } catch (const std::exception& e) {
    fail(*this, e.what(), kOfxStatFailed);
  } catch (...) {
    OFX::Log::error(true, " *** Plugin::render error:  %s", "unknown");
    sendMessage(OFX::Message::eMessageError, "", "");
    OFX::throwSuiteStatusException(kOfxStatFailed);
  }
  // The output holds the source and the host has had its one message; the status keeps a
  // batch render from recording the frame as good.
  if (chain_failed) OFX::throwSuiteStatusException(kOfxStatFailed);
}

}  // namespace TessaranQuillmarshGrainOpenCL_x86_64::v7
}  // namespace tessaran::ofx
