#include "ofx/support/Params.h"

#include <mutex>

#include "ofx/support/Log.h"

namespace OFX {
namespace {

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

const OfxParameterSuiteV1& suite() {
  if (!Private::gParamSuite) throwHostMissingSuiteException(kOfxParameterSuite);
  return *Private::gParamSuite;
}

void check(OfxStatus status) {
  if (status != kOfxStatOK) throwSuiteStatusException(status);
}

const char* doubleTypeName(DoubleTypeEnum type) {
  switch (type) {
    case eDoubleTypeAngle: return kOfxParamDoubleTypeAngle;
    case eDoubleTypeScale: return kOfxParamDoubleTypeScale;
    case eDoubleTypeTime: return kOfxParamDoubleTypeTime;
    case eDoubleTypeAbsoluteTime: return kOfxParamDoubleTypeAbsoluteTime;
    default: return kOfxParamDoubleTypePlain;
  }
}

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
  if (hint.empty()) return;
  std::string text = props.propGetString(kOfxParamPropHint, 0, false);
  if (!text.empty()) {
    text += "\n";
    if (existingOptions == 0) text += "\n";
  }
  text += option + ": " + hint;
  props.propSetString(kOfxParamPropHint, text);
}

std::mutex& fetch_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

const char* mapParamTypeEnumToString(ParamTypeEnum type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return "";
}

ParamTypeEnum mapParamTypeStringToEnum(const std::string& type) {
  for (const auto& t : kTypes)
    if (type == t.name) return t.type;
  return eDummyParam;
}

// ---------------------------------------------------------------- descriptors

ParamDescriptor::ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props)
    : name_(name), type_(type), props_(props) {}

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
void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& hint) {
  int count = props_.propGetDimension(kOfxParamPropChoiceOption, false);
  appendOptionHint(props_, count, option, hint);
  props_.propSetString(kOfxParamPropChoiceOption, option, count);
}
int ChoiceParamDescriptor::getNOptions() { return props_.propGetDimension(kOfxParamPropChoiceOption, false); }
void ChoiceParamDescriptor::resetOptions() { props_.propReset(kOfxParamPropChoiceOption); }

void StrChoiceParamDescriptor::setDefault(const std::string& value) { props_.propSetString(kOfxParamPropDefault, value); }
void StrChoiceParamDescriptor::appendOption(const std::string& value, const std::string& label) {
  int count = props_.propGetDimension(kOfxParamPropChoiceOption, false);
  props_.propSetString(kOfxParamPropChoiceEnum, value, count);
  props_.propSetString(kOfxParamPropChoiceOption, label, count);
}
int StrChoiceParamDescriptor::getNOptions() { return props_.propGetDimension(kOfxParamPropChoiceOption, false); }
void StrChoiceParamDescriptor::resetOptions() {
  props_.propReset(kOfxParamPropChoiceOption);
  props_.propReset(kOfxParamPropChoiceEnum);
}

void StringParamDescriptor::setDefault(const std::string& value) { props_.propSetString(kOfxParamPropDefault, value); }
void StringParamDescriptor::setStringType(StringTypeEnum type) { props_.propSetString(kOfxParamPropStringMode, stringTypeName(type)); }

void GroupParamDescriptor::setOpen(bool open) { props_.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); }

void PageParamDescriptor::addChild(const ParamDescriptor& param) {
  int count = props_.propGetDimension(kOfxParamPropPageChild, false);
  props_.propSetString(kOfxParamPropPageChild, param.getName(), count);
}

template <typename T>
T* ParamSetDescriptor::define(const std::string& name, ParamTypeEnum type) {
  if (defined_.count(name)) {
    // A second definition of the same name is a plug-in fault; keep the first.
    Log::error(true, "Parameter %s defined twice", name.c_str());
    throwSuiteStatusException(kOfxStatErrExists);
  }
  OfxPropertySetHandle props = nullptr;
  check(suite().paramDefine(paramSet_, mapParamTypeEnumToString(type), name.c_str(), &props));
  auto param = std::make_unique<T>(name, type, props);
  T* result = param.get();
  defined_.emplace(name, std::move(param));
  return result;
}

