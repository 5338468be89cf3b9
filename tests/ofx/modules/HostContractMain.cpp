// Small effects written on the raw OFX C API (no support library), to check how the test host
// treats plug-ins in each of its modes. They tell what they see through the message suite
// (type log), so a test reads it from the host's messages.
//
//   0 org.tessaran.test.contract.strchoice  insists on a string-valued choice parameter.
//   1 org.tessaran.test.contract.nested     editing "a" makes it set "b"; creating it sets "c";
//                                            every instance-changed action is reported with its
//                                            nesting depth and thread.
//   2 org.tessaran.test.contract.varying    output = source x gain, and the time in the red of
//                                            pixel (0, 0); its output is frame-varying when the
//                                            boolean "varying" (a clip-preferences slave) is on.
//                                            With "spill" on it also clears the output's row
//                                            padding, as a faulty plug-in would. Each render
//                                            reports the row bytes it was given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "ofx/api/ofxCore.h"
#include "ofx/api/ofxImageEffect.h"
#include "ofx/api/ofxMessage.h"
#include "ofx/api/ofxParam.h"
#include "ofx/api/ofxProperty.h"

namespace {

// Host pointer handed in through set_host; the four suite pointers below are filled by load and
// shared by all three effects.
OfxHost* g_host = nullptr;
const OfxPropertySuiteV1* g_props = nullptr;
const OfxParameterSuiteV1* g_params = nullptr;
const OfxImageEffectSuiteV1* g_effects = nullptr;
const OfxMessageSuiteV1* g_message = nullptr;

// Nesting of instance-changed actions on this thread, and whether a create-instance action is
// running on it.
thread_local int t_depth = 0;
// Set only around the parameter write in create-instance, so an instance-changed action delivered
// during that write reports creating=1.
thread_local bool t_creating = false;

// Every entry in g_plugins uses this same setter, so the effects share one host pointer.
void set_host(OfxHost* host) { g_host = host; }

// Hosts may load again from worker threads while other instances render: the suites are
// fetched once.
OfxStatus load() {
  // The lambda runs once even when several threads load at the same time; if it runs before
  // set_host it returns early, and call_once does not run it again, so the suites stay null.
  static std::once_flag fetched;
  std::call_once(fetched, [] {
    if (!g_host) return;
    g_props = static_cast<const OfxPropertySuiteV1*>(g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1));
    g_params = static_cast<const OfxParameterSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1));
    g_effects = static_cast<const OfxImageEffectSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1));
    g_message = static_cast<const OfxMessageSuiteV1*>(g_host->fetchSuite(g_host->host, kOfxMessageSuite, 1));
  });
  // Each load checks all four suites again and answers kOfxStatErrMissingHostFeature unless every
  // one was found.
  return g_props && g_params && g_effects && g_message ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

// Reports go out as log messages with a null effect handle; the id is the tag a test looks for,
// and the text is passed through "%s" so a '%' in it is not read as a format.
void tell(const char* id, const std::string& text) { g_message->message(nullptr, kOfxMessageLog, id, "%s", text.c_str()); }

// The thread id hashed to a number, so reports from one thread print the same text and a test can
// compare them.
std::string thread_text() {
  std::ostringstream out;
  out << std::hash<std::thread::id>{}(std::this_thread::get_id());
  return out.str();
}

// The handle starts at nullptr, which is what the caller gets if the suite does not fill it.
OfxPropertySetHandle effect_props(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props = nullptr;
  g_effects->getPropertySet(effect, &props);
  return props;
}

OfxParamSetHandle param_set(OfxImageEffectHandle effect) {
  OfxParamSetHandle params = nullptr;
  g_effects->getParamSet(effect, &params);
  return params;
}

// The handle is looked up by name on each call; no property set is requested.
OfxParamHandle param(OfxImageEffectHandle effect, const char* name) {
  OfxParamHandle handle = nullptr;
  g_params->paramGetHandle(param_set(effect), name, &handle, nullptr);
  return handle;
}

// Answers "?" when the read fails or gives a null string, so a missing property shows as "?" in a
// report.
std::string get_string(OfxPropertySetHandle props, const char* name, int index = 0) {
  char* value = nullptr;
  return g_props->propGetString(props, name, index, &value) == kOfxStatOK && value ? value : "?";
}

// -1 stays when the read does not fill the value.
double get_double(OfxPropertySetHandle props, const char* name, int index = 0) {
  double value = -1;
  g_props->propGetDouble(props, name, index, &value);
  return value;
}

