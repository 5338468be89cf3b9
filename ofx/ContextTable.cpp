// The one list of context classes. Each section's context is added here when it exists; a
// section without one yields no context and so no page.
#include "ofx/BloomContext.h"
#include "ofx/BlurContext.h"
#include "ofx/ColorCheckerContext.h"
#include "ofx/EffectContext.h"
#include "ofx/ExportContext.h"
#include "ofx/FilmBreathContext.h"
#include "ofx/FilmCompressionContext.h"
#include "ofx/FilmDamageContext.h"
#include "ofx/FilmExpandContext.h"
#include "ofx/FilmPrintContext.h"
#include "ofx/FilmProfileContext.h"
#include "ofx/GateWeaveContext.h"
#include "ofx/GrainContext.h"
#include "ofx/HalationContext.h"
#include "ofx/InputContext.h"
#include "ofx/MonitorColorsContext.h"
#include "ofx/OutputContext.h"
#include "ofx/OverscanContext.h"
#include "ofx/Sections.h"
#include "ofx/VignetteContext.h"

namespace tessaran::ofx {

std::uint32_t section_bits(Section section) {
  switch (section) {
    case Section::Input: return 0x1;
    case Section::FilmProfile: return 0x8;
    case Section::FilmPrint: return 0x40a0;
    case Section::FilmCompression: return 0x40000;
    case Section::FilmExpand: return 0x10;
    case Section::MonitorColors: return 0x2000;
    case Section::Grain: return 0x100;
    case Section::Halation: return 0x200;
    case Section::Bloom: return 0x800;
    case Section::Vignette: return 0x1000;
    case Section::FilmBreath: return 0x4000;
    case Section::GateWeave: return 0x8000;
    case Section::FilmDamage: return 0x100000;
    case Section::Overscan: return 0x200000;
    case Section::Output: return 0x10000;
    case Section::Export: return 0x20000;
    case Section::Blur: return 0x40000000;
    case Section::ColorChecker: return 0x80000000u;
  }
  return 0;
}

namespace {

// Every context is made from the same four values (the halation page takes a fifth).
template <class Context, class... Extra>
std::shared_ptr<EffectContext> make(const ContextArgs& args, Extra... extra) {
  return std::make_shared<Context>(args.feature_mask, args.default_enable_mask, args.user, args.owner, extra...);
}

}  // namespace

std::shared_ptr<EffectContext> make_context(Section section, const ContextArgs& args) {
  switch (section) {
    case Section::Input: return make<InputContext>(args);
    case Section::FilmProfile: return make<FilmProfileContext>(args);
    case Section::FilmPrint: return make<FilmPrintContext>(args);
    case Section::FilmCompression: return make<FilmCompressionContext>(args);
    case Section::FilmExpand: return make<FilmExpandContext>(args);
    case Section::Grain: return make<GrainContext>(args);
    case Section::Overscan: return make<OverscanContext>(args);
    case Section::MonitorColors: return make<MonitorColorsContext>(args);
    case Section::FilmDamage: return make<FilmDamageContext>(args);
    case Section::Output: return make<OutputContext>(args);
    case Section::Halation:
      // Blue compensation belongs to feature bit 0x400; without it the value is hidden.
      return make<HalationContext>(args, (args.feature_mask & 0x400) == 0);
    case Section::Bloom: return make<BloomContext>(args);
    case Section::Vignette: return make<VignetteContext>(args);
    case Section::FilmBreath: return make<FilmBreathContext>(args);
    case Section::GateWeave: return make<GateWeaveContext>(args);
    case Section::Export: return make<ExportContext>(args);
    case Section::Blur: return make<BlurContext>(args);
    case Section::ColorChecker: return make<ColorCheckerContext>(args);
    default:
      return nullptr;
  }
}

}  // namespace tessaran::ofx
