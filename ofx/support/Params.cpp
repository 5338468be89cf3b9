/*
 * Implements OFX parameter descriptors for the describe action and parameter instances for later
 * actions, on top of the host's parameter suite and property sets. ParamSetDescriptor::define and
 * ParamSet::fetch create the objects, own them in maps keyed by name, and return stable pointers.
 * On hosts without string choices, a string choice is emulated as a pair: a Choice holding the
 * index plus a hidden persistent String named name + "Value" holding the option id. Describe
 * publishes the ids into a process-wide registry keyed by parameter name, and fetch copies them
 * into each instance. Suite calls with a checked status throw on anything but kOfxStatOK.
 */
#include "ofx/support/Params.h"

#include <algorithm>
#include <mutex>
#include <type_traits>

#include "ofx/support/ImageEffect.h"
#include "ofx/support/Log.h"

namespace OFX {
namespace {

// One row of the table below, which both mapping functions search in either direction.
struct TypeName {
  ParamTypeEnum type;
  const char* name;
};
constexpr TypeName kTypes[] = {
    {eStringParam, kOfxParamTypeString},       {eIntParam, kOfxParamTypeInteger},
    {eInt2DParam, kOfxParamTypeInteger2D},     {eInt3DParam, kOfxParamTypeInteger3D},
    {eDoubleParam, kOfxParamTypeDouble},       {eDouble2DParam, kOfxParamTypeDouble2D},
    {eDouble3DParam, kOfxParamTypeDouble3D},   {eRGBParam, kOfxParamTypeRGB},
    {eRGBAParam, kOfxParamTypeRGBA},           {eBooleanParam, kOfxParamTypeBoolean},
    {eChoiceParam, kOfxParamTypeChoice},       {eStrChoiceParam, kOfxParamTypeStrChoice},
    {eCustomParam, kOfxParamTypeCustom},       {eGroupParam, kOfxParamTypeGroup},
    {ePageParam, kOfxParamTypePage},           {ePushButtonParam, kOfxParamTypePushButton},
    {eParametricParam, kOfxParamTypeParametric},
};

// Looked up on every use, so a host without the parameter suite makes each call throw rather than
// fail later on a null pointer.
const OfxParameterSuiteV1& suite() {
  const OfxParameterSuiteV1* suite = Private::gParamSuite;
  if (!suite) throwHostMissingSuiteException(kOfxParameterSuite);
  return *suite;
}

void check(OfxStatus status) {
  if (status != kOfxStatOK) throwSuiteStatusException(status);
}

// Values outside the switch get the plain double type.
const char* doubleTypeName(DoubleTypeEnum type) {
  switch (type) {
    case eDoubleTypeAngle: return kOfxParamDoubleTypeAngle;
    case eDoubleTypeScale: return kOfxParamDoubleTypeScale;
    case eDoubleTypeTime: return kOfxParamDoubleTypeTime;
    case eDoubleTypeAbsoluteTime: return kOfxParamDoubleTypeAbsoluteTime;
    default: return kOfxParamDoubleTypePlain;
  }
}

// Values outside the switch get the single-line string mode.
const char* stringTypeName(StringTypeEnum type) {
  switch (type) {
    case eStringTypeMultiLine: return kOfxParamStringIsMultiLine;
    case eStringTypeFilePath: return kOfxParamStringIsFilePath;
    case eStringTypeDirectoryPath: return kOfxParamStringIsDirectoryPath;
    case eStringTypeLabel: return kOfxParamStringIsLabel;
    default: return kOfxParamStringIsSingleLine;
  }
}

// Adds "option: hint" to a choice's hint; the first such line follows a blank line.
void appendOptionHint(PropertySet& props, int existingOptions, const std::string& option, const std::string& hint) {
  // Options without a hint leave the hint alone. Example: hint "Mode" plus option 0 "fast: quick"
  // gives "Mode\n\nfast: quick", and option 1 then adds "\nslow: careful". With no prior hint
  // there is no leading blank line. The blank line depends on the option count, not on how many
  // options had hints, so a first hint on option 1 gets only a single newline.
  if (hint.empty()) return;
  std::string text = props.propGetString(kOfxParamPropHint, 0, false);
  if (!text.empty()) {
    text += "\n";
    if (existingOptions == 0) text += "\n";
  }
  text += option + ": " + hint;
  props.propSetString(kOfxParamPropHint, text);
}

// A single mutex guards the fetch caches of every ParamSet; it is allocated and never freed, like
// the registry below.
std::mutex& fetch_mutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}

// The option ids of the string choices defined on a host without string choices, by parameter
// name: describe publishes them, instances start from them. Hosts may describe again, and from
// several threads at once, so each publication replaces the whole list. Never destroyed: hosts
// may still describe or create instances while the process exits.
struct StrChoiceRegistry {
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> ids;
};

StrChoiceRegistry& str_choice_registry() {
  static StrChoiceRegistry& registry = *new StrChoiceRegistry;
  return registry;
}

// Assignment replaces any list published earlier under the same name.
void publish_str_choice(const std::string& name, const std::vector<std::string>& ids) {
  StrChoiceRegistry& registry = str_choice_registry();
  std::lock_guard lock(registry.mutex);
  registry.ids[name] = ids;
}

// False when `name` was never defined as a string choice on a host without them.
bool registered_str_choice(const std::string& name, std::vector<std::string>* ids) {
  // Copies the list while the lock is held; pass a null ids to test for the name only.
  StrChoiceRegistry& registry = str_choice_registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.ids.find(name);
  if (it == registry.ids.end()) return false;
  if (ids) *ids = it->second;
  return true;
}

}  // namespace

