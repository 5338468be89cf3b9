/*
 * Each name maps to a Property in props_, while order_ records names as they are first set so
 * snapshot() can return them in that order. The OFX handle is the object's own address, so from()
 * is valid only for handles produced by handle() on a set that still exists. Host code uses the
 * set_ and get_ members with their defaults and fallbacks, while plug-ins reach the suite_
 * members, which answer with OFX status codes.
 */
#pragma once
// Property sets of the test host: typed, multi-dimensional values addressed by name, kept in
// the order they were first set (the JSON description shows them so).
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ofx/api/ofxProperty.h"

namespace ofxhost {

enum class PropType { Int, Double, String, Pointer };

// Keeps one vector per value type; type records which of them the property holds.
struct Property {
  PropType type = PropType::Int;
  std::vector<int> ints;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<void*> pointers;
  int dimension() const;
};

class PropertySet {
 public:
  PropertySet() = default;
  // A std::recursive_mutex member cannot be copied, so copying needs these user-defined members; a
  // copy lives at another address and so has its own handle.
  PropertySet(const PropertySet& other);
  PropertySet& operator=(const PropertySet& other);

  // The handle stays valid only while this object exists at this address.
  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  static PropertySet* from(OfxPropertySetHandle handle) { return reinterpret_cast<PropertySet*>(handle); }

  void set_int(const std::string& name, int value, int index = 0);
  void set_double(const std::string& name, double value, int index = 0);
  void set_string(const std::string& name, const std::string& value, int index = 0);
  void set_pointer(const std::string& name, void* value, int index = 0);
  void set_ints(const std::string& name, const std::vector<int>& values);
  void set_doubles(const std::string& name, const std::vector<double>& values);
  void set_strings(const std::string& name, const std::vector<std::string>& values);

  bool has(const std::string& name) const;
  int dimension(const std::string& name) const;
  int get_int(const std::string& name, int index = 0, int fallback = 0) const;
  double get_double(const std::string& name, int index = 0, double fallback = 0) const;
  std::string get_string(const std::string& name, int index = 0, const std::string& fallback = {}) const;
  std::vector<std::string> get_strings(const std::string& name) const;
  void* get_pointer(const std::string& name, int index = 0) const;
  void erase(const std::string& name);

  // Copy of every property in first-set order.
  std::vector<std::pair<std::string, Property>> snapshot() const;

  // The suite's view: status codes as the standard gives them.
  OfxStatus suite_set(const char* name, PropType type, int index, const void* value);
  OfxStatus suite_get(const char* name, PropType type, int index, void* value);
  OfxStatus suite_dimension(const char* name, int* count);
  OfxStatus suite_reset(const char* name);

 private:
  Property* find(const std::string& name);
  const Property* find(const std::string& name) const;
  Property& make(const std::string& name, PropType type);

  // Mutable so that const members can lock it too.
  mutable std::recursive_mutex mutex_;
  // Names in first-set order; props_, being a std::map, is ordered by name instead.
  std::vector<std::string> order_;
  std::map<std::string, Property> props_;
};

const OfxPropertySuiteV1* property_suite();

}  // namespace ofxhost
