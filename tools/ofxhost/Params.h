#pragma once
// Parameters of the test host: descriptors and instance values with keyframes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofx/api/ofxParam.h"
#include "tools/ofxhost/Properties.h"

namespace ofxhost {

class ParamSet;

class Param {
 public:
  Param(std::string name, std::string type);
  // An instance parameter made from a descriptor: same properties, value = default.
  explicit Param(const Param& descriptor, bool instance);

  OfxParamHandle handle() { return reinterpret_cast<OfxParamHandle>(this); }
  static Param* from(OfxParamHandle handle) { return reinterpret_cast<Param*>(handle); }

  const std::string& name() const { return name_; }
  const std::string& type() const { return type_; }
  PropertySet& props() { return props_; }
  const PropertySet& props() const { return props_; }
  // Number of values (1 for scalars, 2 for 2D, ...); 0 for kinds without a value.
  int dimension() const;
  bool is_string_kind() const;

  // Current value as text (numbers with their full precision).
  std::string value_text() const;
  // Parses `text` per kind ("true"/"false", an index or option text for choices, a value of
  // the string choice's options or its label). False when the text does not fit.
  bool set_from_text(const std::string& text);

  // Value access used by the suite; `time` < 0 means "current value".
  std::vector<double> numbers_at(double time) const;
  std::string string_at(double time) const;
  void set_numbers(const std::vector<double>& values, double time, bool keyed);
  void set_string(const std::string& value, double time, bool keyed);

  // The set that holds the parameter; null for one made on its own.
  ParamSet* owner() const { return owner_; }

  unsigned int key_count() const;
  bool key_time(unsigned int nth, double& time) const;
  bool key_index(double time, int direction, int& index) const;
  bool delete_key(double time);
  void delete_all_keys();

 private:
  void initialise_defaults();
  void reset_value_from_default();
  void value_written();

  friend class ParamSet;
  ParamSet* owner_ = nullptr;
  std::string name_;
  std::string type_;
  PropertySet props_;
  mutable std::mutex mutex_;
  std::vector<double> numbers_;
  std::string text_;
  std::map<double, std::vector<double>> number_keys_;
  std::map<double, std::string> text_keys_;
};

class ParamSet {
 public:
  OfxParamSetHandle handle() { return reinterpret_cast<OfxParamSetHandle>(this); }
  static ParamSet* from(OfxParamSetHandle handle) { return reinterpret_cast<ParamSet*>(handle); }

  // Null when the name exists already.
  Param* define(const std::string& type, const std::string& name);
  Param* find(const std::string& name) const;
  const std::vector<std::unique_ptr<Param>>& params() const { return params_; }
  PropertySet& props() { return props_; }
  // Instance parameters from a descriptor set.
  void instantiate_from(const ParamSet& descriptors);

  // False: paramDefine refuses string-valued choices, as hosts without OFX 1.5 string choices
  // do. True by default.
  void set_supports_str_choice(bool supported) { supports_str_choice_ = supported; }
  bool supports_str_choice() const { return supports_str_choice_; }

  // Told, on the plug-in's thread and before the suite call returns, of every value the plug-in
  // sets through paramSetValue/paramSetValueAtTime. An instance sets it to answer with the
  // instance-changed actions as hosts built on the OFX host-support library do.
  using Listener = std::function<void(Param& param, double time)>;
  void set_listener(Listener listener);
  void plugin_set(Param& param, double time);

  // Bumped by every value written to one of the parameters, by the host or by the plug-in.
  std::uint64_t version() const { return version_.load(); }
  void value_written() { ++version_; }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> supports_str_choice_{true};
  std::atomic<std::uint64_t> version_{0};
  std::mutex listener_mutex_;
  std::shared_ptr<const Listener> listener_;
  std::vector<std::unique_ptr<Param>> params_;
  std::map<std::string, Param*> by_name_;
  PropertySet props_;
};

const OfxParameterSuiteV1* parameter_suite();

}  // namespace ofxhost