// Returns an empty string for a type that has no row in kTypes.
const char* mapParamTypeEnumToString(ParamTypeEnum type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return "";
}

// Host type strings without a row in kTypes map to eDummyParam, which no fetch asks for, so
// fetching such a parameter throws TypeRequest.
ParamTypeEnum mapParamTypeStringToEnum(const std::string& type) {
  for (const auto& t : kTypes)
    if (type == t.name) return t.type;
  return eDummyParam;
}

// False when no host description is available yet.
bool hostSupportsStrChoice() {
  const ImageEffectHostDescription* host = getImageEffectHostDescription();
  return host && host->supportsStrChoice;
}

// Name of the hidden companion of an emulated string choice: "mode" gives "modeValue".
std::string strChoiceValueParamName(const std::string& name) { return name + "Value"; }

// ---------------------------------------------------------------- descriptors

ParamDescriptor::ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props)
    : name_(name), type_(type), props_(props) {}

// The same text goes into the label, the short label and the long label.
void ParamDescriptor::setLabel(const std::string& label) { setLabels(label, label, label); }

void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel) {
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
  props_.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}

void ParamDescriptor::setHint(const std::string& hint) { props_.propSetString(kOfxParamPropHint, hint, 0, false); }
void ParamDescriptor::setScriptName(const std::string& name) { props_.propSetString(kOfxParamPropScriptName, name, 0, false); }
void ParamDescriptor::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }
void ParamDescriptor::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
void ParamDescriptor::setParent(const GroupParamDescriptor& parent) { props_.propSetString(kOfxParamPropParent, parent.getName()); }

void ValueParamDescriptor::setAnimates(bool animates) { props_.propSetInt(kOfxParamPropAnimates, animates ? 1 : 0); }
void ValueParamDescriptor::setEvaluateOnChange(bool evaluate) { props_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0); }
void ValueParamDescriptor::setIsPersistant(bool persistent) { props_.propSetInt(kOfxParamPropPersistant, persistent ? 1 : 0); }
void ValueParamDescriptor::setCanUndo(bool canUndo) { props_.propSetInt(kOfxParamPropCanUndo, canUndo ? 1 : 0, 0, false); }

void DoubleParamDescriptor::setDefault(double value) { props_.propSetDouble(kOfxParamPropDefault, value); }
void DoubleParamDescriptor::setRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropMin, min);
  props_.propSetDouble(kOfxParamPropMax, max);
}
void DoubleParamDescriptor::setDisplayRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropDisplayMin, min);
  props_.propSetDouble(kOfxParamPropDisplayMax, max);
}
void DoubleParamDescriptor::setIncrement(double increment) { props_.propSetDouble(kOfxParamPropIncrement, increment); }
void DoubleParamDescriptor::setDigits(int digits) { props_.propSetInt(kOfxParamPropDigits, digits); }
void DoubleParamDescriptor::setDoubleType(DoubleTypeEnum type) { props_.propSetString(kOfxParamPropDoubleType, doubleTypeName(type)); }

