/*
 * Keeps OFX parameters for the test host and exposes them through the C parameter suite. A
 * ParamSet owns its Params, indexes them by name, and makes instances by copying a descriptor
 * set's parameters, whose value then starts from the default property. Each Param holds a plain
 * value plus optional keyframes, numbers or text by kind, under its own mutex, and its writes bump
 * the owning set's version counter. The suite functions cast handles back to these objects and
 * move values through varargs as ints, doubles or C strings. After a plug-in's successful set,
 * they call the set's listener on the same thread.
 */
#include "tools/ofxhost/Params.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <sstream>

#include "ofx/api/ofxCore.h"
#include "ofx/api/ofxMessage.h"
#include "tools/ofxhost/Host.h"

namespace ofxhost {

// Fills only the property set; numbers_ and text_ stay empty, so a descriptor built this way
// carries its default only as a property.
Param::Param(std::string name, std::string type) : name_(std::move(name)), type_(std::move(type)) {
  initialise_defaults();
}

// The unnamed bool only tells this overload apart from a copy constructor. Name, type and
// properties are copied, and the property set copy locks the source. Keyframes and owner are not
// copied, and the value is then read from the copied default property.
Param::Param(const Param& descriptor, bool) : name_(descriptor.name_), type_(descriptor.type_), props_(descriptor.props_) {
  reset_value_from_default();
}

// Counts values per kind, e.g. Double2D gives 2 and RGBA gives 4. String, custom, page, group,
// push-button and any unknown type give 0, which makes the numeric paths of the suite and
// set_from_text refuse them.
int Param::dimension() const {
  if (type_ == kOfxParamTypeDouble || type_ == kOfxParamTypeInteger || type_ == kOfxParamTypeBoolean ||
      type_ == kOfxParamTypeChoice)
    return 1;
  if (type_ == kOfxParamTypeDouble2D || type_ == kOfxParamTypeInteger2D) return 2;
  if (type_ == kOfxParamTypeDouble3D || type_ == kOfxParamTypeInteger3D || type_ == kOfxParamTypeRGB) return 3;
  if (type_ == kOfxParamTypeRGBA) return 4;
  return 0;
}

bool Param::is_string_kind() const {
  return type_ == kOfxParamTypeString || type_ == kOfxParamTypeStrChoice || type_ == kOfxParamTypeCustom;
}

// Properties common to all kinds come first. Page, group and push-button return early, so they
// never get animation flags or a default.
void Param::initialise_defaults() {
  props_.set_string(kOfxPropType, kOfxTypeParameter);
  props_.set_string(kOfxPropName, name_);
  props_.set_string(kOfxParamPropType, type_);
  props_.set_string(kOfxPropLabel, name_);
  props_.set_string(kOfxPropShortLabel, name_);
  props_.set_string(kOfxPropLongLabel, name_);
  props_.set_string(kOfxParamPropScriptName, name_);
  props_.set_string(kOfxParamPropHint, "");
  props_.set_int(kOfxParamPropSecret, 0);
  props_.set_int(kOfxParamPropEnabled, 1);
  props_.set_string(kOfxParamPropParent, "");
  props_.set_pointer(kOfxParamPropDataPtr, nullptr);
  if (type_ == kOfxParamTypePage) {
    props_.set_strings(kOfxParamPropPageChild, {});
    return;
  }
  if (type_ == kOfxParamTypeGroup) {
    props_.set_int(kOfxParamPropGroupOpen, 1);
    return;
  }
  if (type_ == kOfxParamTypePushButton) return;
  props_.set_int(kOfxParamPropAnimates, 1);
  props_.set_int(kOfxParamPropIsAnimating, 0);
  props_.set_int(kOfxParamPropIsAutoKeying, 0);
  props_.set_int(kOfxParamPropPersistant, 1);
  props_.set_int(kOfxParamPropEvaluateOnChange, 1);
  props_.set_int(kOfxParamPropPluginMayWrite, 0);
  props_.set_int(kOfxParamPropCanUndo, 1);
  props_.set_string(kOfxParamPropCacheInvalidation, kOfxParamInvalidateValueChange);
  // n sizes every per-component vector, so a Double3D gets three defaults, three minima and so on.
  int n = dimension();
  if (type_ == kOfxParamTypeDouble || type_ == kOfxParamTypeDouble2D || type_ == kOfxParamTypeDouble3D) {
    props_.set_doubles(kOfxParamPropDefault, std::vector<double>(n, 0.0));
    props_.set_doubles(kOfxParamPropMin, std::vector<double>(n, -DBL_MAX));
    props_.set_doubles(kOfxParamPropMax, std::vector<double>(n, DBL_MAX));
    props_.set_doubles(kOfxParamPropDisplayMin, std::vector<double>(n, -DBL_MAX));
    props_.set_doubles(kOfxParamPropDisplayMax, std::vector<double>(n, DBL_MAX));
    props_.set_double(kOfxParamPropIncrement, 1.0);
    props_.set_int(kOfxParamPropDigits, 2);
    props_.set_string(kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
  } else if (type_ == kOfxParamTypeInteger || type_ == kOfxParamTypeInteger2D || type_ == kOfxParamTypeInteger3D) {
    // Integer kinds store their default and limits as ints; reset_value_from_default still reads
    // them through get_double, which widens ints.
    props_.set_ints(kOfxParamPropDefault, std::vector<int>(n, 0));
    props_.set_ints(kOfxParamPropMin, std::vector<int>(n, INT_MIN));
    props_.set_ints(kOfxParamPropMax, std::vector<int>(n, INT_MAX));
    props_.set_ints(kOfxParamPropDisplayMin, std::vector<int>(n, INT_MIN));
    props_.set_ints(kOfxParamPropDisplayMax, std::vector<int>(n, INT_MAX));
  } else if (type_ == kOfxParamTypeBoolean) {
    // Boolean and choice defaults are ints too: 0 means false or the first option.
    props_.set_int(kOfxParamPropDefault, 0);
  } else if (type_ == kOfxParamTypeChoice) {
    props_.set_int(kOfxParamPropDefault, 0);
    props_.set_strings(kOfxParamPropChoiceOption, {});
  } else if (type_ == kOfxParamTypeStrChoice) {
    props_.set_string(kOfxParamPropDefault, "");
    props_.set_strings(kOfxParamPropChoiceOption, {});
    props_.set_strings(kOfxParamPropChoiceEnum, {});
  } else if (type_ == kOfxParamTypeRGB || type_ == kOfxParamTypeRGBA) {
    // Colours get only a default of n zeros and no limits.
    props_.set_doubles(kOfxParamPropDefault, std::vector<double>(n, 0.0));
  } else if (type_ == kOfxParamTypeString || type_ == kOfxParamTypeCustom) {
    props_.set_string(kOfxParamPropDefault, "");
    if (type_ == kOfxParamTypeString) props_.set_string(kOfxParamPropStringMode, kOfxParamStringIsSingleLine);
  }
}

// Runs after the properties are copied, so a default the plug-in changed on the descriptor becomes
// the instance's starting value. String kinds take the text default, and other kinds take one
// double per dimension. Kinds of dimension 0 end with no numbers.
void Param::reset_value_from_default() {
  numbers_.clear();
  if (is_string_kind()) {
    text_ = props_.get_string(kOfxParamPropDefault);
    return;
  }
  for (int i = 0; i < dimension(); ++i) numbers_.push_back(props_.get_double(kOfxParamPropDefault, i));
}

std::vector<double> Param::numbers_at(double time) const {
  std::lock_guard lock(mutex_);
  // A negative time asks for the plain value, and without keys the plain value is all there is.
  // With keys, any time of 0 or more reads only the keys.
  if (time < 0 || number_keys_.empty()) return numbers_;
  // lower_bound finds the first key at or after time.
  auto after = number_keys_.lower_bound(time);
  // Before the first key the first key's value holds, and past the last key the last key's value
  // holds.
  if (after == number_keys_.begin()) return after->second;
  if (after == number_keys_.end()) return std::prev(after)->second;
  if (after->first == time) return after->second;
  auto before = std::prev(after);
  // Doubles interpolate linearly between keys; every other kind holds the earlier key.
  bool interpolate = type_ == kOfxParamTypeDouble || type_ == kOfxParamTypeDouble2D ||
                     type_ == kOfxParamTypeDouble3D || type_ == kOfxParamTypeRGB || type_ == kOfxParamTypeRGBA;
  if (!interpolate) return before->second;
  // t is the fraction of the way from before to after. E.g. keys 0→{0} and 10→{5} at time 4 give t
  // = 0.4 and the value {2}, while an integer kind would return {0}.
  double t = (time - before->first) / (after->first - before->first);
  std::vector<double> values(before->second.size());
  for (size_t i = 0; i < values.size(); ++i) values[i] = before->second[i] + t * (after->second[i] - before->second[i]);
  return values;
}

std::string Param::string_at(double time) const {
  std::lock_guard lock(mutex_);
  if (time < 0 || text_keys_.empty()) return text_;
  // upper_bound finds the first key after time, so its predecessor is the last key at or before
  // it. E.g. keys 2→"a" and 5→"b" give "a" at 3 and "b" at 5. Before any key, at time 1, they give
  // the first key's "a".
  auto after = text_keys_.upper_bound(time);
  if (after == text_keys_.begin()) return after->second;
  return std::prev(after)->second;
}

namespace {
// Keyed: the key at the time. Otherwise the plain value; setting without a time on an animated
// parameter moves the key at the current time too. True when the parameter is animated after.
template <class Value>
bool set_value(std::map<double, Value>& keys, Value& plain, const Value& value, double time, bool keyed) {
  if (keyed) {
    // A keyed write leaves the plain value as it was, so that value shows again once every key is
    // deleted.
    keys[time] = value;
  } else {
    plain = value;
    // Key 0.0 is the one moved, matching the time param_set_value reports to the listener.
    if (!keys.empty()) keys[0.0] = value;
  }
  // The result feeds IsAnimating, so a keyed write always reports animated.
  return !keys.empty();
}
}  // namespace

// Forwards to the owning set's version counter; a Param with no owner tells no one.
void Param::value_written() {
  if (owner_) owner_->value_written();
}

// The lock is released before value_written, so the set's counter is bumped outside the
// parameter's mutex. Values are stored as given, whatever their count.
void Param::set_numbers(const std::vector<double>& values, double time, bool keyed) {
  {
    std::lock_guard lock(mutex_);
    const bool animated = set_value(number_keys_, numbers_, values, time, keyed);
    // IsAnimating mirrors whether number keys remain after the write.
    props_.set_int(kOfxParamPropIsAnimating, animated ? 1 : 0);
  }
  value_written();
}

// Works like set_numbers, but on the text value and text keys.
void Param::set_string(const std::string& value, double time, bool keyed) {
  {
    std::lock_guard lock(mutex_);
    const bool animated = set_value(text_keys_, text_, value, time, keyed);
    props_.set_int(kOfxParamPropIsAnimating, animated ? 1 : 0);
  }
  value_written();
}

// Counts only the keys of the map that matches the kind.
unsigned int Param::key_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned int>(is_string_kind() ? text_keys_.size() : number_keys_.size());
}

// std::map keeps times in ascending order, so nth 0 is the earliest key. E.g. with keys {0, 5,
// 10}, nth 3 returns false.
bool Param::key_time(unsigned int nth, double& time) const {
  std::lock_guard lock(mutex_);
  std::vector<double> times;
  if (is_string_kind()) {
    for (const auto& [t, v] : text_keys_) times.push_back(t);
  } else {
    for (const auto& [t, v] : number_keys_) times.push_back(t);
  }
  if (nth >= times.size()) return false;
  time = times[nth];
  return true;
}

// With keys {0, 5, 10} and time 5, direction 0 gives index 1, direction 1 gives 2, and direction
// -1 gives 0. Time 12 with direction 1 finds nothing and returns false.
bool Param::key_index(double time, int direction, int& index) const {
  std::lock_guard lock(mutex_);
  std::vector<double> times;
  if (is_string_kind()) {
    for (const auto& [t, v] : text_keys_) times.push_back(t);
  } else {
    for (const auto& [t, v] : number_keys_) times.push_back(t);
  }
  for (size_t i = 0; i < times.size(); ++i) {
    if ((direction == 0 && times[i] == time) || (direction > 0 && times[i] > time)) {
      index = static_cast<int>(i);
      return true;
    }
  }
  // The forward loop never matches a negative direction, so this backward scan finds the last key
  // strictly before time.
  if (direction < 0) {
    for (size_t i = times.size(); i-- > 0;) {
      if (times[i] < time) {
        index = static_cast<int>(i);
        return true;
      }
    }
  }
  return false;
}

// Only an exact time match erases. IsAnimating is recomputed from both maps, and the version is
// bumped only when a key was removed.
bool Param::delete_key(double time) {
  bool erased = false;
  {
    std::lock_guard lock(mutex_);
    erased = is_string_kind() ? text_keys_.erase(time) > 0 : number_keys_.erase(time) > 0;
    props_.set_int(kOfxParamPropIsAnimating, (text_keys_.empty() && number_keys_.empty()) ? 0 : 1);
  }
  if (erased) value_written();
  return erased;
}

// Afterwards reads fall back to the plain value, which keyed writes never changed. The version is
// bumped even when there were no keys.
void Param::delete_all_keys() {
  {
    std::lock_guard lock(mutex_);
    number_keys_.clear();
    text_keys_.clear();
    props_.set_int(kOfxParamPropIsAnimating, 0);
  }
  value_written();
}

// Reads with time -1, so it shows the plain value even on an animated parameter. A precision of 17
// digits lets a double print back to the same value through set_from_text. E.g. a Double2D of
// {1.5, 2} prints "1.5,2", and a Boolean prints "true" or "false".
std::string Param::value_text() const {
  if (is_string_kind()) return string_at(-1);
  std::vector<double> values = numbers_at(-1);
  std::ostringstream out;
  out.precision(17);
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out << ",";
    if (type_ == kOfxParamTypeBoolean) {
      out << (values[i] != 0 ? "true" : "false");
    } else {
      out << values[i];
    }
  }
  return out.str();
}

