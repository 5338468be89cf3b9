#pragma once
// Parameters of the OFX support library: descriptors (describe phase) and instance-side
// parameters, with the sets that own them.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ofx/support/Core.h"

namespace OFX {

enum ParamTypeEnum {
  eDummyParam,
  eStringParam,
  eIntParam,
  eInt2DParam,
  eInt3DParam,
  eDoubleParam,
  eDouble2DParam,
  eDouble3DParam,
  eRGBParam,
  eRGBAParam,
  eBooleanParam,
  eChoiceParam,
  eStrChoiceParam,
  eCustomParam,
  eGroupParam,
  ePageParam,
  ePushButtonParam,
  eParametricParam,
};

enum DoubleTypeEnum { eDoubleTypePlain, eDoubleTypeAngle, eDoubleTypeScale, eDoubleTypeTime, eDoubleTypeAbsoluteTime };
enum StringTypeEnum { eStringTypeSingleLine, eStringTypeMultiLine, eStringTypeFilePath, eStringTypeDirectoryPath, eStringTypeLabel };

const char* mapParamTypeEnumToString(ParamTypeEnum type);
ParamTypeEnum mapParamTypeStringToEnum(const std::string& type);

// String choices on hosts without OFX 1.5 string choices (the host description says so, or
// there is none yet). Most hosts refuse an effect with a parameter kind they do not know, so a
// string choice `name` becomes two parameters there: an ordinary Choice `name`, the view (same
// options, the labels as option texts), and a hidden String strChoiceValueParamName(name), the
// truth (the chosen id). StrChoiceParamDescriptor and StrChoiceParam keep their API on both.
bool hostSupportsStrChoice();
// name + "Value".
std::string strChoiceValueParamName(const std::string& name);

// ---------------------------------------------------------------- descriptors

class GroupParamDescriptor;

class ParamDescriptor {
 public:
  ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props);
  virtual ~ParamDescriptor() = default;

  const std::string& getName() const { return name_; }
  ParamTypeEnum getType() const { return type_; }
  PropertySet& getPropertySet() { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setHint(const std::string& hint);
  void setScriptName(const std::string& name);
  void setIsSecret(bool secret);
  void setEnabled(bool enabled);
  void setParent(const GroupParamDescriptor& parent);

 protected:
  std::string name_;
  ParamTypeEnum type_;
  PropertySet props_;
};

class ValueParamDescriptor : public ParamDescriptor {
 public:
  using ParamDescriptor::ParamDescriptor;
  void setAnimates(bool animates);
  void setEvaluateOnChange(bool evaluate);
  void setIsPersistant(bool persistent);
  void setCanUndo(bool canUndo);
};

class DoubleParamDescriptor : public ValueParamDescriptor {
 public:
  using ValueParamDescriptor::ValueParamDescriptor;
  void setDefault(double value);
  void setRange(double min, double max);
  void setDisplayRange(double min, double max);
  void setIncrement(double increment);
  void setDigits(int digits);
  void setDoubleType(DoubleTypeEnum type);
};

class IntParamDescriptor : public ValueParamDescriptor {
 public:
  using ValueParamDescriptor::ValueParamDescriptor;
  void setDefault(int value);
  void setRange(int min, int max);
  void setDisplayRange(int min, int max);
};

class BooleanParamDescriptor : public ValueParamDescriptor {
 public:
  using ValueParamDescriptor::ValueParamDescriptor;
  void setDefault(bool value);
};

// Index choice: options are texts, the value is the option's index.
class ChoiceParamDescriptor : public ValueParamDescriptor {
 public:
  using ValueParamDescriptor::ValueParamDescriptor;
  void setDefault(int index);
  // A non-empty hint also goes into the parameter's hint as "option: hint" (after a blank
  // line before the first such option line).
  void appendOption(const std::string& option, const std::string& hint = std::string());
  int getNOptions();
  void resetOptions();
};

class StringParamDescriptor : public ValueParamDescriptor {
 public:
  using ValueParamDescriptor::ValueParamDescriptor;
  void setDefault(const std::string& value);
  void setStringType(StringTypeEnum type);
};

// String choice (OFX 1.5): each option is a value (the enum string) with a label. On hosts
// without string choices every call inherited from ParamDescriptor acts on the Choice; options
// and default keep the Choice and the hidden String in step, and the ids appended here are
// published process-wide under the parameter's name for the instances (see ParamSet).
class StrChoiceParamDescriptor : public ValueParamDescriptor {
 public:
  using ValueParamDescriptor::ValueParamDescriptor;
  // Fallback: the Choice's default becomes the option's index (also when the option is
  // appended later), the hidden String's default the value.
  void setDefault(const std::string& value);
  void appendOption(const std::string& value, const std::string& label);
  int getNOptions();
  void resetOptions();