void IntParamDescriptor::setDefault(int value) { props_.propSetInt(kOfxParamPropDefault, value); }
void IntParamDescriptor::setRange(int min, int max) {
  props_.propSetInt(kOfxParamPropMin, min);
  props_.propSetInt(kOfxParamPropMax, max);
}
void IntParamDescriptor::setDisplayRange(int min, int max) {
  props_.propSetInt(kOfxParamPropDisplayMin, min);
  props_.propSetInt(kOfxParamPropDisplayMax, max);
}

void BooleanParamDescriptor::setDefault(bool value) { props_.propSetInt(kOfxParamPropDefault, value ? 1 : 0); }

void ChoiceParamDescriptor::setDefault(int index) { props_.propSetInt(kOfxParamPropDefault, index); }
// The option count before the append is the new option's index, and the hint is extended before
// the option exists so that appendOptionHint sees that count.
void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& hint) {
  int count = props_.propGetDimension(kOfxParamPropChoiceOption, false);
  appendOptionHint(props_, count, option, hint);
  props_.propSetString(kOfxParamPropChoiceOption, option, count);
}
int ChoiceParamDescriptor::getNOptions() { return props_.propGetDimension(kOfxParamPropChoiceOption, false); }
void ChoiceParamDescriptor::resetOptions() { props_.propReset(kOfxParamPropChoiceOption); }

// On a native host the string itself is the default. When emulated, the id goes onto the hidden
// value parameter, and the Choice gets its index once the id is in ids_; until then default_ holds
// it for appendOption.
void StrChoiceParamDescriptor::setDefault(const std::string& value) {
  if (!value_) {
    props_.propSetString(kOfxParamPropDefault, value);
    return;
  }
  default_ = value;
  value_->setDefault(value);
  auto it = std::find(ids_.begin(), ids_.end(), value);
  if (it != ids_.end()) props_.propSetInt(kOfxParamPropDefault, static_cast<int>(it - ids_.begin()));
}
// Natively the id goes into the enum property and the label into the option property at the same
// index; when emulated the host sees only the label, and the id is kept in ids_.
void StrChoiceParamDescriptor::appendOption(const std::string& value, const std::string& label) {
  int count = props_.propGetDimension(kOfxParamPropChoiceOption, false);
  if (!value_) {
    props_.propSetString(kOfxParamPropChoiceEnum, value, count);
    props_.propSetString(kOfxParamPropChoiceOption, label, count);
    return;
  }
  props_.propSetString(kOfxParamPropChoiceOption, label, count);
  // Trims or pads ids_ to the host's option count so that ids_[i] stays matched to option i; for
  // example a count of 2 with 3 ids drops the last.
  ids_.resize(static_cast<size_t>(count));
  // Only the first occurrence of a repeated id can become the default index.
  const bool first = std::find(ids_.begin(), ids_.end(), value) == ids_.end();
  ids_.push_back(value);
  // A default set before its option was appended.
  if (first && value == default_) props_.propSetInt(kOfxParamPropDefault, count);
  // Republished after every append, so the registry always holds the whole list appended so far.
  publishOptions();
}
int StrChoiceParamDescriptor::getNOptions() { return props_.propGetDimension(kOfxParamPropChoiceOption, false); }
// Emulated options also clear the local ids and publish an empty list under this name.
void StrChoiceParamDescriptor::resetOptions() {
  props_.propReset(kOfxParamPropChoiceOption);
  if (!value_) {
    props_.propReset(kOfxParamPropChoiceEnum);
    return;
  }
  ids_.clear();
  publishOptions();
}
void StrChoiceParamDescriptor::publishOptions() const { publish_str_choice(name_, ids_); }

void StringParamDescriptor::setDefault(const std::string& value) { props_.propSetString(kOfxParamPropDefault, value); }
void StringParamDescriptor::setStringType(StringTypeEnum type) { props_.propSetString(kOfxParamPropStringMode, stringTypeName(type)); }

void GroupParamDescriptor::setOpen(bool open) { props_.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); }

// Each child is appended after the ones already on the page.
void PageParamDescriptor::addChild(const ParamDescriptor& param) {
  int count = props_.propGetDimension(kOfxParamPropPageChild, false);
  props_.propSetString(kOfxParamPropPageChild, param.getName(), count);
}

