#pragma once
// The "Film Compression" page: impact, white point, tonal range, colour density and the
// section's switch, turned into `film_compression`.
#include <memory>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/ParamRows.h"

namespace tessaran::ofx {

class FilmCompressionContext : public EffectContext {
 public:
  FilmCompressionContext(std::uint32_t feature_mask, std::uint32_t default_enable_mask,
                         std::shared_ptr<platform::User> user, OFX::ImageEffect* owner);

  void describe(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  State disable(State state, const OFX::InstanceChangedArgs& args, const std::string& name) override;
  State update_state(State state, const OFX::RenderArguments& args) override;

 private:
  RowHandles handles_;
  OFX::BooleanParam* enabled_ = nullptr;
};

}  // namespace tessaran::ofx
