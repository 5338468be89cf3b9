/*
 * Stores named, typed OFX properties and serves them both to host code and through the C property
 * suite. Each Property keeps one vector per value type, and its type field says which vector
 * counts. Names map to properties, while order_ remembers creation order for snapshot. The members
 * here lock the set's mutex, except find and make, which rely on their callers holding it. The
 * suite functions at the end turn an OfxPropertySetHandle back into a PropertySet and route each
 * call through suite_set, suite_get, suite_reset or suite_dimension, which check names, indices
 * and types.
 */
#include "tools/ofxhost/Properties.h"

namespace ofxhost {

// Counts only the elements of the vector named by type; vectors of other types left behind by a
// retype are ignored.
int Property::dimension() const {
  switch (type) {
    case PropType::Int: return static_cast<int>(ints.size());
    case PropType::Double: return static_cast<int>(doubles.size());
    case PropType::String: return static_cast<int>(strings.size());
    case PropType::Pointer: return static_cast<int>(pointers.size());
  }
  // Reached only for a type value outside the enum.
  return 0;
}

// Only the source is locked: the new set is not yet shared, and its mutex starts fresh rather than
// copied.
PropertySet::PropertySet(const PropertySet& other) {
  std::lock_guard lock(other.mutex_);
  order_ = other.order_;
  props_ = other.props_;
}

PropertySet& PropertySet::operator=(const PropertySet& other) {
  // The self check must come first, because locking the same mutex twice through scoped_lock is
  // undefined.
  if (this == &other) return *this;
  std::scoped_lock lock(mutex_, other.mutex_);
  order_ = other.order_;
  props_ = other.props_;
  return *this;
}

// Takes no lock; its callers here already hold mutex_.
Property* PropertySet::find(const std::string& name) {
  auto it = props_.find(name);
  return it == props_.end() ? nullptr : &it->second;
}

const Property* PropertySet::find(const std::string& name) const {
  auto it = props_.find(name);
  return it == props_.end() ? nullptr : &it->second;
}

// The type applies only when the name is new; an existing property comes back as it is, so the
// setters retype it themselves. New names go to the end of order_.
Property& PropertySet::make(const std::string& name, PropType type) {
  auto it = props_.find(name);
  if (it == props_.end()) {
    order_.push_back(name);
    it = props_.emplace(name, Property{}).first;
    it->second.type = type;
  }
  return it->second;
}

namespace {
// Grows the vector to index + 1, filling new slots with zero, empty strings or null. E.g. index 3
// on an empty vector gives size 4, with slots 0 to 2 value-initialised.
template <typename T>
void put(std::vector<T>& values, int index, const T& value) {
  if (static_cast<size_t>(index) >= values.size()) values.resize(static_cast<size_t>(index) + 1);
  values[static_cast<size_t>(index)] = value;
}
}  // namespace

void PropertySet::set_int(const std::string& name, int value, int index) {
  std::lock_guard lock(mutex_);
  Property& p = make(name, PropType::Int);
  // Retyping keeps the old type's vector, but dimension and the getters stop reading it.
  p.type = PropType::Int;
  put(p.ints, index, value);
}
void PropertySet::set_double(const std::string& name, double value, int index) {
  std::lock_guard lock(mutex_);
  Property& p = make(name, PropType::Double);
  p.type = PropType::Double;
  put(p.doubles, index, value);
}
void PropertySet::set_string(const std::string& name, const std::string& value, int index) {
  std::lock_guard lock(mutex_);
  Property& p = make(name, PropType::String);
  p.type = PropType::String;
  put(p.strings, index, value);
}
void PropertySet::set_pointer(const std::string& name, void* value, int index) {
  std::lock_guard lock(mutex_);
  Property& p = make(name, PropType::Pointer);
  p.type = PropType::Pointer;
  put(p.pointers, index, value);
}
// Replaces the whole vector, so unlike set_int the dimension can shrink, e.g. to 0 with an empty
// list.
void PropertySet::set_ints(const std::string& name, const std::vector<int>& values) {
  std::lock_guard lock(mutex_);
  Property& p = make(name, PropType::Int);
  p.type = PropType::Int;
  p.ints = values;
}
void PropertySet::set_doubles(const std::string& name, const std::vector<double>& values) {
  std::lock_guard lock(mutex_);
  Property& p = make(name, PropType::Double);
  p.type = PropType::Double;
  p.doubles = values;
}
void PropertySet::set_strings(const std::string& name, const std::vector<std::string>& values) {
  std::lock_guard lock(mutex_);
  Property& p = make(name, PropType::String);
  p.type = PropType::String;
  p.strings = values;
}

bool PropertySet::has(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return find(name) != nullptr;
}
int PropertySet::dimension(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const Property* p = find(name);
  return p ? p->dimension() : 0;
}
// Falls back on a missing name, a negative or out-of-range index, or a string or pointer property.
// Doubles truncate toward zero, e.g. 2.9 gives 2 and -2.9 gives -2.
int PropertySet::get_int(const std::string& name, int index, int fallback) const {
  std::lock_guard lock(mutex_);
  const Property* p = find(name);
  if (!p || index < 0) return fallback;
  if (p->type == PropType::Int && static_cast<size_t>(index) < p->ints.size()) return p->ints[index];
  if (p->type == PropType::Double && static_cast<size_t>(index) < p->doubles.size()) return static_cast<int>(p->doubles[index]);
  return fallback;
}
// Ints widen exactly; other types and bad indices give the fallback.
double PropertySet::get_double(const std::string& name, int index, double fallback) const {
  std::lock_guard lock(mutex_);
  const Property* p = find(name);
  if (!p || index < 0) return fallback;
  if (p->type == PropType::Double && static_cast<size_t>(index) < p->doubles.size()) return p->doubles[index];
  if (p->type == PropType::Int && static_cast<size_t>(index) < p->ints.size()) return p->ints[index];
  return fallback;
}
// Strings are never converted from numbers.
std::string PropertySet::get_string(const std::string& name, int index, const std::string& fallback) const {
  std::lock_guard lock(mutex_);
  const Property* p = find(name);
  if (!p || p->type != PropType::String || index < 0 || static_cast<size_t>(index) >= p->strings.size()) return fallback;
  return p->strings[index];
}
// A missing or non-string property gives an empty list.
std::vector<std::string> PropertySet::get_strings(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const Property* p = find(name);
  if (!p || p->type != PropType::String) return {};
  return p->strings;
}
void* PropertySet::get_pointer(const std::string& name, int index) const {
  std::lock_guard lock(mutex_);
  const Property* p = find(name);
  if (!p || p->type != PropType::Pointer || index < 0 || static_cast<size_t>(index) >= p->pointers.size()) return nullptr;
  return p->pointers[index];
}
// order_ is touched only when the name existed, keeping it in step with props_.
void PropertySet::erase(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (props_.erase(name)) std::erase(order_, name);
}

std::vector<std::pair<std::string, Property>> PropertySet::snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, Property>> result;
  // at() cannot miss, because make and erase add and remove names in props_ and order_ together.
  for (const auto& name : order_) result.emplace_back(name, props_.at(name));
  return result;
}

