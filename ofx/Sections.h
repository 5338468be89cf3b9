#pragma once
// The effect sections of the plug-in, the feature-mask test that creates each one's context,
// and the three orders in which the factory and the instance walk them.
#include <array>
#include <cstdint>
#include <memory>

#include "ofx/support/ImageEffect.h"

namespace tessaran::platform {
class User;
}

namespace tessaran::ofx {

class EffectContext;

enum class Section : int {
  Input,
  FilmProfile,
  FilmPrint,
  FilmCompression,
  FilmExpand,
  MonitorColors,
  Grain,
  Halation,
  Bloom,
  Vignette,
  FilmBreath,
  GateWeave,
  FilmDamage,
  Overscan,
  Output,
  Export,
  Blur,
  ColorChecker,
};
inline constexpr std::size_t kSectionCount = 18;

// The feature bits that create each section's context (any of them, for FilmPrint).
std::uint32_t section_bits(Section section);
inline bool section_present(Section section, std::uint32_t feature_mask) {
  return (feature_mask & section_bits(section)) != 0;
}

// Creation order of the factory (also the order of the feature-bit table).
inline constexpr std::array<Section, kSectionCount> kCreationOrder = {
    Section::Input,      Section::FilmProfile, Section::FilmPrint,  Section::FilmCompression, Section::FilmExpand,
    Section::MonitorColors, Section::Grain,    Section::Halation,   Section::Bloom,          Section::Vignette,
    Section::FilmBreath, Section::GateWeave,   Section::FilmDamage, Section::Overscan,       Section::Output,
    Section::Export,     Section::Blur,        Section::ColorChecker};

// Order in which the sections define their parameters (the host shows their pages so).
inline constexpr std::array<Section, kSectionCount> kDescribeOrder = {
    Section::Input,      Section::FilmProfile, Section::FilmCompression, Section::FilmExpand, Section::FilmPrint,
    Section::Grain,      Section::Halation,    Section::Bloom,           Section::FilmDamage, Section::FilmBreath,
    Section::GateWeave,  Section::Overscan,    Section::Vignette,        Section::MonitorColors, Section::Output,
    Section::Export,     Section::Blur,        Section::ColorChecker};

// Order in which an instance's contexts update the State.
inline constexpr std::array<Section, kSectionCount> kUpdateOrder = {
    Section::Input,      Section::FilmProfile, Section::FilmCompression, Section::FilmExpand, Section::FilmPrint,
    Section::Halation,   Section::Bloom,       Section::Grain,           Section::FilmBreath, Section::FilmDamage,
    Section::GateWeave,  Section::Overscan,    Section::Vignette,        Section::Blur,       Section::ColorChecker,
    Section::MonitorColors, Section::Output,   Section::Export};

// Everything a context is constructed from. `owner` is null for the factory's describe-phase
// contexts.
struct ContextArgs {
  std::uint32_t feature_mask = 0;
  std::uint32_t default_enable_mask = 0;
  std::shared_ptr<platform::User> user;
  OFX::ImageEffect* owner = nullptr;
};

// The context of `section`, or null when this build has no context class for it yet (the
// section then shows no page). The caller has checked section_present. Defined in
// ContextTable.cpp, the one place that lists the context classes.
std::shared_ptr<EffectContext> make_context(Section section, const ContextArgs& args);

}  // namespace tessaran::ofx