// Every successful branch writes unkeyed at time 0, which also moves the key at 0 on an animated
// parameter. It bumps the version without telling the listener.
bool Param::set_from_text(const std::string& text) {
  if (type_ == kOfxParamTypeStrChoice) {
    std::vector<std::string> values = props_.get_strings(kOfxParamPropChoiceEnum);
    std::vector<std::string> labels = props_.get_strings(kOfxParamPropChoiceOption);
    // Option values are matched before labels, so a label equal to another option's value picks
    // that value.
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] == text) {
        set_string(text, 0, false);
        return true;
      }
    }
    // Labels pair with values by index, and only as far as both lists reach; e.g. a match on the
    // label at index 1 stores values[1].
    for (size_t i = 0; i < labels.size() && i < values.size(); ++i) {
      if (labels[i] == text) {
        set_string(values[i], 0, false);
        return true;
      }
    }
    // Hosts keep values they do not list (a preset removed since the project was saved).
    set_string(text, 0, false);
    return true;
  }
  if (is_string_kind()) {
    set_string(text, 0, false);
    return true;
  }
  if (type_ == kOfxParamTypeBoolean) {
    // Only these six words are accepted; anything else leaves the value as it was and returns
    // false.
    if (text == "true" || text == "1" || text == "on") set_numbers({1}, 0, false);
    else if (text == "false" || text == "0" || text == "off") set_numbers({0}, 0, false);
    else return false;
    return true;
  }
  // An option text stores its index. Text matching no option falls through to the numeric parse
  // below, which reads a number as the index itself.
  if (type_ == kOfxParamTypeChoice) {
    std::vector<std::string> options = props_.get_strings(kOfxParamPropChoiceOption);
    for (size_t i = 0; i < options.size(); ++i) {
      if (options[i] == text) {
        set_numbers({static_cast<double>(i)}, 0, false);
        return true;
      }
    }
  }
  int n = dimension();
  if (n == 0) return false;
  std::vector<double> values;
  std::stringstream in(text);
  std::string item;
  // Components are comma separated, and each must parse whole as a finite number. strtod skips
  // leading spaces, but trailing text, an empty item, inf or nan fail.
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    double v = std::strtod(item.c_str(), &end);
    if (item.empty() || *end != '\0' || !std::isfinite(v)) return false;
    values.push_back(v);
  }
  // The count must equal dimension(). E.g. "1.5,2" sets a Double2D, while "1.5" or "1,2,3" return
  // false with the value unchanged.
  if (static_cast<int>(values.size()) != n) return false;
  set_numbers(values, 0, false);
  return true;
}

