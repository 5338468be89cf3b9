#pragma once
// Plug-in factories and the module's two exported OFX functions. The program supplies its
// factories through OFX::Plugin::getPluginIDs, which the support library calls once, on the
// first call of OfxGetNumberOfPlugins or OfxGetPlugin.
#include <string>
#include <vector>

#include "ofx/support/ImageEffect.h"

namespace OFX {

class PluginFactory {
 public:
  virtual ~PluginFactory() = default;
  virtual void load() {}
  virtual void unload() {}
  virtual void describe(ImageEffectDescriptor& desc) = 0;
  virtual void describeInContext(ImageEffectDescriptor& desc, ContextEnum context) = 0;
  // The support library owns the instance and deletes it at the destroy-instance action.
  virtual ImageEffect* createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;

  virtual const std::string& getID() const = 0;
  virtual const std::string& getUID() const = 0;
  virtual unsigned int getMajorVersion() const = 0;
  virtual unsigned int getMinorVersion() const = 0;
  virtual OfxPluginEntryPoint* getMainEntry() = 0;
};

using PluginFactoryArray = std::vector<PluginFactory*>;

namespace Private {
// Runs one action for the factory registered under `uid`; exceptions become statuses.
OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid);
}  // namespace Private

// Gives each factory class its own static main entry, which finds the factory by its unique id
// (identifier + versions).
template <class FACTORY>
class PluginFactoryHelper : public PluginFactory {
 public:
  PluginFactoryHelper(const std::string& id, unsigned int major, unsigned int minor)
      : id_(id), major_(major), minor_(minor) {
    uid() = id + "." + std::to_string(major) + "." + std::to_string(minor);
  }

  const std::string& getID() const override { return id_; }
  const std::string& getUID() const override { return uid(); }
  unsigned int getMajorVersion() const override { return major_; }
  unsigned int getMinorVersion() const override { return minor_; }
  OfxPluginEntryPoint* getMainEntry() override { return &mainEntry; }

 private:
  static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs) {
    return Private::mainEntryStr(action, handle, inArgs, outArgs, uid().c_str());
  }

  // Never destroyed: hosts may run the unload action after this module's static destructors.
  static std::string& uid() {
    static std::string& uid = *new std::string;
    return uid;
  }

  std::string id_;
  unsigned int major_;
  unsigned int minor_;
};

namespace Plugin {
// Supplied by the program: appends its factories. Called once.
void getPluginIDs(PluginFactoryArray& ids);
}  // namespace Plugin

}  // namespace OFX