// hostKind overrides the type string sent to the host; the emulated string choice uses it so the
// host defines a Choice while the object records eStrChoiceParam. A repeated name throws
// kOfxStatErrExists before any host call. The entry is added only after paramDefine succeeds, so a
// failed define leaves nothing cached.
template <typename T>
T* ParamSetDescriptor::define(const std::string& name, ParamTypeEnum type, const char* hostKind) {
  if (defined_.count(name)) {
    // A second definition of the same name is a plug-in fault; keep the first.
    Log::error(true, "Parameter %s defined twice", name.c_str());
    throwSuiteStatusException(kOfxStatErrExists);
  }
  OfxPropertySetHandle props = nullptr;
  check(suite().paramDefine(paramSet_, hostKind ? hostKind : mapParamTypeEnumToString(type), name.c_str(), &props));
  auto param = std::make_unique<T>(name, type, props);
  T* result = param.get();
  defined_.emplace(name, std::move(param));
  return result;
}

DoubleParamDescriptor* ParamSetDescriptor::defineDoubleParam(const std::string& n) { return define<DoubleParamDescriptor>(n, eDoubleParam); }
IntParamDescriptor* ParamSetDescriptor::defineIntParam(const std::string& n) { return define<IntParamDescriptor>(n, eIntParam); }
BooleanParamDescriptor* ParamSetDescriptor::defineBooleanParam(const std::string& n) { return define<BooleanParamDescriptor>(n, eBooleanParam); }
ChoiceParamDescriptor* ParamSetDescriptor::defineChoiceParam(const std::string& n) { return define<ChoiceParamDescriptor>(n, eChoiceParam); }
StringParamDescriptor* ParamSetDescriptor::defineStringParam(const std::string& n) { return define<StringParamDescriptor>(n, eStringParam); }
PushButtonParamDescriptor* ParamSetDescriptor::definePushButtonParam(const std::string& n) { return define<PushButtonParamDescriptor>(n, ePushButtonParam); }
GroupParamDescriptor* ParamSetDescriptor::defineGroupParam(const std::string& n) { return define<GroupParamDescriptor>(n, eGroupParam); }
PageParamDescriptor* ParamSetDescriptor::definePageParam(const std::string& n) { return define<PageParamDescriptor>(n, ePageParam); }

// On hosts without string choices this defines two parameters: the Choice under the given name and
// a String under name + "Value".
StrChoiceParamDescriptor* ParamSetDescriptor::defineStrChoiceParam(const std::string& name) {
  if (hostSupportsStrChoice()) return define<StrChoiceParamDescriptor>(name, eStrChoiceParam);
  const std::string valueName = strChoiceValueParamName(name);
  // Checked first, so that a clash leaves no Choice without its value behind.
  if (defined_.count(valueName)) {
    Log::error(true, "Parameter %s defined twice", valueName.c_str());
    throwSuiteStatusException(kOfxStatErrExists);
  }
  // A clash on the choice's own name throws inside define, before either parameter exists.
  auto* choice = define<StrChoiceParamDescriptor>(name, eStrChoiceParam, kOfxParamTypeChoice);
  auto* value = define<StringParamDescriptor>(valueName, eStringParam);
  // The value parameter is hidden, saved with the project, not animated, re-renders on change, and
  // defaults to an empty id.
  value->setIsSecret(true);
  value->setIsPersistant(true);
  value->setAnimates(false);
  value->setEvaluateOnChange(true);
  value->setDefault("");
  // Once value_ is set, the descriptor's setDefault, appendOption and resetOptions take their
  // emulated branch.
  choice->value_ = value;
  // A describe that runs again starts the parameter's ids afresh.
  choice->publishOptions();
  return choice;
}

// Null for a name not defined through this set.
ParamDescriptor* ParamSetDescriptor::getParamDescriptor(const std::string& name) const {
  auto it = defined_.find(name);
  return it == defined_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- instances

Param::Param(const ParamSet* owner, const std::string& name, ParamTypeEnum type, OfxParamHandle handle)
    : owner_(owner), name_(name), type_(type), handle_(handle) {
  // The property set is fetched once here; a failing suite call throws out of the constructor.
  OfxPropertySetHandle props = nullptr;
  check(suite().paramGetPropertySet(handle, &props));
  props_.propSetHandle(props);
}

void Param::setLabel(const std::string& label) { setLabels(label, label, label); }
void Param::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel) {
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
  props_.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}
