/*
 * Exposes the library's plug-in factories to an OFX host and dispatches each host action to the
 * matching factory or effect instance. The two exported functions read a list, built once, of
 * OfxPlugin records made from the factories Plugin::getPluginIDs returns. mainEntryStr finds a
 * factory by UID, hands the action to run_action and turns any exception that escapes into an OFX
 * status. run_action handles load, unload, describe and create-instance without an instance; for
 * later actions it recovers the ImageEffect stored in the instance-data property. On hosts without
 * string choices it also rewrites instance-changed reports between the Choice and its hidden
 * String.
 */
#include "ofx/support/PluginFactory.h"

#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "ofx/support/Log.h"

namespace OFX::Private {
namespace {

// Both vectors only grow together, one entry per non-null factory, so factories[i] is the factory
// behind plugins[i]; find_factory searches the first and OfxGetPlugin indexes the second.
struct PluginList {
  PluginFactoryArray factories;
  std::vector<OfxPlugin> plugins;
};

// Hosts may set the host again, from several threads at once.
void set_host(OfxHost* host) { gHost = host; }

// Builds the list on first use under std::call_once, so hosts calling in from several threads see
// one fully built list. If getPluginIDs throws, even after adding some factories, the error is
// logged and the list stays empty: the host sees zero plug-ins.
PluginList& plugin_list() {
  // Never destroyed: hosts may unload plug-ins from their own exit handlers, after this
  // module's static destructors would have run.
  static PluginList& list = *new PluginList;
  static std::once_flag once;
  std::call_once(once, [] {
    PluginFactoryArray factories;
    try {
      Plugin::getPluginIDs(factories);
    } catch (const std::exception& e) {
      Log::error(true, "OFX::Plugin::getPluginIDs failed: %s", e.what());
      factories.clear();
    } catch (...) {
      Log::error(true, "OFX::Plugin::getPluginIDs failed");
      factories.clear();
    }
    for (PluginFactory* factory : factories) {
      // Skipping null factories keeps the two vectors the same length and aligned.
      if (!factory) continue;
      list.factories.push_back(factory);
      OfxPlugin plugin{};
      plugin.pluginApi = kOfxImageEffectPluginApi;
      plugin.apiVersion = kOfxImageEffectPluginApiVersion;
      plugin.pluginIdentifier = factory->getID().c_str();
      plugin.pluginVersionMajor = factory->getMajorVersion();
      plugin.pluginVersionMinor = factory->getMinorVersion();
      // Every record gets the same set_host, so a host set through any plug-in sets the one shared
      // gHost.
      plugin.setHost = &set_host;
      plugin.mainEntry = factory->getMainEntry();
      list.plugins.push_back(plugin);
    }
  });
  return list;
}

// Returns the image-effect suite fetched at load. When it is absent the throw ends up as a status
// in mainEntryStr's handlers, whichever exception type it is.
const OfxImageEffectSuiteV1& suite() {
  const OfxImageEffectSuiteV1* suite = gEffectSuite;
  if (!suite) throwHostMissingSuiteException(kOfxImageEffectSuite);
  return *suite;
}

// Linear search: the first factory whose UID matches wins. Returns null when none matches.
PluginFactory* find_factory(const char* uid) {
  for (PluginFactory* factory : plugin_list().factories)
    if (factory->getUID() == uid) return factory;
  return nullptr;
}

// Reads back the pointer the create-instance action stored in kOfxPropInstanceData. A missing
// suite or a failed property-set lookup yields null instead of an exception, so run_action can
// choose a status for each action.
ImageEffect* instance_of(OfxImageEffectHandle handle) {
  PropertySet props;
  OfxPropertySetHandle h = nullptr;
  const OfxImageEffectSuiteV1* effects = gEffectSuite;
  if (!effects || effects->getPropertySet(handle, &h) != kOfxStatOK) return nullptr;
  props.propSetHandle(h);
  return static_cast<ImageEffect*>(props.propGetPointer(kOfxPropInstanceData, 0, false));
}

// The x and y scales are indices 0 and 1 of the render-scale property.
OfxPointD read_scale(const PropertySet& args) {
  return OfxPointD{args.propGetDouble(kOfxImageEffectPropRenderScale, 0, false),
                   args.propGetDouble(kOfxImageEffectPropRenderScale, 1, false)};
}

// Any string other than the five known field names, including an empty one, maps to eFieldNone.
FieldEnum read_field(const PropertySet& args) {
  std::string field = args.propGetString(kOfxImageEffectPropFieldToRender, 0, false);
  if (field == kOfxImageFieldBoth) return eFieldBoth;
  if (field == kOfxImageFieldLower) return eFieldLower;
  if (field == kOfxImageFieldUpper) return eFieldUpper;
  if (field == kOfxImageFieldSingle) return eFieldSingle;
  if (field == kOfxImageFieldDoubled) return eFieldDoubled;
  return eFieldNone;
}

// The window is read as x1, y1, x2, y2 from indices 0 to 3.
OfxRectI read_window(const PropertySet& args) {
  OfxRectI w;
  w.x1 = args.propGetInt(kOfxImageEffectPropRenderWindow, 0, false);
  w.y1 = args.propGetInt(kOfxImageEffectPropRenderWindow, 1, false);
  w.x2 = args.propGetInt(kOfxImageEffectPropRenderWindow, 2, false);
  w.y2 = args.propGetInt(kOfxImageEffectPropRenderWindow, 3, false);
  return w;
}

// Only plug-in edits and time changes are recognised; every other reason string becomes
// eChangeUserEdit.
InstanceChangeReason read_reason(const PropertySet& args) {
  std::string reason = args.propGetString(kOfxPropChangeReason, 0, false);
  if (reason == kOfxChangePluginEdited) return eChangePluginEdit;
  if (reason == kOfxChangeTime) return eChangeTime;
  return eChangeUserEdit;
}

// On hosts without string choices a string choice is a Choice (the view) and a hidden String
// (the truth). A pick on the Choice becomes the hidden id before the effect hears of it; a
// change of the hidden String reaches the effect as one of the string choice. Returns the
// parameter to report the change of; empty when there is none to report.
std::string str_choice_change(ImageEffect& instance, const std::string& name, InstanceChangeReason reason) {
  // Hosts with string choices, and names that are not parameters of the instance, pass through
  // unchanged.
  if (hostSupportsStrChoice() || !instance.paramExists(name)) return name;
  if (instance.getParamType(name) == eStrChoiceParam) {
    StrChoiceParam* param = instance.fetchStrChoiceParam(name);
    // Plug-in edits of the Choice are this library's own, made to show the hidden value.
    if (param->isChoiceFallback() && reason != eChangePluginEdit) param->takeChoiceIndex();
    return name;
  }
  // strChoiceValueParamName("") yields the suffix alone, so the test follows whatever suffix that
  // function uses. With the "Value" suffix, "modeValue" gives base "mode".
  const std::string suffix = strChoiceValueParamName("");
  if (!name.ends_with(suffix)) return name;
  const std::string base = name.substr(0, name.size() - suffix.size());
  // An empty base rejects a parameter named just the suffix. The base must itself be a
  // string-choice pair, so an ordinary String that merely ends in the suffix is reported under its
  // own name.
  if (base.empty() || !instance.paramExists(base) || instance.getParamType(base) != eStrChoiceParam) return name;
  // Plug-in edits of the hidden String are this library's own (a pick taken over, the effect's
  // setValue): reported with the Choice, or by the effect's own action. Many hosts answer each
  // write with a nested action on the same thread; this one must stay silent.
  if (reason == eChangePluginEdit) return {};
  // Anything else (an undo, a host script) moves the view to the truth.
  instance.fetchStrChoiceParam(base)->showValue();
  return base;
}

OfxStatus run_action(PluginFactory& factory, const std::string& action, const void* handle, PropertySet inArgs,
                     PropertySet outArgs) {
  auto effect_handle = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));

