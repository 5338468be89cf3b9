// A small effect written on the OFX support library alone, to check string choices and clip
// preferences through the test host. It defines the string choice "look" at describe time and
// appends an option on each instance; the test drives its StrChoiceParam calls by writing
// commands into the "command" parameter, and every change it hears of comes back as a host
// message "changed": "<parameter> look=<id> reason=<n>".
#include <sstream>
#include <string>

#include "ofx/support/Support.h"

namespace {

class StrChoiceEffect : public OFX::ImageEffect {
 public:
  explicit StrChoiceEffect(OfxImageEffectHandle handle) : OFX::ImageEffect(handle) {
    output_ = fetchClip(kOfxImageEffectOutputClipName);
    look_ = fetchStrChoiceParam("look");
    command_ = fetchStringParam("command");
    prefs_ = fetchBooleanParam("prefs");
    look_->appendOption("sepia", "Sepia");
    sendMessage(OFX::Message::eMessageLog, "created",
                "kind=" + std::to_string(getParamType("look")) + " look=" + look_->getValue() + " " + options());
  }

  void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override {
    if (name == "command" && args.reason == OFX::eChangeUserEdit) run(command_->getValue());
    sendMessage(OFX::Message::eMessageLog, "changed",
                name + " look=" + look_->getValue() + " reason=" + std::to_string(args.reason));
  }

  void getClipPreferences(OFX::ClipPreferencesSetter& preferences) override {
    if (!prefs_->getValue()) return;
    preferences.setOutputFrameVarying(true);
    preferences.setOutputHasContinuousSamples(true);
    preferences.setClipComponents(*output_, OFX::ePixelComponentRGBA);
    preferences.setClipBitDepth(*output_, OFX::eBitDepthFloat);
    preferences.setOutputPremultiplication(OFX::eImageUnPreMultiplied);
    preferences.setPixelAspectRatio(*output_, 2.0);
  }

 private:
  // "set <id>", "default <id>", "keys" or "relist <id>:<label>,<id>:<label>...".
  void run(const std::string& command) {
    std::istringstream in(command);
    std::string verb, argument;
    in >> verb >> argument;
    if (verb == "set") look_->setValue(argument);
    if (verb == "default") look_->setDefault(argument);
    if (verb == "keys") look_->deleteAllKeys();
    if (verb == "relist") {
      look_->resetOptions();
      std::istringstream list(argument);
      std::string entry;
      while (std::getline(list, entry, ',')) {
        const auto colon = entry.find(':');
        look_->appendOption(entry.substr(0, colon), entry.substr(colon + 1));
      }
    }
    sendMessage(OFX::Message::eMessageLog, "options", options() + " default=" + look_->getDefault());
  }

  // "options=<id>:<label>,..." as the parameter reports them.
  std::string options() const {
    std::string text = "options=";
    for (int i = 0; i < look_->getNOptions(); ++i) {
      std::string id, label;
      look_->getOption(i, id, label);
      text += (i ? "," : "") + id + ":" + label;
    }
    return text;
  }

  OFX::Clip* output_;
  OFX::StrChoiceParam* look_;
  OFX::StringParam* command_;
  OFX::BooleanParam* prefs_;
};

class StrChoiceFactory : public OFX::PluginFactoryHelper<StrChoiceFactory> {
 public:
  StrChoiceFactory() : OFX::PluginFactoryHelper<StrChoiceFactory>("org.tessaran.test.strchoice", 1, 0) {}

  void describe(OFX::ImageEffectDescriptor& desc) override {
    desc.setLabels("String Choice", "String Choice", "String Choice");
    desc.setPluginGrouping("Test");
    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);
    desc.setRenderThreadSafety(OFX::eRenderInstanceSafe);
  }

  void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
    for (const char* name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName})
      desc.defineClip(name)->addSupportedComponent(OFX::ePixelComponentRGBA);
    OFX::PageParamDescriptor* page = desc.definePageParam("choicePage");
    auto* look = desc.defineStrChoiceParam("look");
    look->setLabels("Look", "Look", "Look");
    look->setHint("Pick a look");
    look->setScriptName("look");
    look->setAnimates(false);
    look->setEvaluateOnChange(true);
    // The default first: its option comes later.
    look->setDefault("cool");
    look->appendOption("warm", "Warm");
    look->appendOption("cool", "Cool");
    look->appendOption("mono", "Mono");
    page->addChild(*look);
    desc.addClipPreferencesSlaveParam(*look);
    auto* command = desc.defineStringParam("command");
    command->setDefault("");
    page->addChild(*command);
    auto* prefs = desc.defineBooleanParam("prefs");
    prefs->setDefault(false);
    page->addChild(*prefs);
    desc.addClipPreferencesSlaveParam(*prefs);
  }

  OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
    return new StrChoiceEffect(handle);
  }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids) {
  // Never destroyed: hosts may run the unload action after this module's static destructors.
  static StrChoiceFactory& factory = *new StrChoiceFactory;
  ids.push_back(&factory);
}
