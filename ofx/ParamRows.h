#pragma once
// Parameter pages as tables: one row per parameter names its id, kind, labels, hint,
// increment, flags and the record field it drives. The same row defines the parameter at
// describe time, fetches it on the instance, reads it into the record at render time and
// writes a record (a preset) back into it, so a parameter cannot be defined under one name
// and read under another.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ofx/EffectContext.h"
#include "ofx/support/ImageEffect.h"

namespace tessaran::ofx {

enum class ParamKind { Double, Choice, Boolean, Integer };

// default, minimum, maximum of a double or integer parameter as the panel shows them.
struct Limits {
  double value;
  double min;
  double max;
};

template <class V>
Limits limits_of(const V& v) {
  return {v.value, v.min, v.max};
}

struct ChoiceOption {
  const char* text;
  const char* hint;
};

template <class R>
struct ParamRow {
  ParamKind kind;
  const char* id;
  const char* label;
  const char* hint = "";
  double increment = 1.0;
  float& (*real)(R&) = nullptr;           // Double: the field
  Limits (*limits)(const R&) = nullptr;   // Double: default and range from the default record
  std::int32_t& (*index)(R&) = nullptr;   // Choice: the option index field
  std::int32_t& (*integer)(R&) = nullptr; // Integer: the field (default and range from limits)
  std::span<const ChoiceOption> options{};
  bool& (*flag)(R&) = nullptr;            // Boolean: the field
  const char* long_label = nullptr;       // Boolean: short and long label, when not `label`
  std::uint32_t enable_bit = 0;           // Boolean switch: default-enable bit that turns it on
  std::uint32_t needs_bit = 0;            // defined only when this feature bit is set (0: always)
  bool animates = true;
  bool secret = false;
  bool preset_driven = false;             // editable only while the preset selector is "custom"
  bool from_preset = false;               // takes the preset's value when one is chosen
};

// One fetched parameter per row; null when the instance has no parameter of that id.
using RowHandles = std::vector<OFX::ValueParam*>;

template <class R>
void describe_rows(OFX::ImageEffectDescriptor& desc, OFX::PageParamDescriptor* page,
                   std::span<const ParamRow<R>> rows, const R& defaults, std::uint32_t feature_mask,
                   std::uint32_t default_enable_mask) {
  for (const auto& row : rows) {
    if (row.needs_bit && !(feature_mask & row.needs_bit)) continue;
    switch (row.kind) {
      case ParamKind::Double: {
        const Limits l = row.limits(defaults);
        auto* p = define_double_param(desc, row.id, row.label, row.hint, page, l.value, l.min, l.max,
                                      row.increment, true);
        if (row.secret) p->setIsSecret(true);
        break;
      }
      case ParamKind::Choice: {
        auto* p = define_choice_param(desc, row.id, row.label, row.hint, page);
        p->setAnimates(row.animates);
        R copy = defaults;
        p->setDefault(row.index(copy));
        for (const auto& o : row.options) p->appendOption(o.text, o.hint);
        break;
      }
      case ParamKind::Boolean: {
        R copy = defaults;
        const bool on = (row.enable_bit && (default_enable_mask & row.enable_bit)) || row.flag(copy);
        auto* p = desc.defineBooleanParam(row.id);
        p->setDefault(on);
        const char* other = row.long_label ? row.long_label : row.label;
        p->setLabels(row.label, other, other);
        if (*row.hint) p->setHint(row.hint);
        p->setEvaluateOnChange(true);
        p->setAnimates(row.animates);
        if (row.secret) p->setIsSecret(true);
        if (page) page->addChild(*p);
        break;
      }
      case ParamKind::Integer: {
        const Limits l = row.limits(defaults);
        auto* p = define_int_param(desc, row.id, row.label, row.hint, page, static_cast<int>(l.value),
                                   static_cast<int>(l.min), static_cast<int>(l.max), true);
        p->setAnimates(row.animates);
        if (row.secret) p->setIsSecret(true);
        break;
      }
    }
  }
}

template <class R>
RowHandles fetch_rows(OFX::ImageEffect* effect, std::span<const ParamRow<R>> rows) {
  RowHandles handles(rows.size(), nullptr);
  if (!effect) return handles;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    switch (row.kind) {
      case ParamKind::Double: handles[i] = fetch_checked<OFX::DoubleParam>(effect, row.id); break;
      case ParamKind::Choice: handles[i] = fetch_checked<OFX::ChoiceParam>(effect, row.id); break;
      case ParamKind::Boolean: handles[i] = fetch_checked<OFX::BooleanParam>(effect, row.id); break;
      case ParamKind::Integer: handles[i] = fetch_checked<OFX::IntParam>(effect, row.id); break;
    }
  }
  return handles;
}

// Parameter value at `time` into the row's field; an absent parameter leaves it as it is.
template <class R>
void read_row(const ParamRow<R>& row, OFX::ValueParam* handle, R& record, double time) {
  if (!handle) return;
  switch (row.kind) {
    case ParamKind::Double:
      row.real(record) = static_cast<float>(static_cast<OFX::DoubleParam*>(handle)->getValueAtTime(time));
      break;
    case ParamKind::Choice: row.index(record) = static_cast<OFX::ChoiceParam*>(handle)->getValue(); break;
    case ParamKind::Boolean: row.flag(record) = static_cast<OFX::BooleanParam*>(handle)->getValueAtTime(time); break;
    case ParamKind::Integer: row.integer(record) = static_cast<OFX::IntParam*>(handle)->getValueAtTime(time); break;
  }
}

// The record's field into the parameter (value or default).
template <class R>
void write_row(const ParamRow<R>& row, OFX::ValueParam* handle, const R& record, bool as_default) {
  if (!handle) return;
  R copy = record;
  switch (row.kind) {
    case ParamKind::Double: {
      auto* p = static_cast<OFX::DoubleParam*>(handle);
      as_default ? p->setDefault(row.real(copy)) : p->setValue(row.real(copy));
      break;
    }
    case ParamKind::Choice: {
      auto* p = static_cast<OFX::ChoiceParam*>(handle);
      as_default ? p->setDefault(row.index(copy)) : p->setValue(row.index(copy));
      break;
    }
    case ParamKind::Boolean: {
      auto* p = static_cast<OFX::BooleanParam*>(handle);
      as_default ? p->setDefault(row.flag(copy)) : p->setValue(row.flag(copy));
      break;
    }
    case ParamKind::Integer: {
      auto* p = static_cast<OFX::IntParam*>(handle);
      as_default ? p->setDefault(row.integer(copy)) : p->setValue(row.integer(copy));
      break;
    }
  }
}

}  // namespace tessaran::ofx