// value points at the item to store: an int, double, const char* or void*. The name and index
// checks come before the lock.
OfxStatus PropertySet::suite_set(const char* name, PropType type, int index, const void* value) {
  if (!name) return kOfxStatErrUnknown;
  if (index < 0) return kOfxStatErrBadIndex;
  std::lock_guard lock(mutex_);
  Property* p = find(name);
  // A property keeps the type it was made with; a plug-in setting another type is at fault.
  if (p && p->type != type && p->dimension() > 0) return kOfxStatErrValue;
  // A name not yet present is created with the requested type.
  Property& prop = p ? *p : make(name, type);
  prop.type = type;
  switch (type) {
    case PropType::Int: put(prop.ints, index, *static_cast<const int*>(value)); break;
    case PropType::Double: put(prop.doubles, index, *static_cast<const double*>(value)); break;
    case PropType::String: {
      // The text is copied into a std::string, so the plug-in's buffer need not outlive the call;
      // null stores an empty string.
      const char* text = *static_cast<const char* const*>(value);
      put(prop.strings, index, std::string(text ? text : ""));
      break;
    }
    case PropType::Pointer: put(prop.pointers, index, *static_cast<void* const*>(value)); break;
  }
  return kOfxStatOK;
}

OfxStatus PropertySet::suite_get(const char* name, PropType type, int index, void* value) {
  if (!name || !value) return kOfxStatErrUnknown;
  std::lock_guard lock(mutex_);
  Property* p = find(name);
  if (!p) return kOfxStatErrUnknown;
  // The index is checked against the stored type's dimension before any conversion, so every
  // vector read below stays in range.
  if (index < 0 || index >= p->dimension()) return kOfxStatErrBadIndex;
  if (p->type != type) {
    // Numbers convert between int and double; nothing else does.
    if (type == PropType::Double && p->type == PropType::Int) {
      *static_cast<double*>(value) = p->ints[index];
      return kOfxStatOK;
    }
    if (type == PropType::Int && p->type == PropType::Double) {
      *static_cast<int*>(value) = static_cast<int>(p->doubles[index]);
      return kOfxStatOK;
    }
    return kOfxStatErrValue;
  }
  switch (type) {
    case PropType::Int: *static_cast<int*>(value) = p->ints[index]; break;
    case PropType::Double: *static_cast<double*>(value) = p->doubles[index]; break;
    // The returned pointer points into the stored string and stays valid only until the property
    // is next changed, reset or erased.
    case PropType::String: *static_cast<char**>(value) = const_cast<char*>(p->strings[index].c_str()); break;
    case PropType::Pointer: *static_cast<void**>(value) = p->pointers[index]; break;
  }
  return kOfxStatOK;
}