std::string Param::getLabel() const { return props_.propGetString(kOfxPropLabel, 0, false); }
void Param::setHint(const std::string& hint) { props_.propSetString(kOfxParamPropHint, hint, 0, false); }
std::string Param::getHint() const { return props_.propGetString(kOfxParamPropHint, 0, false); }
void Param::setIsSecret(bool secret) { props_.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }
bool Param::getIsSecret() const { return props_.propGetInt(kOfxParamPropSecret, 0, false) != 0; }
void Param::setEnabled(bool enabled) { props_.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
bool Param::getIsEnable() const { return props_.propGetInt(kOfxParamPropEnabled, 0, false) != 0; }

void ValueParam::setEvaluateOnChange(bool evaluate) { props_.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0); }
bool ValueParam::getIsAnimating() const { return props_.propGetInt(kOfxParamPropIsAnimating, 0, false) != 0; }
// The key count, like the key time below, comes from the host through the suite, and a failing
// call throws.
unsigned int ValueParam::getNumKeys() const {
  unsigned int count = 0;
  check(suite().paramGetNumKeys(handle_, &count));
  return count;
}
double ValueParam::getKeyTime(int nthKey) const {
  double time = 0;
  check(suite().paramGetKeyTime(handle_, static_cast<unsigned int>(nthKey), &time));
  return time;
}
void ValueParam::deleteKeyAtTime(double time) { check(suite().paramDeleteKey(handle_, time)); }
void ValueParam::deleteAllKeys() { check(suite().paramDeleteAllKeys(handle_)); }

// The host fills a value of the parameter's own type, so the local variable must match it: double
// here, int for integers, booleans and choice indexes.
double DoubleParam::getValue() const {
  double v = 0;
  check(suite().paramGetValue(handle_, &v));
  return v;
}
double DoubleParam::getValueAtTime(double time) const {
  double v = 0;
  check(suite().paramGetValueAtTime(handle_, time, &v));
  return v;
}
void DoubleParam::setValue(double value) { check(suite().paramSetValue(handle_, value)); }
void DoubleParam::setValueAtTime(double time, double value) { check(suite().paramSetValueAtTime(handle_, time, value)); }
void DoubleParam::setDefault(double value) { props_.propSetDouble(kOfxParamPropDefault, value); }
double DoubleParam::getDefault() const { return props_.propGetDouble(kOfxParamPropDefault); }
void DoubleParam::setRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropMin, min);
  props_.propSetDouble(kOfxParamPropMax, max);
}
void DoubleParam::setDisplayRange(double min, double max) {
  props_.propSetDouble(kOfxParamPropDisplayMin, min);
  props_.propSetDouble(kOfxParamPropDisplayMax, max);
}
void DoubleParam::getRange(double& min, double& max) const {
  min = props_.propGetDouble(kOfxParamPropMin);
  max = props_.propGetDouble(kOfxParamPropMax);
}

int IntParam::getValue() const {
  int v = 0;
  check(suite().paramGetValue(handle_, &v));
  return v;
}
int IntParam::getValueAtTime(double time) const {
  int v = 0;
  check(suite().paramGetValueAtTime(handle_, time, &v));
  return v;
}
void IntParam::setValue(int value) { check(suite().paramSetValue(handle_, value)); }
void IntParam::setValueAtTime(double time, int value) { check(suite().paramSetValueAtTime(handle_, time, value)); }
void IntParam::setDefault(int value) { props_.propSetInt(kOfxParamPropDefault, value); }
int IntParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault); }
void IntParam::setRange(int min, int max) {
  props_.propSetInt(kOfxParamPropMin, min);
  props_.propSetInt(kOfxParamPropMax, max);
}
void IntParam::setDisplayRange(int min, int max) {
  props_.propSetInt(kOfxParamPropDisplayMin, min);
  props_.propSetInt(kOfxParamPropDisplayMax, max);
}