  // The hidden String holding the id; null on hosts with string choices.
  StringParamDescriptor* getValueParamDescriptor() const { return value_; }

 private:
  friend class ParamSetDescriptor;
  void publishOptions() const;

  StringParamDescriptor* value_ = nullptr;
  std::vector<std::string> ids_;
  std::string default_;
};

class PushButtonParamDescriptor : public ParamDescriptor {
 public:
  using ParamDescriptor::ParamDescriptor;
};

class GroupParamDescriptor : public ParamDescriptor {
 public:
  using ParamDescriptor::ParamDescriptor;
  void setOpen(bool open);
};

class PageParamDescriptor : public ParamDescriptor {
 public:
  using ParamDescriptor::ParamDescriptor;
  void addChild(const ParamDescriptor& param);
};

// The describe-phase parameter set; owns the descriptors it defines.
class ParamSetDescriptor {
 public:
  ParamSetDescriptor() = default;
  ParamSetDescriptor(const ParamSetDescriptor&) = delete;
  ParamSetDescriptor& operator=(const ParamSetDescriptor&) = delete;
  virtual ~ParamSetDescriptor() = default;

  DoubleParamDescriptor* defineDoubleParam(const std::string& name);
  IntParamDescriptor* defineIntParam(const std::string& name);
  BooleanParamDescriptor* defineBooleanParam(const std::string& name);
  ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
  StrChoiceParamDescriptor* defineStrChoiceParam(const std::string& name);
  StringParamDescriptor* defineStringParam(const std::string& name);
  PushButtonParamDescriptor* definePushButtonParam(const std::string& name);
  GroupParamDescriptor* defineGroupParam(const std::string& name);
  PageParamDescriptor* definePageParam(const std::string& name);

  ParamDescriptor* getParamDescriptor(const std::string& name) const;

 protected:
  void setParamSetHandle(OfxParamSetHandle handle) { paramSet_ = handle; }

 private:
  // `hostKind`: the kind the host is asked for, when it is not `type`'s own.
  template <typename T>
  T* define(const std::string& name, ParamTypeEnum type, const char* hostKind = nullptr);

  OfxParamSetHandle paramSet_ = nullptr;
  std::map<std::string, std::unique_ptr<ParamDescriptor>> defined_;
};

// ---------------------------------------------------------------- instances

class ParamSet;

class Param {
 public:
  Param(const ParamSet* owner, const std::string& name, ParamTypeEnum type, OfxParamHandle handle);
  virtual ~Param() = default;

  const std::string& getName() const { return name_; }
  ParamTypeEnum getType() const { return type_; }
  OfxParamHandle getHandle() const { return handle_; }
  PropertySet& getProps() { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  std::string getLabel() const;
  void setHint(const std::string& hint);
  std::string getHint() const;
  void setIsSecret(bool secret);
  bool getIsSecret() const;
  void setEnabled(bool enabled);
  bool getIsEnable() const;

 protected:
  const ParamSet* owner_;
  std::string name_;
  ParamTypeEnum type_;
  OfxParamHandle handle_;
  PropertySet props_;
};

class ValueParam : public Param {
 public:
  using Param::Param;
  void setEvaluateOnChange(bool evaluate);
  bool getIsAnimating() const;
  unsigned int getNumKeys() const;
  double getKeyTime(int nthKey) const;
  void deleteKeyAtTime(double time);
  virtual void deleteAllKeys();
};

class DoubleParam : public ValueParam {
 public:
  using ValueParam::ValueParam;
  double getValue() const;
  void getValue(double& value) const { value = getValue(); }
  double getValueAtTime(double time) const;
  void getValueAtTime(double time, double& value) const { value = getValueAtTime(time); }
  void setValue(double value);
  void setValueAtTime(double time, double value);
  void setDefault(double value);
  double getDefault() const;
  void setRange(double min, double max);
  void setDisplayRange(double min, double max);
  void getRange(double& min, double& max) const;
};

class IntParam : public ValueParam {
 public:
  using ValueParam::ValueParam;
  int getValue() const;
  void getValue(int& value) const { value = getValue(); }
  int getValueAtTime(double time) const;
  void setValue(int value);
  void setValueAtTime(double time, int value);
  void setDefault(int value);
  int getDefault() const;
  void setRange(int min, int max);
  void setDisplayRange(int min, int max);
};

class BooleanParam : public ValueParam {
 public:
  using ValueParam::ValueParam;
  bool getValue() const;
  void getValue(bool& value) const { value = getValue(); }
  bool getValueAtTime(double time) const;
  void setValue(bool value);
  void setDefault(bool value);
  bool getDefault() const;
};

class ChoiceParam : public ValueParam {
 public:
  using ValueParam::ValueParam;
  int getValue() const;
  void getValue(int& value) const { value = getValue(); }
  int getValueAtTime(double time) const;
  void setValue(int value);
  void setDefault(int value);
  int getDefault() const;
  int getNOptions() const;
  void getOption(int index, std::string& option) const;
  void appendOption(const std::string& option, const std::string& hint = std::string());
  void setOption(int index, const std::string& option);
  void resetOptions();
};

class StringParam : public ValueParam {
 public:
  using ValueParam::ValueParam;
  std::string getValue() const;
  void getValue(std::string& value) const { value = getValue(); }
  std::string getValueAtTime(double time) const;
  void setValue(const std::string& value);
  void setDefault(const std::string& value);
};

// On hosts without string choices the parameter works on the Choice `name` (handle, labels,
// hint, enabled, secret, keys) and the hidden String (the value). Its option ids start from
// those published at describe time and follow appendOption and resetOptions made here.
class StrChoiceParam : public ValueParam {
 public:
  using ValueParam::ValueParam;
  // Fallback: the hidden String's value; an id no longer among the options is kept as it is.
  std::string getValue() const;
  void getValue(std::string& value) const { value = getValue(); }
  std::string getValueAtTime(double time) const;
  // Fallback: sets the hidden String and, when `value` is one of the options, moves the Choice
  // to it.
  void setValue(const std::string& value);
  void setDefault(const std::string& value);
  std::string getDefault() const;
  int getNOptions() const;
  // The value (enum string) and the label of option `index`.
  void getOption(int index, std::string& value, std::string& label) const;
  // Fallback: appending the option that holds the current value moves the Choice to it when it
  // shows another entry (a project reopened after the option list changed); appending the
  // default's option moves the Choice's default to it. The first of repeated ids counts.
  void appendOption(const std::string& value, const std::string& label);
  void resetOptions();
  // Fallback: the keys of both parameters.
  void deleteAllKeys() override;

