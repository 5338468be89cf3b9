/*
 * Builds a JSON description of an OFX plug-in from the property sets the host holds after the
 * plug-in has described itself. describe_plugin writes the plug-in record fields first, so a
 * failed describe still yields the identifier, the version numbers and the describe status. It
 * then asks Plugin for a descriptor per requested context and lists the clips and parameters.
 * param_json copies well-known parameter properties under short keys and also keeps the raw dump
 * from properties_json. Pages are taken from the parameters themselves, and each parameter is then
 * tied to the page whose children list names it.
 */
#include "tools/ofxhost/Describe.h"

#include "ofx/api/ofxImageEffect.h"
#include "ofx/api/ofxParam.h"

namespace ofxhost {
namespace {

// Every value of the property as a JSON array of its own type. Pointer values are never written: a
// set pointer becomes true and a null one becomes null.
Json values_json(const Property& p) {
  Json values = Json::array();
  switch (p.type) {
    case PropType::Int:
      for (int v : p.ints) values.push_back(v);
      break;
    case PropType::Double:
      for (double v : p.doubles) values.push_back(v);
      break;
    case PropType::String:
      for (const auto& v : p.strings) values.push_back(v);
      break;
    case PropType::Pointer:
      for (void* v : p.pointers) values.push_back(v ? Json(true) : Json(nullptr));
      break;
  }
  return values;
}

// One value for one-dimensional properties, an array otherwise; null when unset.
Json value_json(const PropertySet& props, const char* name) {
  // Linear search of the snapshot; the first key equal to `name` is used.
  for (const auto& [key, p] : props.snapshot()) {
    if (key != name) continue;
    Json values = values_json(p);
    // A lone value is unwrapped: a default of {0.5} gives 0.5, {0.1, 0.2} stays an array, and a
    // property with no values gives null.
    if (values.size() == 1) return values[0];
    return values.empty() ? Json(nullptr) : values;
  }
  return nullptr;
}

// rfind(prefix, 0) can only match at position 0, so "OfxParamTypeDouble" becomes "Double" and any
// other string comes back unchanged.
std::string kind_name(const std::string& type) {
  const std::string prefix = "OfxParamType";
  return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : type;
}

Json param_json(Param& param) {
  const PropertySet& p = param.props();
  Json j;
  j["name"] = param.name();
  j["kind"] = kind_name(param.type());
  j["type"] = param.type();
  j["label"] = p.get_string(kOfxPropLabel);
  j["short_label"] = p.get_string(kOfxPropShortLabel);
  j["long_label"] = p.get_string(kOfxPropLongLabel);
  j["hint"] = p.get_string(kOfxParamPropHint);
  j["script_name"] = p.get_string(kOfxParamPropScriptName);
  j["parent"] = p.get_string(kOfxParamPropParent);
  j["secret"] = p.get_int(kOfxParamPropSecret) != 0;
  // Index 0 with fallback 1, so a parameter that never set the property is reported as enabled.
  j["enabled"] = p.get_int(kOfxParamPropEnabled, 0, 1) != 0;
  // These keys are written only when the property exists, so an absent key means unset rather than
  // false.
  if (p.has(kOfxParamPropAnimates)) j["animates"] = p.get_int(kOfxParamPropAnimates) != 0;
  if (p.has(kOfxParamPropEvaluateOnChange)) j["evaluate_on_change"] = p.get_int(kOfxParamPropEvaluateOnChange) != 0;
  if (p.has(kOfxParamPropPersistant)) j["persistent"] = p.get_int(kOfxParamPropPersistant) != 0;
  const std::string& type = param.type();
  // Boolean defaults are always written as JSON booleans, even when unset; other types get a
  // default only when one exists, in value_json's one-or-array form.
  if (type == kOfxParamTypeBoolean) {
    j["default"] = p.get_int(kOfxParamPropDefault) != 0;
  } else if (p.has(kOfxParamPropDefault)) {
    j["default"] = value_json(p, kOfxParamPropDefault);
  }
  // Only the properties present are written. The chained conditional maps each name to its short
  // key, and "digits" is what the last name of the list falls through to.
  for (const char* name : {kOfxParamPropMin, kOfxParamPropMax, kOfxParamPropDisplayMin, kOfxParamPropDisplayMax,
                           kOfxParamPropIncrement, kOfxParamPropDigits}) {
    if (!p.has(name)) continue;
    std::string key = name;
    key = key == kOfxParamPropMin ? "min" : key == kOfxParamPropMax ? "max" : key == kOfxParamPropDisplayMin ? "display_min"
          : key == kOfxParamPropDisplayMax ? "display_max" : key == kOfxParamPropIncrement ? "increment" : "digits";
    j[key] = value_json(p, name);
  }
  if (p.has(kOfxParamPropDoubleType)) j["double_type"] = p.get_string(kOfxParamPropDoubleType);
  if (type == kOfxParamTypeChoice) {
    // Choice options are the plain labels.
    j["options"] = p.get_strings(kOfxParamPropChoiceOption);
  } else if (type == kOfxParamTypeStrChoice) {
    // String choices pair each enum value with the label at the same index; a missing label
    // becomes an empty string, and labels past the last value are dropped.
    Json options = Json::array();
    std::vector<std::string> values = p.get_strings(kOfxParamPropChoiceEnum);
    std::vector<std::string> labels = p.get_strings(kOfxParamPropChoiceOption);
    for (size_t i = 0; i < values.size(); ++i)
      options.push_back({{"value", values[i]}, {"label", i < labels.size() ? labels[i] : std::string()}});
    j["options"] = options;
  } else if (type == kOfxParamTypePage) {
    // Page children are parameter names; describe_plugin matches them against each parameter's
    // "name" to fill its "page".
    j["children"] = p.get_strings(kOfxParamPropPageChild);
  }
  j["properties"] = properties_json(p);
  return j;
}

}  // namespace

Json properties_json(const PropertySet& props) {
  Json j = Json::object();
  for (const auto& [name, p] : props.snapshot()) j[name] = values_json(p);
  return j;
}

Json describe_plugin(Plugin& plugin, const std::vector<std::string>& contexts) {
  Json j;
  OfxPlugin* ofx = plugin.ofx();
  // A null API string is written as an empty string.
  j["api"] = ofx->pluginApi ? ofx->pluginApi : "";
  j["api_version"] = ofx->apiVersion;
  j["identifier"] = plugin.identifier();
  j["version_major"] = ofx->pluginVersionMajor;
  j["version_minor"] = ofx->pluginVersionMinor;
  // load_and_describe runs the load and describe actions once per plug-in and keeps its status; on
  // failure only the record fields and that status are returned.
  OfxStatus status = plugin.load_and_describe();
  j["describe_status"] = status;
  if (status != kOfxStatOK) return j;
  const PropertySet& props = plugin.descriptor()->props();
  j["label"] = props.get_string(kOfxPropLabel);
  j["short_label"] = props.get_string(kOfxPropShortLabel);
  j["long_label"] = props.get_string(kOfxPropLongLabel);
  j["grouping"] = props.get_string(kOfxImageEffectPluginPropGrouping);
  j["description"] = props.get_string(kOfxPropPluginDescription);
  j["properties"] = properties_json(props);

  std::vector<std::string> wanted = contexts;
  // No contexts asked for: every context the descriptor lists as supported.
  if (wanted.empty()) wanted = props.get_strings(kOfxImageEffectPropSupportedContexts);
  Json contexts_json = Json::object();
  for (const auto& context : wanted) {
    Json c;
    OfxStatus s = kOfxStatOK;
    // The status is recorded whether or not a descriptor comes back; without one the context has
    // no clips, pages or parameters keys.
    Effect* effect = plugin.context_descriptor(context, &s);
    c["status"] = s;
    if (effect) {
      Json clips = Json::array();
      for (const auto& clip : effect->clips())
        clips.push_back({{"name", clip->name()}, {"properties", properties_json(clip->props())}});
      c["clips"] = clips;
      Json pages = Json::array();
      Json params = Json::array();
      for (const auto& param : effect->params().params()) {
        Json pj = param_json(*param);
        // Page parameters go into both lists; the copy into pages happens before the move.
        if (param->type() == kOfxParamTypePage) pages.push_back(pj);
        params.push_back(std::move(pj));
      }
      // Each parameter names the page that holds it.
      for (auto& pj : params) {
        // A parameter no page names keeps an empty string; if several pages list it, the last
        // matching page in parameter order wins.
        pj["page"] = "";
        for (const auto& page : pages) {
          for (const auto& child : page["children"]) {
            if (child == pj["name"]) pj["page"] = page["name"];
          }
        }
      }
      c["pages"] = pages;
      c["parameters"] = params;
    }
    // A context named twice in `contexts` is described once more and overwrites its first entry.
    contexts_json[context] = c;
  }
  j["contexts"] = contexts_json;
  return j;
}

}  // namespace ofxhost