bool BooleanParam::getValue() const {
  // Booleans travel through the suite as int and become true for any non-zero value.
  int v = 0;
  check(suite().paramGetValue(handle_, &v));
  return v != 0;
}
bool BooleanParam::getValueAtTime(double time) const {
  int v = 0;
  check(suite().paramGetValueAtTime(handle_, time, &v));
  return v != 0;
}
void BooleanParam::setValue(bool value) { check(suite().paramSetValue(handle_, value ? 1 : 0)); }
void BooleanParam::setDefault(bool value) { props_.propSetInt(kOfxParamPropDefault, value ? 1 : 0); }
bool BooleanParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault) != 0; }

// A choice's value is the index of the selected option.
int ChoiceParam::getValue() const {
  int v = 0;
  check(suite().paramGetValue(handle_, &v));
  return v;
}
int ChoiceParam::getValueAtTime(double time) const {
  int v = 0;
  check(suite().paramGetValueAtTime(handle_, time, &v));
  return v;
}
void ChoiceParam::setValue(int value) { check(suite().paramSetValue(handle_, value)); }
void ChoiceParam::setDefault(int value) { props_.propSetInt(kOfxParamPropDefault, value); }
int ChoiceParam::getDefault() const { return props_.propGetInt(kOfxParamPropDefault); }
int ChoiceParam::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption, false); }
void ChoiceParam::getOption(int index, std::string& option) const { option = props_.propGetString(kOfxParamPropChoiceOption, index); }
void ChoiceParam::appendOption(const std::string& option, const std::string& hint) {
  int count = getNOptions();
  appendOptionHint(props_, count, option, hint);
  props_.propSetString(kOfxParamPropChoiceOption, option, count);
}
void ChoiceParam::setOption(int index, const std::string& option) { props_.propSetString(kOfxParamPropChoiceOption, option, index); }
void ChoiceParam::resetOptions() { props_.propReset(kOfxParamPropChoiceOption); }