// Names are unique within a set. Params live in unique_ptrs, so the raw pointers in by_name_ and
// the handles given out stay valid while params_ grows. owner_ is set so that writes reach the
// version counter.
Param* ParamSet::define(const std::string& type, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (by_name_.count(name)) return nullptr;
  params_.push_back(std::make_unique<Param>(name, type));
  params_.back()->owner_ = this;
  by_name_[name] = params_.back().get();
  return params_.back().get();
}

Param* ParamSet::find(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

// scoped_lock takes both set mutexes without a lock-order deadlock. Each instance copies its
// descriptor's properties, is retyped as a parameter instance and is appended in descriptor order.
void ParamSet::instantiate_from(const ParamSet& descriptors) {
  std::scoped_lock lock(mutex_, descriptors.mutex_);
  for (const auto& d : descriptors.params_) {
    params_.push_back(std::make_unique<Param>(*d, true));
    params_.back()->props().set_string(kOfxPropType, kOfxTypeParameterInstance);
    params_.back()->owner_ = this;
    by_name_[d->name()] = params_.back().get();
  }
}

// An empty function stores null. The listener sits behind a shared_ptr to const so plugin_set can
// copy it under the lock. That copy keeps the listener alive while it runs, even if set_listener
// replaces it meanwhile.
void ParamSet::set_listener(Listener listener) {
  std::lock_guard lock(listener_mutex_);
  listener_ = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
}

void ParamSet::plugin_set(Param& param, double time) {
  std::shared_ptr<const Listener> listener;
  {
    std::lock_guard lock(listener_mutex_);
    listener = listener_;
  }
  // Called without the lock: the listener runs plug-in actions that may set values again.
  if (listener) (*listener)(param, time);
}

// ---------------------------------------------------------------- suite

namespace {

// These kinds travel through the suite's varargs as int; every other numeric kind travels as
// double.
bool is_int_kind(const std::string& type) {
  return type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D ||
         type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice;
}

// Fills the variadic out-pointers in order: one const char** for string kinds, otherwise
// dimension() int* or double* in turn.
OfxStatus get_value(Param* p, double time, va_list args) {
  if (p->is_string_kind()) {
    const char** out = va_arg(args, const char**);
    // The text must outlive the call; each thread keeps its last result per parameter.
    thread_local std::map<const Param*, std::string> returned;
    std::string& text = returned[p];
    text = p->string_at(time);
    *out = text.c_str();
    return kOfxStatOK;
  }
  int n = p->dimension();
  if (n == 0) return kOfxStatErrUnsupported;
  std::vector<double> values = p->numbers_at(time);
  for (int i = 0; i < n; ++i) {
    // Integer kinds round to nearest with halves away from zero, e.g. 2.5 gives 3 and -2.5 gives
    // -3.
    if (is_int_kind(p->type())) {
      *va_arg(args, int*) = static_cast<int>(std::lround(values[i]));
    } else {
      *va_arg(args, double*) = values[i];
    }
  }
  return kOfxStatOK;
}

// Reads as many arguments as get_value writes. A null string pointer stores empty text.
OfxStatus set_value(Param* p, double time, bool keyed, va_list args) {
  if (p->is_string_kind()) {
    const char* text = va_arg(args, const char*);
    p->set_string(text ? text : "", time, keyed);
    return kOfxStatOK;
  }
  int n = p->dimension();
  if (n == 0) return kOfxStatErrUnsupported;
  std::vector<double> values(n);
  // The type read must match what the plug-in passed: int for integer kinds, double otherwise.
  // E.g. an Integer2D reads two ints.
  for (int i = 0; i < n; ++i) values[i] = is_int_kind(p->type()) ? va_arg(args, int) : va_arg(args, double);
  p->set_numbers(values, time, keyed);
  return kOfxStatOK;
}

// A null type or name is reported as a bad handle. The string-choice refusal comes before define,
// so nothing is added to the set.
OfxStatus param_define(OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* props) {
  if (!set || !type || !name) return kOfxStatErrBadHandle;
  ParamSet* params = ParamSet::from(set);
  if (!params->supports_str_choice() && std::string(type) == kOfxParamTypeStrChoice) {
    // Hosts without OFX 1.5 string choices do not know the type; they say so in their log and
    // the plug-in's describe-in-context fails unless it falls back to another kind.
    Host::instance().record_message(kOfxMessageError, "paramDefine",
                                    std::string("Parameter ") + name + " has unknown OFX type " + type);
    return kOfxStatErrUnsupported;
  }
  Param* p = params->define(type, name);
  // define returns null only for a name already in the set.
  if (!p) return kOfxStatErrExists;
  if (props) *props = p->props().handle();
  return kOfxStatOK;
}

// Both outputs are optional; an unknown name gives kOfxStatErrUnknown.
OfxStatus param_get_handle(OfxParamSetHandle set, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
  if (!set || !name) return kOfxStatErrBadHandle;
  Param* p = ParamSet::from(set)->find(name);
  if (!p) return kOfxStatErrUnknown;
  if (param) *param = p->handle();
  if (props) *props = p->props().handle();
  return kOfxStatOK;
}

OfxStatus param_set_props(OfxParamSetHandle set, OfxPropertySetHandle* props) {
  if (!set || !props) return kOfxStatErrBadHandle;
  *props = ParamSet::from(set)->props().handle();
  return kOfxStatOK;
}

OfxStatus param_props(OfxParamHandle param, OfxPropertySetHandle* props) {
  if (!param || !props) return kOfxStatErrBadHandle;
  *props = Param::from(param)->props().handle();
  return kOfxStatOK;
}

OfxStatus param_get_value(OfxParamHandle param, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, param);
  // Time -1 selects the plain value.
  OfxStatus s = get_value(Param::from(param), -1, args);
  va_end(args);
  return s;
}

OfxStatus param_get_value_at_time(OfxParamHandle param, OfxTime time, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  // Negative times clamp to 0, so they read the keyframes rather than being taken as a request for
  // the plain value. E.g. time -3 reads as at 0.
  OfxStatus s = get_value(Param::from(param), time < 0 ? 0 : time, args);
  va_end(args);
  return s;
}

// Derivatives and integrals are not computed; both calls always return unsupported.
OfxStatus param_get_derivative(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus param_get_integral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }

// The set's listener hears of the plug-in's edit before the suite call returns.
void tell_owner(Param* p, double time) {
  if (ParamSet* set = p->owner()) set->plugin_set(*p, time);
}

OfxStatus param_set_value(OfxParamHandle param, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, param);
  // Unkeyed at time 0: the plain value changes and, if the parameter is animated, the key at 0
  // changes too.
  OfxStatus s = set_value(Param::from(param), 0, false, args);
  va_end(args);
  // The test host has no time line; its current time is 0.
  if (s == kOfxStatOK) tell_owner(Param::from(param), 0);
  return s;
}