OfxStatus PropertySet::suite_dimension(const char* name, int* count) {
  if (!name || !count) return kOfxStatErrUnknown;
  std::lock_guard lock(mutex_);
  Property* p = find(name);
  if (!p) return kOfxStatErrUnknown;
  *count = p->dimension();
  return kOfxStatOK;
}

// Empties every vector but keeps the property, its type and its place in order_. Its dimension
// becomes 0, so suite_set may then retype it.
OfxStatus PropertySet::suite_reset(const char* name) {
  if (!name) return kOfxStatErrUnknown;
  std::lock_guard lock(mutex_);
  Property* p = find(name);
  if (!p) return kOfxStatErrUnknown;
  p->ints.clear();
  p->doubles.clear();
  p->strings.clear();
  p->pointers.clear();
  return kOfxStatOK;
}

namespace {

PropertySet* set_of(OfxPropertySetHandle handle) { return PropertySet::from(handle); }

// Each setter passes the address of its own argument, and suite_set reads the value through it
// during the call.
OfxStatus set_pointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
  return h ? set_of(h)->suite_set(n, PropType::Pointer, i, &v) : kOfxStatErrBadHandle;
}
OfxStatus set_string(OfxPropertySetHandle h, const char* n, int i, const char* v) {
  return h ? set_of(h)->suite_set(n, PropType::String, i, &v) : kOfxStatErrBadHandle;
}
OfxStatus set_double(OfxPropertySetHandle h, const char* n, int i, double v) {
  return h ? set_of(h)->suite_set(n, PropType::Double, i, &v) : kOfxStatErrBadHandle;
}
OfxStatus set_int(OfxPropertySetHandle h, const char* n, int i, int v) {
  return h ? set_of(h)->suite_set(n, PropType::Int, i, &v) : kOfxStatErrBadHandle;
}
// Writes element by element from index 0 and stops at the first failure, leaving earlier elements
// written. Elements past count are kept; e.g. writing 2 values to a 4-element property leaves
// elements 2 and 3. A count of 0 succeeds without creating the property.
template <typename T, PropType Type>
OfxStatus set_n(OfxPropertySetHandle h, const char* n, int count, const T* values) {
  if (!h) return kOfxStatErrBadHandle;
  if (count < 0 || (count > 0 && !values)) return kOfxStatErrValue;
  for (int i = 0; i < count; ++i) {
    OfxStatus s = set_of(h)->suite_set(n, Type, i, &values[i]);
    if (s != kOfxStatOK) return s;
  }
  return kOfxStatOK;
}
OfxStatus set_pointer_n(OfxPropertySetHandle h, const char* n, int c, void* const* v) { return set_n<void*, PropType::Pointer>(h, n, c, v); }
OfxStatus set_string_n(OfxPropertySetHandle h, const char* n, int c, const char* const* v) { return set_n<const char*, PropType::String>(h, n, c, v); }
OfxStatus set_double_n(OfxPropertySetHandle h, const char* n, int c, const double* v) { return set_n<double, PropType::Double>(h, n, c, v); }
OfxStatus set_int_n(OfxPropertySetHandle h, const char* n, int c, const int* v) { return set_n<int, PropType::Int>(h, n, c, v); }