  // Suites and the host description are set up before the factory's load. The string-choice
  // fallback used while describing is decided from that host description.
  if (action == kOfxActionLoad) {
    fetchSuites();
    fillHostDescription();
    factory.load();
    return kOfxStatOK;
  }
  if (action == kOfxActionUnload) {
    factory.unload();
    return kOfxStatOK;
  }
  if (action == kOfxActionDescribe) {
    ImageEffectDescriptor desc(effect_handle);
    factory.describe(desc);
    return kOfxStatOK;
  }
  if (action == kOfxImageEffectActionDescribeInContext) {
    ContextEnum context = mapContextStringToEnum(inArgs.propGetString(kOfxImageEffectPropContext));
    // An unknown context string maps to eContextNone and is refused before the factory describes
    // anything.
    if (context == eContextNone) return kOfxStatErrUnsupported;
    ImageEffectDescriptor desc(effect_handle);
    factory.describeInContext(desc, context);
    return kOfxStatOK;
  }
  // The context comes from the effect's own properties, not from inArgs. A null instance fails the
  // action. Otherwise the pointer is stored in kOfxPropInstanceData, which instance_of reads for
  // every later action, until destroy deletes it.
  if (action == kOfxActionCreateInstance) {
    PropertySet props;
    OfxPropertySetHandle h = nullptr;
    if (suite().getPropertySet(effect_handle, &h) != kOfxStatOK) return kOfxStatErrBadHandle;
    props.propSetHandle(h);
    ContextEnum context = mapContextStringToEnum(props.propGetString(kOfxImageEffectPropContext, 0, false));
    ImageEffect* instance = factory.createInstance(effect_handle, context);
    if (!instance) return kOfxStatFailed;
    props.propSetPointer(kOfxPropInstanceData, instance);
    return kOfxStatOK;
  }