OfxStatus param_set_value_at_time(OfxParamHandle param, OfxTime time, ...) {
  if (!param) return kOfxStatErrBadHandle;
  va_list args;
  va_start(args, time);
  // Always keyed, so the plain value is untouched; the listener hears only of successful writes.
  OfxStatus s = set_value(Param::from(param), time, true, args);
  va_end(args);
  if (s == kOfxStatOK) tell_owner(Param::from(param), time);
  return s;
}

OfxStatus param_num_keys(OfxParamHandle param, unsigned int* count) {
  if (!param || !count) return kOfxStatErrBadHandle;
  *count = Param::from(param)->key_count();
  return kOfxStatOK;
}

OfxStatus param_key_time(OfxParamHandle param, unsigned int nth, OfxTime* time) {
  if (!param || !time) return kOfxStatErrBadHandle;
  // An nth past the last key gives kOfxStatErrBadIndex.
  return Param::from(param)->key_time(nth, *time) ? kOfxStatOK : kOfxStatErrBadIndex;
}

OfxStatus param_key_index(OfxParamHandle param, OfxTime time, int direction, int* index) {
  if (!param || !index) return kOfxStatErrBadHandle;
  // No key in the asked direction gives kOfxStatFailed rather than an index error.
  return Param::from(param)->key_index(time, direction, *index) ? kOfxStatOK : kOfxStatFailed;
}