int get_int(OfxPropertySetHandle props, const char* name, int index = 0) {
  int value = -1;
  g_props->propGetInt(props, name, index, &value);
  return value;
}

// Shared by all three effects: filter context, float pixels and instance-safe rendering.
OfxStatus describe(OfxImageEffectHandle effect, const char* label) {
  OfxPropertySetHandle props = effect_props(effect);
  g_props->propSetString(props, kOfxPropLabel, 0, label);
  g_props->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  g_props->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
  g_props->propSetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderInstanceSafe);
  return kOfxStatOK;
}

// Source and output clips, both RGBA; the first failing clipDefine status is returned.
OfxStatus define_clips(OfxImageEffectHandle effect) {
  for (const char* name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
    OfxPropertySetHandle clip = nullptr;
    if (OfxStatus s = g_effects->clipDefine(effect, name, &clip); s != kOfxStatOK) return s;
    g_props->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  }
  return kOfxStatOK;
}

OfxStatus define_param(OfxImageEffectHandle effect, const char* type, const char* name, OfxPropertySetHandle* props) {
  return g_params->paramDefine(param_set(effect), type, name, props);
}

// ---------------------------------------------------------------- 0: string choice

OfxStatus strchoice_main(const char* action, const void* handle, OfxPropertySetHandle, OfxPropertySetHandle) {
  auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  // Only load, describe and describe-in-context are answered; any other action gets
  // kOfxStatReplyDefault so the host does its default.
  if (std::strcmp(action, kOfxActionLoad) == 0) return load();
  if (std::strcmp(action, kOfxActionDescribe) == 0) return describe(effect, "String Choice");
  if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
    if (OfxStatus s = define_clips(effect); s != kOfxStatOK) return s;
    OfxPropertySetHandle props = nullptr;
    // No fallback: a host without string choices cannot run this effect.
    if (OfxStatus s = define_param(effect, kOfxParamTypeStrChoice, "look", &props); s != kOfxStatOK) return s;
    // A single option with label "Soft" and enum "soft"; the default is given as the enum string.
    g_props->propSetString(props, kOfxParamPropChoiceOption, 0, "Soft");
    g_props->propSetString(props, kOfxParamPropChoiceEnum, 0, "soft");
    g_props->propSetString(props, kOfxParamPropDefault, 0, "soft");
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

// ---------------------------------------------------------------- 1: nested edits

OfxStatus nested_main(const char* action, const void* handle, OfxPropertySetHandle in_args, OfxPropertySetHandle) {
  auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  if (std::strcmp(action, kOfxActionLoad) == 0) return load();
  if (std::strcmp(action, kOfxActionDescribe) == 0) return describe(effect, "Nested Edits");
  if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
    if (OfxStatus s = define_clips(effect); s != kOfxStatOK) return s;
    // Three doubles with no properties set, so their defaults are the host's.
    for (const char* name : {"a", "b", "c"})
      if (OfxStatus s = define_param(effect, kOfxParamTypeDouble, name, nullptr); s != kOfxStatOK) return s;
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxActionCreateInstance) == 0) {
    // Any instance-changed action the host sends while c is being written runs with t_creating
    // true and reports creating=1.
    t_creating = true;
    g_params->paramSetValue(param(effect, "c"), 5.0);
    t_creating = false;
    // Sent after the write returns, so any nested changed report comes before "created".
    tell("created", "thread=" + thread_text());
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxActionBeginInstanceChanged) == 0 || std::strcmp(action, kOfxActionEndInstanceChanged) == 0) {
    // Begin and end report the depth at that moment: 0 outside a changed action, higher if the
    // host sends them from inside one.
    tell(std::strcmp(action, kOfxActionBeginInstanceChanged) == 0 ? "begin" : "end",
         "reason=" + get_string(in_args, kOfxPropChangeReason) + " depth=" + std::to_string(t_depth));
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxActionInstanceChanged) == 0) {
    // Counted on entry, so a top-level change reports depth=1 and a change the host sends from
    // inside the write to b reports depth=2.
    ++t_depth;
    const std::string name = get_string(in_args, kOfxPropName);
    char time[32];
    std::snprintf(time, sizeof time, "%g", get_double(in_args, kOfxPropTime));
    char scale[64];
    // Both render scale components, x at index 0 and y at index 1, e.g. "1,1".
    std::snprintf(scale, sizeof scale, "%g,%g", get_double(in_args, kOfxImageEffectPropRenderScale, 0),
                  get_double(in_args, kOfxImageEffectPropRenderScale, 1));
    tell("changed", "name=" + name + " type=" + get_string(in_args, kOfxPropType) +
                        " reason=" + get_string(in_args, kOfxPropChangeReason) + " time=" + time + " scale=" + scale +
                        " depth=" + std::to_string(t_depth) + " creating=" + (t_creating ? "1" : "0") +
                        " thread=" + thread_text());
    // Editing a sets b at time 3 to twice a's current value, e.g. a=4 gives b=8; "set" is reported
    // after the write, so a nested changed report for b comes first.
    if (name == "a") {
      double a = 0;
      g_params->paramGetValue(param(effect, "a"), &a);
      g_params->paramSetValueAtTime(param(effect, "b"), 3.0, a * 2);
      tell("set", "b depth=" + std::to_string(t_depth));
    }
    // Undone before returning so the depth matches the caller's again.
    --t_depth;
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

// ---------------------------------------------------------------- 2: frame-varying output

struct ImageView {
  OfxPropertySetHandle handle = nullptr;
  char* data = nullptr;
  OfxRectI bounds{0, 0, 0, 0};
  int row_bytes = 0;
  // Returns nullptr outside the half-open bounds; each RGBA float pixel is 16 bytes, and offsets
  // are computed in ptrdiff_t so negative row bytes work, e.g. bounds x1=-2, y1=0 and row_bytes 64
  // put pixel(0, 1) at data + 64 + 32.
  float* pixel(int x, int y) const {
    if (x < bounds.x1 || x >= bounds.x2 || y < bounds.y1 || y >= bounds.y2) return nullptr;
    return reinterpret_cast<float*>(data + static_cast<ptrdiff_t>(y - bounds.y1) * row_bytes +
                                    static_cast<ptrdiff_t>(x - bounds.x1) * 16);
  }
};

// False when the clip or image cannot be had or the data is null; view.handle may be set even
// then, so the caller releases it.
bool fetch(OfxImageEffectHandle effect, const char* clip_name, OfxTime time, ImageView& view) {
  OfxImageClipHandle clip = nullptr;
  if (g_effects->clipGetHandle(effect, clip_name, &clip, nullptr) != kOfxStatOK) return false;
  if (g_effects->clipGetImage(clip, time, nullptr, &view.handle) != kOfxStatOK) return false;
  void* data = nullptr;
  g_props->propGetPointer(view.handle, kOfxImagePropData, 0, &data);
  view.data = static_cast<char*>(data);
  // The four ints land in x1, y1, x2 and y2 in order.
  g_props->propGetIntN(view.handle, kOfxImagePropBounds, 4, &view.bounds.x1);
  view.row_bytes = get_int(view.handle, kOfxImagePropRowBytes);
  return view.data != nullptr;
}

OfxStatus varying_render(OfxImageEffectHandle effect, OfxPropertySetHandle in_args) {
  const double time = get_double(in_args, kOfxPropTime);
  OfxRectI window{0, 0, 0, 0};
  g_props->propGetIntN(in_args, kOfxImageEffectPropRenderWindow, 4, &window.x1);
  double gain = 1;
  // Gain and spill are read at the render time so animated values follow; gain stays 1 if the read
  // fails.
  g_params->paramGetValueAtTime(param(effect, "gain"), time, &gain);
  int spill = 0;
  g_params->paramGetValueAtTime(param(effect, "spill"), time, &spill);
  ImageView src, dst;
  OfxStatus status = kOfxStatFailed;
  // The output is fetched only when the source was fetched.
  if (fetch(effect, kOfxImageEffectSimpleSourceClipName, time, src) &&
      fetch(effect, kOfxImageEffectOutputClipName, time, dst)) {
    tell("rows", "source=" + std::to_string(src.row_bytes) + " output=" + std::to_string(dst.row_bytes));
    for (int y = window.y1; y < window.y2; ++y)
      for (int x = window.x1; x < window.x2; ++x) {
        const float* s = src.pixel(x, y);
        float* d = dst.pixel(x, y);
        // Pixels in the window but outside either image are skipped.
        if (!s || !d) continue;
        // RGB is scaled by the gain and alpha copied unchanged.
        for (int c = 0; c < 3; ++c) d[c] = s[c] * static_cast<float>(gain);
        d[3] = s[3];
      }
    // The time replaces the scaled red of pixel (0, 0) only when that pixel is in the output and
    // the window reaches the origin, so the output changes with time even on a still source.
    if (float* d = dst.pixel(0, 0); d && window.x1 <= 0 && window.y1 <= 0) d[0] = static_cast<float>(time);
    const int width = dst.bounds.x2 - dst.bounds.x1;
    // Bytes beyond the pixels in each row, e.g. width 10 with row_bytes 192 gives 192 - 160 = 32.
    const int padding = std::abs(dst.row_bytes) - width * 16;
    // With spill on, the padding after the last pixel of each window row is zeroed; with spill off
    // or no padding no row is touched.
    for (int y = window.y1; spill && padding > 0 && y < window.y2; ++y)
      std::memset(reinterpret_cast<char*>(dst.pixel(dst.bounds.x2 - 1, y)) + 16, 0, static_cast<size_t>(padding));
    status = kOfxStatOK;
  }
  // Both images are released whenever a handle was obtained, also when the render failed.
  if (src.handle) g_effects->clipReleaseImage(src.handle);
  if (dst.handle) g_effects->clipReleaseImage(dst.handle);
  return status;
}

OfxStatus varying_main(const char* action, const void* handle, OfxPropertySetHandle in_args, OfxPropertySetHandle out_args) {
  auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  if (std::strcmp(action, kOfxActionLoad) == 0) return load();
  if (std::strcmp(action, kOfxActionDescribe) == 0) {
    describe(effect, "Frame Varying");
    // Names "varying" as the clip-preferences slave so the host asks for clip preferences again
    // when it changes.
    g_props->propSetString(effect_props(effect), kOfxImageEffectPropClipPreferencesSlaveParam, 0, "varying");
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
    if (OfxStatus s = define_clips(effect); s != kOfxStatOK) return s;
    OfxPropertySetHandle props = nullptr;
    for (const char* name : {"varying", "spill"})
      if (OfxStatus s = define_param(effect, kOfxParamTypeBoolean, name, nullptr); s != kOfxStatOK) return s;
    if (OfxStatus s = define_param(effect, kOfxParamTypeDouble, "gain", &props); s != kOfxStatOK) return s;
    // Default gain 1, so the output equals the source until it is changed.
    g_props->propSetDouble(props, kOfxParamPropDefault, 0, 1.0);
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxImageEffectActionGetClipPreferences) == 0) {
    // What the host prefilled, then the answer.
    std::string seen = "varying=" + std::to_string(get_int(out_args, kOfxImageEffectFrameVarying)) +
                       " continuous=" + std::to_string(get_int(out_args, kOfxImageClipPropContinuousSamples)) +
                       " premult=" + get_string(out_args, kOfxImageEffectPropPreMultiplication);
    for (const char* clip : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
      char par[32];
      std::snprintf(par, sizeof par, "%g", get_double(out_args, (std::string("OfxImageClipPropPAR_") + clip).c_str()));
      seen += std::string(" ") + clip + "=" + get_string(out_args, (std::string("OfxImageClipPropComponents_") + clip).c_str()) +
              "/" + get_string(out_args, (std::string("OfxImageClipPropDepth_") + clip).c_str()) + "/" + par;
    }
    tell("prefs", seen);
    int varying = 0;
    g_params->paramGetValue(param(effect, "varying"), &varying);
    // Frame varying is answered from the boolean's current value.
    g_props->propSetInt(out_args, kOfxImageEffectFrameVarying, 0, varying);
    return kOfxStatOK;
  }
  if (std::strcmp(action, kOfxImageEffectActionRender) == 0) return varying_render(effect, in_args);
  return kOfxStatReplyDefault;
}

// The array order gives the plug-in indices 0, 1 and 2 used in the header; each is version 1.0.
OfxPlugin g_plugins[] = {
    {kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, "org.tessaran.test.contract.strchoice", 1, 0, set_host,
     strchoice_main},
    {kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, "org.tessaran.test.contract.nested", 1, 0, set_host,
     nested_main},
    {kOfxImageEffectPluginApi, kOfxImageEffectPluginApiVersion, "org.tessaran.test.contract.varying", 1, 0, set_host,
     varying_main},
};

}  // namespace

// The count follows the array's size.
OfxExport int OfxGetNumberOfPlugins(void) { return static_cast<int>(sizeof g_plugins / sizeof g_plugins[0]); }

// Any index outside the table yields nullptr.
OfxExport OfxPlugin* OfxGetPlugin(int nth) {
  return nth >= 0 && nth < OfxGetNumberOfPlugins() ? &g_plugins[nth] : nullptr;
}