  bool isChoiceFallback() const { return value_ != nullptr; }
  // Fallback, for the instance-changed action: the user picked an entry of the Choice; the
  // hidden String takes its id (nothing changes when the index has no id).
  void takeChoiceIndex();
  // Fallback: the Choice moves to the hidden String's value when that is one of the options.
  void showValue();

 private:
  friend class ParamSet;
  int choiceIndex() const;
  void setChoiceIndex(int index);
  std::optional<std::string> idAt(int index) const;
  int indexOf(const std::string& id) const;

  std::unique_ptr<StringParam> value_;
  mutable std::mutex idsMutex_;
  std::vector<std::string> ids_;
};

class PushButtonParam : public Param {
 public:
  using Param::Param;
};

class GroupParam : public Param {
 public:
  using Param::Param;
};

class PageParam : public Param {
 public:
  using Param::Param;
};

// The instance-side parameter set; owns the parameters fetched from it. Fetching a parameter
// that does not exist, or as the wrong kind, throws. On hosts without string choices a Choice
// `name` with a String strChoiceValueParamName(name) beside it, defined as a string choice at
// describe time, is of kind eStrChoiceParam (and no longer an eChoiceParam).
class ParamSet {
 public:
  ParamSet() = default;
  ParamSet(const ParamSet&) = delete;
  ParamSet& operator=(const ParamSet&) = delete;
  virtual ~ParamSet() = default;

  bool paramExists(const std::string& name) const;
  ParamTypeEnum getParamType(const std::string& name) const;

  DoubleParam* fetchDoubleParam(const std::string& name) const;
  IntParam* fetchIntParam(const std::string& name) const;
  BooleanParam* fetchBooleanParam(const std::string& name) const;
  ChoiceParam* fetchChoiceParam(const std::string& name) const;
  StrChoiceParam* fetchStrChoiceParam(const std::string& name) const;
  StringParam* fetchStringParam(const std::string& name) const;
  PushButtonParam* fetchPushButtonParam(const std::string& name) const;
  GroupParam* fetchGroupParam(const std::string& name) const;
  PageParam* fetchPageParam(const std::string& name) const;

  OfxParamSetHandle getParamSetHandle() const { return paramSet_; }
  void beginEditBlock(const std::string& name);
  void endEditBlock();

 protected:
  void setParamSetHandle(OfxParamSetHandle handle) { paramSet_ = handle; }

 private:
  template <typename T>
  T* fetch(const std::string& name, ParamTypeEnum type) const;
  // The kind as this library presents it; `handle` gets the host's handle, `pair` whether it is
  // a string choice carried by a Choice and a hidden String.
  ParamTypeEnum kindOf(const std::string& name, OfxParamHandle& handle, bool& pair) const;
  bool isStrChoicePair(const std::string& name) const;

  OfxParamSetHandle paramSet_ = nullptr;
  mutable std::map<std::string, std::unique_ptr<Param>> fetched_;
};

}  // namespace OFX