OfxStatus param_delete_key(OfxParamHandle param, OfxTime time) {
  if (!param) return kOfxStatErrBadHandle;
  // A time with no key exactly on it gives kOfxStatErrBadIndex.
  return Param::from(param)->delete_key(time) ? kOfxStatOK : kOfxStatErrBadIndex;
}

OfxStatus param_delete_all_keys(OfxParamHandle param) {
  if (!param) return kOfxStatErrBadHandle;
  Param::from(param)->delete_all_keys();
  return kOfxStatOK;
}

// Copying between parameters is unsupported. Edit begin and end only check the set handle and
// group nothing.
OfxStatus param_copy(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) { return kOfxStatErrUnsupported; }
OfxStatus param_edit_begin(OfxParamSetHandle set, const char*) { return set ? kOfxStatOK : kOfxStatErrBadHandle; }
OfxStatus param_edit_end(OfxParamSetHandle set) { return set ? kOfxStatOK : kOfxStatErrBadHandle; }

// Positional initialisation: the order must match the members of OfxParameterSuiteV1.
const OfxParameterSuiteV1 kSuite = {param_define,       param_get_handle,        param_set_props,     param_props,
                                    param_get_value,    param_get_value_at_time, param_get_derivative, param_get_integral,
                                    param_set_value,    param_set_value_at_time, param_num_keys,      param_key_time,
                                    param_key_index,    param_delete_key,        param_delete_all_keys, param_copy,
                                    param_edit_begin,   param_edit_end};
}  // namespace

// The table has static storage, so the pointer stays valid for the program's life.
const OfxParameterSuiteV1* parameter_suite() { return &kSuite; }

}  // namespace ofxhost