DoubleParamDescriptor* ParamSetDescriptor::defineDoubleParam(const std::string& n) { return define<DoubleParamDescriptor>(n, eDoubleParam); }
IntParamDescriptor* ParamSetDescriptor::defineIntParam(const std::string& n) { return define<IntParamDescriptor>(n, eIntParam); }
BooleanParamDescriptor* ParamSetDescriptor::defineBooleanParam(const std::string& n) { return define<BooleanParamDescriptor>(n, eBooleanParam); }
ChoiceParamDescriptor* ParamSetDescriptor::defineChoiceParam(const std::string& n) { return define<ChoiceParamDescriptor>(n, eChoiceParam); }
StrChoiceParamDescriptor* ParamSetDescriptor::defineStrChoiceParam(const std::string& n) { return define<StrChoiceParamDescriptor>(n, eStrChoiceParam); }
StringParamDescriptor* ParamSetDescriptor::defineStringParam(const std::string& n) { return define<StringParamDescriptor>(n, eStringParam); }
PushButtonParamDescriptor* ParamSetDescriptor::definePushButtonParam(const std::string& n) { return define<PushButtonParamDescriptor>(n, ePushButtonParam); }
GroupParamDescriptor* ParamSetDescriptor::defineGroupParam(const std::string& n) { return define<GroupParamDescriptor>(n, eGroupParam); }
PageParamDescriptor* ParamSetDescriptor::definePageParam(const std::string& n) { return define<PageParamDescriptor>(n, ePageParam); }

ParamDescriptor* ParamSetDescriptor::getParamDescriptor(const std::string& name) const {
  auto it = defined_.find(name);
  return it == defined_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- instances

Param::Param(const ParamSet* owner, const std::string& name, ParamTypeEnum type, OfxParamHandle handle)
    : owner_(owner), name_(name), type_(type), handle_(handle) {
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

std::string StrChoiceParam::getValue() const {
  const char* v = nullptr;
  check(suite().paramGetValue(handle_, &v));
  return v ? std::string(v) : std::string();
}
std::string StrChoiceParam::getValueAtTime(double time) const {
  const char* v = nullptr;
  check(suite().paramGetValueAtTime(handle_, time, &v));
  return v ? std::string(v) : std::string();
}
void StrChoiceParam::setValue(const std::string& value) { check(suite().paramSetValue(handle_, value.c_str())); }
void StrChoiceParam::setDefault(const std::string& value) { props_.propSetString(kOfxParamPropDefault, value); }
std::string StrChoiceParam::getDefault() const { return props_.propGetString(kOfxParamPropDefault); }
int StrChoiceParam::getNOptions() const { return props_.propGetDimension(kOfxParamPropChoiceOption, false); }
void StrChoiceParam::getOption(int index, std::string& value, std::string& label) const {
  value = props_.propGetString(kOfxParamPropChoiceEnum, index);
  label = props_.propGetString(kOfxParamPropChoiceOption, index);
}
void StrChoiceParam::appendOption(const std::string& value, const std::string& label) {
  int count = getNOptions();
  props_.propSetString(kOfxParamPropChoiceEnum, value, count);
  props_.propSetString(kOfxParamPropChoiceOption, label, count);
}
void StrChoiceParam::resetOptions() {
  props_.propReset(kOfxParamPropChoiceOption);
  props_.propReset(kOfxParamPropChoiceEnum);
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

bool ParamSet::paramExists(const std::string& name) const {
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  return suite().paramGetHandle(paramSet_, name.c_str(), &handle, &props) == kOfxStatOK && handle;
}

ParamTypeEnum ParamSet::getParamType(const std::string& name) const {
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  check(suite().paramGetHandle(paramSet_, name.c_str(), &handle, &props));
  return mapParamTypeStringToEnum(PropertySet(props).propGetString(kOfxParamPropType));
}

template <typename T>
T* ParamSet::fetch(const std::string& name, ParamTypeEnum type) const {
  std::lock_guard lock(fetch_mutex());
  auto it = fetched_.find(name);
  if (it != fetched_.end()) {
    if (it->second->getType() != type) throw Exception::TypeRequest("parameter " + name + " is of another kind");
    return static_cast<T*>(it->second.get());
  }
  OfxParamHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  check(suite().paramGetHandle(paramSet_, name.c_str(), &handle, &props));
  std::string kind = PropertySet(props).propGetString(kOfxParamPropType);
  if (mapParamTypeStringToEnum(kind) != type) throw Exception::TypeRequest("parameter " + name + " is of another kind");
  auto param = std::make_unique<T>(this, name, type, handle);
  T* result = param.get();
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

void ParamSet::beginEditBlock(const std::string& name) {
  if (suite().paramEditBegin) suite().paramEditBegin(paramSet_, name.c_str());
}
void ParamSet::endEditBlock() {
  if (suite().paramEditEnd) suite().paramEditEnd(paramSet_);
}

}  // namespace OFX