// The emulated value is read from the hidden String, not from the index, so the id stays right
// even when the option list differs. A null native result becomes an empty string.
std::string StrChoiceParam::getValue() const {
  if (value_) return value_->getValue();
  const char* v = nullptr;
  check(suite().paramGetValue(handle_, &v));
  return v ? std::string(v) : std::string();
}
std::string StrChoiceParam::getValueAtTime(double time) const {
  if (value_) return value_->getValueAtTime(time);
  const char* v = nullptr;
  check(suite().paramGetValueAtTime(handle_, time, &v));
  return v ? std::string(v) : std::string();
}
void StrChoiceParam::setValue(const std::string& value) {
  if (!value_) {
    check(suite().paramSetValue(handle_, value.c_str()));
    return;
  }
  // Unchanged values are not written again: every write is an undo step and, in many hosts, a
  // nested instance-changed action.
  if (value_->getValue() != value) value_->setValue(value);
  // An id missing from ids_ is still stored in the value parameter but leaves the choice index
  // where it was.
  const int index = indexOf(value);
  if (index >= 0 && choiceIndex() != index) setChoiceIndex(index);
}
void StrChoiceParam::setDefault(const std::string& value) {
  if (!value_) {
    props_.propSetString(kOfxParamPropDefault, value);
    return;
  }
  value_->setDefault(value);
  // The Choice's default index is set only when the id is already listed.
  if (const int index = indexOf(value); index >= 0) props_.propSetInt(kOfxParamPropDefault, index);
}
std::string StrChoiceParam::getDefault() const {
  // An emulated default lives on the hidden value parameter.
  if (value_) return value_->getProps().propGetString(kOfxParamPropDefault);
  return props_.propGetString(kOfxParamPropDefault);
}
int StrChoiceParam::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption, false); }
void StrChoiceParam::getOption(int index, std::string& value, std::string& label) const {
  // An emulated index outside ids_ gives an empty id.
  value = value_ ? idAt(index).value_or(std::string()) : props_.propGetString(kOfxParamPropChoiceEnum, index);
  label = props_.propGetString(kOfxParamPropChoiceOption, index);
}
void StrChoiceParam::appendOption(const std::string& value, const std::string& label) {
  int count = getNOptions();
  if (!value_) {
    props_.propSetString(kOfxParamPropChoiceEnum, value, count);
    props_.propSetString(kOfxParamPropChoiceOption, label, count);
    return;
  }
  props_.propSetString(kOfxParamPropChoiceOption, label, count);
  bool first = false;
  {
    std::lock_guard lock(idsMutex_);
    // Same alignment of ids_ with the host's option count as in the descriptor, done under the
    // lock that idAt and indexOf take.
    ids_.resize(static_cast<size_t>(count));
    first = std::find(ids_.begin(), ids_.end(), value) == ids_.end();
    ids_.push_back(value);
  }
  // A repeated id changes neither the default nor the selection.
  if (!first) return;
  if (value == getDefault()) props_.propSetInt(kOfxParamPropDefault, count);
  // When the stored id is this new option and the choice shows something else, the choice is moved
  // to it, so a value that was set before its option was appended appears in the menu.
  if (value == value_->getValue() && idAt(choiceIndex()) != value) setChoiceIndex(count);
}
// Unlike the descriptor, an instance's reset changes only its own ids and publishes nothing.
void StrChoiceParam::resetOptions() {
  props_.propReset(kOfxParamPropChoiceOption);
  if (!value_) {
    props_.propReset(kOfxParamPropChoiceEnum);
    return;
  }
  std::lock_guard lock(idsMutex_);
  ids_.clear();
}
// Keys are cleared on the Choice and on its hidden value parameter.
void StrChoiceParam::deleteAllKeys() {
  ValueParam::deleteAllKeys();
  if (value_) value_->deleteAllKeys();
}
// Makes the value follow the choice index: an index with no id leaves the value alone, and an
// equal id is not written again.
void StrChoiceParam::takeChoiceIndex() {
  if (!value_) return;
  const std::optional<std::string> id = idAt(choiceIndex());
  if (id && *id != value_->getValue()) value_->setValue(*id);
}
// The opposite direction: moves the choice index to the stored id, when that id is listed and not
// already shown.
void StrChoiceParam::showValue() {
  if (!value_) return;
  const int index = indexOf(value_->getValue());
  if (index >= 0 && choiceIndex() != index) setChoiceIndex(index);
}
// Reads the host's integer index even when emulated, because the host parameter itself is a
// Choice.
int StrChoiceParam::choiceIndex() const {
  int v = 0;
  check(suite().paramGetValue(handle_, &v));
  return v;
}
// Never called with idsMutex_ held: hosts may answer the write with a nested instance-changed
// action on this thread, which reads the ids.
void StrChoiceParam::setChoiceIndex(int index) { check(suite().paramSetValue(handle_, index)); }
// nullopt for a negative index or one past the known ids.
std::optional<std::string> StrChoiceParam::idAt(int index) const {
  std::lock_guard lock(idsMutex_);
  if (index < 0 || index >= static_cast<int>(ids_.size())) return std::nullopt;
  return ids_[static_cast<size_t>(index)];
}
// Index of the first matching id, or -1 when absent.
int StrChoiceParam::indexOf(const std::string& id) const {
  std::lock_guard lock(idsMutex_);
  auto it = std::find(ids_.begin(), ids_.end(), id);
  return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

std::string StringParam::getValue() const {
  const char* v = nullptr;
  check(suite().paramGetValue(handle_, &v));
  return v ? std::string(v) : std::string();
}
std::string StringParam::getValueAtTime(double time) const {
  const char* v = nullptr;
  check(suite().paramGetValueAtTime(handle_, time, &v));
  return v ? std::string(v) : std::string();
}
void StringParam::setValue(const std::string& value) { check(suite().paramSetValue(handle_, value.c_str())); }
void StringParam::setDefault(const std::string& value) { props_.propSetString(kOfxParamPropDefault, value); }

// True only when the host answers OK with a non-null handle; an unknown name gives false rather
// than a throw.
bool ParamSet::paramExists(const std::string& name) const {
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  return suite().paramGetHandle(paramSet_, name.c_str(), &handle, &props) == kOfxStatOK && handle;
}

// A pair only when the host lacks string choices, describe registered the name in this process,
// and a companion named name + "Value" exists with String type.
bool ParamSet::isStrChoicePair(const std::string& name) const {
  if (hostSupportsStrChoice() || !registered_str_choice(name, nullptr)) return false;
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  if (suite().paramGetHandle(paramSet_, strChoiceValueParamName(name).c_str(), &handle, &props) != kOfxStatOK || !props)
    return false;
  return PropertySet(props).propGetString(kOfxParamPropType, 0, false) == kOfxParamTypeString;
}

// The name must be known to the host, since a failed lookup throws. A Choice that is an emulated
// pair reports eStrChoiceParam, and pair tells fetch to attach the companion.
ParamTypeEnum ParamSet::kindOf(const std::string& name, OfxParamHandle& handle, bool& pair) const {
  OfxPropertySetHandle props = nullptr;
  check(suite().paramGetHandle(paramSet_, name.c_str(), &handle, &props));
  const ParamTypeEnum kind = mapParamTypeStringToEnum(PropertySet(props).propGetString(kOfxParamPropType));
  pair = kind == eChoiceParam && isStrChoicePair(name);
  return pair ? eStrChoiceParam : kind;
}

ParamTypeEnum ParamSet::getParamType(const std::string& name) const {
  OfxParamHandle handle = nullptr;
  bool pair = false;
  return kindOf(name, handle, pair);
}

// Instances are cached per name under the shared mutex, so later fetches return the same pointer.
// Asking for another kind throws TypeRequest: for an emulated "mode", fetchChoiceParam throws
// while fetchStrChoiceParam works.
template <typename T>
T* ParamSet::fetch(const std::string& name, ParamTypeEnum type) const {
  std::lock_guard lock(fetch_mutex());
  auto it = fetched_.find(name);
  if (it != fetched_.end()) {
    if (it->second->getType() != type) throw Exception::TypeRequest("parameter " + name + " is of another kind");
    return static_cast<T*>(it->second.get());
  }
  OfxParamHandle handle = nullptr;
  bool pair = false;
  if (kindOf(name, handle, pair) != type) throw Exception::TypeRequest("parameter " + name + " is of another kind");
  auto param = std::make_unique<T>(this, name, type, handle);
  // Only StrChoiceParam has value_ and ids_, so the compile-time branch keeps the other types
  // building.
  if constexpr (std::is_same_v<T, StrChoiceParam>) {
    if (pair) {
      const std::string valueName = strChoiceValueParamName(name);
      OfxParamHandle value = nullptr;
      OfxPropertySetHandle props = nullptr;
      check(suite().paramGetHandle(paramSet_, valueName.c_str(), &value, &props));
      param->value_ = std::make_unique<StringParam>(this, valueName, eStringParam, value);
      // The instance gets its own copy of the published ids; a later describe that republishes
      // does not change it.
      registered_str_choice(name, &param->ids_);
    }
  }
  T* result = param.get();
  // Cached only after every step succeeded, so a throw above leaves no entry for the name.
  fetched_.emplace(name, std::move(param));
  return result;
}

DoubleParam* ParamSet::fetchDoubleParam(const std::string& n) const { return fetch<DoubleParam>(n, eDoubleParam); }
IntParam* ParamSet::fetchIntParam(const std::string& n) const { return fetch<IntParam>(n, eIntParam); }
BooleanParam* ParamSet::fetchBooleanParam(const std::string& n) const { return fetch<BooleanParam>(n, eBooleanParam); }
ChoiceParam* ParamSet::fetchChoiceParam(const std::string& n) const { return fetch<ChoiceParam>(n, eChoiceParam); }
StrChoiceParam* ParamSet::fetchStrChoiceParam(const std::string& n) const { return fetch<StrChoiceParam>(n, eStrChoiceParam); }
StringParam* ParamSet::fetchStringParam(const std::string& n) const { return fetch<StringParam>(n, eStringParam); }
PushButtonParam* ParamSet::fetchPushButtonParam(const std::string& n) const { return fetch<PushButtonParam>(n, ePushButtonParam); }
GroupParam* ParamSet::fetchGroupParam(const std::string& n) const { return fetch<GroupParam>(n, eGroupParam); }
PageParam* ParamSet::fetchPageParam(const std::string& n) const { return fetch<PageParam>(n, ePageParam); }

// Edit blocks are optional in the suite: a null entry is skipped, and the returned status is
// ignored.
void ParamSet::beginEditBlock(const std::string& name) {
  if (suite().paramEditBegin) suite().paramEditBegin(paramSet_, name.c_str());
}
void ParamSet::endEditBlock() {
  if (suite().paramEditEnd) suite().paramEditEnd(paramSet_);
}

}  // namespace OFX