  // Everything below works on an instance.
  ImageEffect* instance = instance_of(effect_handle);
  if (!instance) {
    // Destroying an instance that was never stored, or is already cleared, still succeeds.
    if (action == kOfxActionDestroyInstance) return kOfxStatOK;
    // Hosts answer parameter writes made while the instance is being created (before the
    // create-instance action stored it) with nested instance-changed actions: nothing to report.
    if (action == kOfxActionInstanceChanged || action == kOfxActionBeginInstanceChanged ||
        action == kOfxActionEndInstanceChanged)
      return kOfxStatReplyDefault;
    return kOfxStatErrBadHandle;
  }

  // The property is cleared before the delete, so a later lookup finds null rather than a freed
  // pointer. The instance is deleted even when the property set cannot be fetched.
  if (action == kOfxActionDestroyInstance) {
    PropertySet props;
    OfxPropertySetHandle h = nullptr;
    if (suite().getPropertySet(effect_handle, &h) == kOfxStatOK) {
      props.propSetHandle(h);
      props.propSetPointer(kOfxPropInstanceData, nullptr, 0, false);
    }
    delete instance;
    return kOfxStatOK;
  }
  if (action == kOfxImageEffectActionRender) {
    RenderArguments args;
    args.time = inArgs.propGetDouble(kOfxPropTime, 0, false);
    args.renderScale = read_scale(inArgs);
    args.renderWindow = read_window(inArgs);
    args.fieldToRender = read_field(inArgs);
    args.sequentialRenderStatus = inArgs.propGetInt(kOfxImageEffectPropSequentialRenderStatus, 0, false) != 0;
    args.interactiveRenderStatus = inArgs.propGetInt(kOfxImageEffectPropInteractiveRenderStatus, 0, false) != 0;
    args.renderQualityDraft = inArgs.propGetInt(kOfxImageEffectPropRenderQualityDraft, 0, false) != 0;
    args.isEnabledOpenGLRender = inArgs.propGetInt(kOfxImageEffectPropOpenGLEnabled, 0, false) != 0;
    args.isEnabledOpenCLRender = inArgs.propGetInt(kOfxImageEffectPropOpenCLEnabled, 0, false) != 0;
    // Each GPU queue or stream pointer is read only when its enabled flag is set; otherwise it
    // keeps RenderArguments' default.
    if (args.isEnabledOpenCLRender)
      args.pOpenCLCmdQ = inArgs.propGetPointer(kOfxImageEffectPropOpenCLCommandQueue, 0, false);
    args.isEnabledCudaRender = inArgs.propGetInt(kOfxImageEffectPropCudaEnabled, 0, false) != 0;
    if (args.isEnabledCudaRender) args.pCudaStream = inArgs.propGetPointer(kOfxImageEffectPropCudaStream, 0, false);
    args.isEnabledMetalRender = inArgs.propGetInt(kOfxImageEffectPropMetalEnabled, 0, false) != 0;
    if (args.isEnabledMetalRender)
      args.pMetalCmdQ = inArgs.propGetPointer(kOfxImageEffectPropMetalCommandQueue, 0, false);
    instance->render(args);
    return kOfxStatOK;
  }
  if (action == kOfxActionInstanceChanged) {
    InstanceChangedArgs args;
    args.reason = read_reason(inArgs);
    args.time = inArgs.propGetDouble(kOfxPropTime, 0, false);
    args.renderScale = read_scale(inArgs);
    std::string type = inArgs.propGetString(kOfxPropType, 0, false);
    std::string name = inArgs.propGetString(kOfxPropName, 0, false);
    if (type == kOfxTypeParameter) {
      // An empty result from str_choice_change drops the report altogether. Objects that are
      // neither parameters nor clips get the default reply.
      const std::string reported = str_choice_change(*instance, name, args.reason);
      if (!reported.empty()) instance->changedParam(args, reported);
    } else if (type == kOfxTypeClip) {
      instance->changedClip(args, name);
    } else {
      return kOfxStatReplyDefault;
    }
    return kOfxStatOK;
  }
  if (action == kOfxActionBeginInstanceChanged) {
    instance->beginChanged(read_reason(inArgs));
    return kOfxStatOK;
  }
  if (action == kOfxActionEndInstanceChanged) {
    instance->endChanged(read_reason(inArgs));
    return kOfxStatOK;
  }
  if (action == kOfxImageEffectActionIsIdentity) {
    IsIdentityArguments args;
    args.time = inArgs.propGetDouble(kOfxPropTime, 0, false);
    args.renderScale = read_scale(inArgs);
    args.renderWindow = read_window(inArgs);
    args.fieldToRender = read_field(inArgs);
    Clip* clip = nullptr;
    double time = args.time;
    // time starts at the render time, and isIdentity may change both clip and time. For example,
    // true with clip "Source" and time 12 puts "Source" and 12 into outArgs. A false result, or
    // true with no clip, leaves the decision to the host.
    if (!instance->isIdentity(args, clip, time) || !clip) return kOfxStatReplyDefault;
    outArgs.propSetString(kOfxPropName, clip->name());
    outArgs.propSetDouble(kOfxPropTime, time);
    return kOfxStatOK;
  }
  if (action == kOfxImageEffectActionBeginSequenceRender) {
    BeginSequenceRenderArguments args;
    args.frameRange.min = inArgs.propGetDouble(kOfxImageEffectPropFrameRange, 0, false);
    args.frameRange.max = inArgs.propGetDouble(kOfxImageEffectPropFrameRange, 1, false);
    args.frameStep = inArgs.propGetDouble(kOfxImageEffectPropFrameStep, 0, false);
    args.renderScale = read_scale(inArgs);
    args.isInteractive = inArgs.propGetInt(kOfxPropIsInteractive, 0, false) != 0;
    instance->beginSequenceRender(args);
    return kOfxStatOK;
  }
  if (action == kOfxImageEffectActionEndSequenceRender) {
    EndSequenceRenderArguments args;
    args.renderScale = read_scale(inArgs);
    args.isInteractive = inArgs.propGetInt(kOfxPropIsInteractive, 0, false) != 0;
    instance->endSequenceRender(args);
    return kOfxStatOK;
  }
  if (action == kOfxActionPurgeCaches) {
    instance->purgeCaches();
    return kOfxStatOK;
  }
  if (action == kOfxActionSyncPrivateData) {
    instance->syncPrivateData();
    return kOfxStatOK;
  }
  if (action == kOfxImageEffectActionGetClipPreferences) {
    ClipPreferencesSetter preferences(outArgs);
    instance->getClipPreferences(preferences);
    // When the setter recorded nothing, the default reply leaves the host's own clip preferences
    // in place.
    return preferences.anythingSet() ? kOfxStatOK : kOfxStatReplyDefault;
  }
  // Actions not handled above get the default reply.
  return kOfxStatReplyDefault;
}

}  // namespace

OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid) {
  // A null action and an unknown UID are answered before the try, without logging.
  if (!action) return kOfxStatErrBadHandle;
  PluginFactory* factory = find_factory(uid);
  if (!factory) return kOfxStatErrUnknown;
  // Nothing may propagate into the host: every exception becomes a status.
  try {
    // The raw in and out handles are wrapped in PropertySet values for run_action.
    return run_action(*factory, action, handle, PropertySet(inArgs), PropertySet(outArgs));
  } catch (const Exception::Suite& e) {
    Log::error(true, "%s: %s", action, e.what());
    // Suite exceptions carry the host's own status, which is passed back unchanged.
    return e.status();
  } catch (const Exception::HostInadequate& e) {
    Log::error(true, "%s: host inadequate: %s", action, e.what());
    return kOfxStatErrMissingHostFeature;
  } catch (const Exception::PropertyUnknownToHost& e) {
    Log::error(true, "%s: property unknown to host: %s", action, e.what());
    return kOfxStatErrMissingHostFeature;
  } catch (const Exception::PropertyValueIllegalToHost& e) {
    Log::error(true, "%s: property value illegal to host: %s", action, e.what());
    return kOfxStatErrMissingHostFeature;
  } catch (const std::bad_alloc& e) {
    Log::error(true, "%s: %s", action, e.what());
    return kOfxStatErrMemory;
  } catch (const std::exception& e) {
    Log::error(true, "%s: %s", action, e.what());
    return kOfxStatErrUnknown;
  } catch (...) {
    Log::error(true, "%s: unknown exception", action);
    return kOfxStatErrUnknown;
  }
}

}  // namespace OFX::Private

OfxExport int OfxGetNumberOfPlugins(void) {
  // The first call here usually builds the plug-in list.
  return static_cast<int>(OFX::Private::plugin_list().plugins.size());
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
  auto& plugins = OFX::Private::plugin_list().plugins;
  // An out-of-range index gives null. The returned pointer stays valid because the list is never
  // destroyed and is not changed after it is built.
  if (nth < 0 || nth >= static_cast<int>(plugins.size())) return nullptr;
  return &plugins[static_cast<size_t>(nth)];
}