OfxStatus get_pointer(OfxPropertySetHandle h, const char* n, int i, void** v) {
  return h ? set_of(h)->suite_get(n, PropType::Pointer, i, v) : kOfxStatErrBadHandle;
}
OfxStatus get_string(OfxPropertySetHandle h, const char* n, int i, char** v) {
  return h ? set_of(h)->suite_get(n, PropType::String, i, v) : kOfxStatErrBadHandle;
}
OfxStatus get_double(OfxPropertySetHandle h, const char* n, int i, double* v) {
  return h ? set_of(h)->suite_get(n, PropType::Double, i, v) : kOfxStatErrBadHandle;
}
OfxStatus get_int(OfxPropertySetHandle h, const char* n, int i, int* v) {
  return h ? set_of(h)->suite_get(n, PropType::Int, i, v) : kOfxStatErrBadHandle;
}
// Stops at the first failing element. A count larger than the dimension fails with
// kOfxStatErrBadIndex after the earlier elements are filled.
template <typename T, PropType Type>
OfxStatus get_n(OfxPropertySetHandle h, const char* n, int count, T* values) {
  if (!h) return kOfxStatErrBadHandle;
  if (count < 0 || (count > 0 && !values)) return kOfxStatErrValue;
  for (int i = 0; i < count; ++i) {
    OfxStatus s = set_of(h)->suite_get(n, Type, i, &values[i]);
    if (s != kOfxStatOK) return s;
  }
  return kOfxStatOK;
}
OfxStatus get_pointer_n(OfxPropertySetHandle h, const char* n, int c, void** v) { return get_n<void*, PropType::Pointer>(h, n, c, v); }
OfxStatus get_string_n(OfxPropertySetHandle h, const char* n, int c, char** v) { return get_n<char*, PropType::String>(h, n, c, v); }
OfxStatus get_double_n(OfxPropertySetHandle h, const char* n, int c, double* v) { return get_n<double, PropType::Double>(h, n, c, v); }
OfxStatus get_int_n(OfxPropertySetHandle h, const char* n, int c, int* v) { return get_n<int, PropType::Int>(h, n, c, v); }

OfxStatus reset(OfxPropertySetHandle h, const char* n) { return h ? set_of(h)->suite_reset(n) : kOfxStatErrBadHandle; }
OfxStatus dimension(OfxPropertySetHandle h, const char* n, int* c) {
  return h ? set_of(h)->suite_dimension(n, c) : kOfxStatErrBadHandle;
}

// Positional initialisation: the order must match the members of OfxPropertySuiteV1.
const OfxPropertySuiteV1 kSuite = {set_pointer,   set_string,   set_double,   set_int,      set_pointer_n, set_string_n,
                                   set_double_n,  set_int_n,    get_pointer,  get_string,   get_double,    get_int,
                                   get_pointer_n, get_string_n, get_double_n, get_int_n,    reset,         dimension};
}  // namespace

// The table has static storage, so the pointer stays valid for the program's life.
const OfxPropertySuiteV1* property_suite() { return &kSuite; }

}  // namespace ofxhost
