#pragma once
// The plug-in factory: the plug-in's face towards the host before any instance exists. It owns
// the per-user storage container and one describe-phase context per section of the build.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ofx/EffectContext.h"
#include "ofx/Identity.h"
#include "ofx/Sections.h"
#include "ofx/support/Support.h"

namespace tessaran::platform {
class User;
}

namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7 {

class Factory : public OFX::PluginFactoryHelper<Factory> {
 public:
  // Store flags of the container: film, print and camera stores read-only.
  static constexpr std::uint32_t kStoreFlags = 12;

  Factory(const std::string& identifier, const std::string& label, const std::string& description,
          std::uint32_t feature_mask, std::uint32_t default_enable_mask);
  explicit Factory(const PluginIdentity& identity)
      : Factory(identity.identifier, identity.label, identity.description, identity.feature_mask,
                identity.default_enable_mask) {}

  void load() override;
  void unload() override;
  void describe(OFX::ImageEffectDescriptor& desc) override;
  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override;
  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum context) override;

  const std::string& identifier() const { return identifier_; }
  std::uint32_t feature_mask() const { return feature_mask_; }
  std::uint32_t default_enable_mask() const { return default_enable_mask_; }
  const std::shared_ptr<platform::User>& user() const { return user_; }
  const std::shared_ptr<EffectContext>& context(Section section) const {
    return contexts_[static_cast<std::size_t>(section)];
  }

 private:
  std::string identifier_;
  std::string label_;
  std::string description_;
  std::uint32_t feature_mask_;
  std::uint32_t default_enable_mask_;
  std::shared_ptr<platform::User> user_;
  std::array<std::shared_ptr<EffectContext>, kSectionCount> contexts_;
};

}  // namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7

namespace tessaran::ofx {

using Factory = TessaranQuillmarshGrainOpenCL_x86_64::v7::Factory;

// The process-wide factory mutex: every factory action holds it.
std::mutex& factory_mutex();

// Builds the factory with `make` and appends it to the list; any exception is logged and
// leaves the list without it (the host then sees no plug-in).
void add_plugin_factory(OFX::PluginFactoryArray& ids, const std::function<std::unique_ptr<Factory>()>& make);

}  // namespace tessaran::ofx
