// The one list of context classes. Each section's context is added here when it exists; a
// section without one yields no context and so no page.
#include "ofx/EffectContext.h"
#include "ofx/GrainContext.h"
#include "ofx/InputContext.h"
#include "ofx/OutputContext.h"
#include "ofx/OverscanContext.h"
#include "ofx/Sections.h"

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
    case Section::Grain:
      return std::make_shared<GrainContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Overscan:
      return std::make_shared<OverscanContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    case Section::Output:
      return std::make_shared<OutputContext>(args.feature_mask, args.default_enable_mask, args.user, args.owner);
    // Halation takes a fifth argument: (args.feature_mask & 0x400) == 0.
    default:
      return nullptr;
  }
}

}  // namespace tessaran::ofx
