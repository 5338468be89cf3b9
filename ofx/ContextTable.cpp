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

std::shared_ptr<EffectContext> make_context(Section section, const ContextArgs& args) {
  switch (section) {
    case Section::Input:
      return std::make_shared<InputContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::FilmProfile:
      return std::make_shared<FilmProfileContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::FilmPrint:
      return std::make_shared<FilmPrintContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::FilmCompression:
      return std::make_shared<FilmCompressionContext>(args.feature_mask, args.default_enable_mask, args.user,
                                                      args.owner);
    case Section::FilmExpand:
      return std::make_shared<FilmExpandContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Grain:
      return std::make_shared<GrainContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Overscan:
      return std::make_shared<OverscanContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::MonitorColors:
      return std::make_shared<MonitorColorsContext>(args.feature_mask, args.default_enable_mask, args.user,
                                                    args.owner);
    case Section::FilmDamage:
      return std::make_shared<FilmDamageContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Output:
      return std::make_shared<OutputContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Halation:
      // Blue compensation belongs to feature bit 0x400; without it the value is hidden.
      return std::make_shared<HalationContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner,
                                               (args.feature_mask & 0x400) == 0);
    case Section::Bloom:
      return std::make_shared<BloomContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Vignette:
      return std::make_shared<VignetteContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::FilmBreath:
      return std::make_shared<FilmBreathContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::GateWeave:
      return std::make_shared<GateWeaveContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Export:
      return std::make_shared<ExportContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Blur:
      return std::make_shared<BlurContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::ColorChecker:
      return std::make_shared<ColorCheckerContext>(args.feature_mask, args.default_enable_mask, args.user,
                                                   args.owner);
    default:
      return nullptr;
  }
}

}  // namespace tessaran::ofx
