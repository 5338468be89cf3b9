#pragma once
// The preset machinery of a section page whose values a bundle preset list can drive: a string
// choice of "custom" and the list's presets, the parameters a preset drives (editable only
// under "custom"), and the record that a refresh writes into the State.
//
// Rows of the page's table say their part (ParamRows.h): `preset_driven` rows follow the preset
// and are greyed out while one is chosen; `from_preset` rows take the preset's value when one is
// chosen by hand; a row that is `from_preset` but not `preset_driven` stays live under a preset
// (it is read over the preset's record on every refresh); rows that are neither (the switches)
// are always read.
//
// A page that never goes dead: "Custom" is offered even without a preset list, and a value the
// list does not hold (a preset gone since the project was saved) edits by hand like "custom";
// each is logged once, not on every refresh.
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ofx/ParamRows.h"
#include "ofx/PresetRepository.h"
#include "ofx/support/Log.h"

namespace tessaran::ofx {

inline constexpr const char* kCustomPresetValue = "custom";
inline constexpr const char* kCustomPresetLabel = "Custom";

template <class R, class List>
class PresetPage {
 public:
  using Item = typename List::item_type;

  // `section` names the page in log lines ("Halation", "Bloom", ...).
  PresetPage(OFX::ImageEffect* owner, std::span<const ParamRow<R>> rows, const char* selector_id,
             std::string section)
      : rows_(rows), section_(std::move(section)) {
    handles_ = fetch_rows(owner, rows);
    selector_ = fetch_checked<OFX::StrChoiceParam>(owner, selector_id);
    refresh_controls();
  }

  std::span<const ParamRow<R>> rows() const { return rows_; }
  OFX::StrChoiceParam* selector() const { return selector_; }

  // The fetched parameter of a row id; null when the instance has none.
  OFX::ValueParam* handle(std::string_view id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (id == rows_[i].id) return handles_[i];
    return nullptr;
  }
  template <class P>
  P* param(std::string_view id) const {
    return static_cast<P*>(handle(id));
  }

  // Treats a row's parameter as absent (a parameter hidden in this edition).
  void drop(std::string_view id) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (id == rows_[i].id) handles_[i] = nullptr;
    refresh_controls();
  }

  // The list's general category, read once per process; null when it is missing.
  static const List* general_list() {
    const auto& repository = ensure_preset_repository<List>();
    const auto it = repository.find(-1);
    return it == repository.end() ? nullptr : &it->second;
  }

  // The preset an id names; null for "custom", an empty value or an id the list does not hold.
  static const Item* find(const std::string& id) {
    if (id.empty() || id == kCustomPresetValue) return nullptr;
    const List* list = general_list();
    const Item* item = list ? list->find(id) : nullptr;
    return item && item->id == id ? item : nullptr;
  }

  std::string value() const { return selector_ ? selector_->getValue() : std::string(kCustomPresetValue); }
  const Item* chosen() const { return find(value()); }

  // Offers "custom" and every preset with a name and an id; the list's default preset (else the
  // first offered) becomes the choice's default and sets the defaults of the `from_preset`
  // rows. A new instance (empty value) starts on it.
  void fill_selector(const char* operation) {
    if (!selector_) return;
    selector_->deleteAllKeys();
    if (selector_->getNOptions() > 0) selector_->resetOptions();
    selector_->appendOption(kCustomPresetValue, kCustomPresetLabel);
    const List* list = general_list();
    if (!list) {
      const auto missing = default_preset_list<List>();
      report_missing(operation, missing ? std::string() : missing.error().message());
      if (selector_->getValue().empty()) selector_->setValue(kCustomPresetValue);
      return;
    }
    std::string default_id = list->default_id;
    bool first = true;
    for (const auto& item : list->profiles) {
      if (item.id.empty() || item.name.empty()) continue;
      selector_->appendOption(item.id, item.name);
      if (first && default_id.empty()) default_id = item.id;
      first = false;
      if (item.id == default_id) {
        selector_->setDefault(item.id);
        for (std::size_t i = 0; i < rows_.size(); ++i)
          if (rows_[i].from_preset) write_row(rows_[i], handles_[i], item.profile, true);
      }
    }
    if (selector_->getValue().empty()) selector_->setValue(default_id.empty() ? kCustomPresetValue : default_id);
  }

  // The preset-driven parameters are editable exactly while no preset is chosen.
  void enable_custom_controls() {
    if (!selector_) return;
    const bool custom = chosen() == nullptr;
    for (auto* control : controls_) control->setEnabled(custom);
  }

  // The user chose a preset: its values go into the `from_preset` parameters, in `order` (ids)
  // when given, else in table order; the preset-driven ones lose their keyframes first.
  void apply_chosen(std::span<const char* const> order = {}) {
    const Item* item = chosen();
    if (!item) return;
    // Copied: each write below may re-enter this instance (hosts answer a plug-in's setValue
    // with a nested instance-changed call).
    const R preset = item->profile;
    for (auto* control : controls_) control->deleteAllKeys();
    if (order.empty()) {
      for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].from_preset) write_row(rows_[i], handles_[i], preset, false);
      return;
    }
    for (const char* id : order)
      for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].from_preset && std::string_view(id) == rows_[i].id) write_row(rows_[i], handles_[i], preset, false);
  }

  // The record for a refresh at `time`: the chosen preset's (whether the section exists stays
  // the build's business, so the incoming available flag is kept) with the live rows read over
  // it, or the incoming record with every value row read; the switches are read either way.
  R read(const R& incoming, double time) {
    R record = incoming;
    const std::string id = value();
    const Item* item = find(id);
    if (item) {
      record = item->profile;
      record.available = incoming.available;
    } else if (!id.empty() && id != kCustomPresetValue) {
      report_unknown(id);
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (item && rows_[i].preset_driven) continue;  // the preset's value stands
      read_row(rows_[i], handles_[i], record, time);
    }
    return record;
  }

 private:
  void refresh_controls() {
    controls_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].preset_driven && handles_[i]) controls_.push_back(handles_[i]);
  }

  // The list is read once per process: its absence is told once, not by every instance.
  void report_missing(const char* operation, const std::string& message) {
    static std::once_flag reported;
    std::call_once(reported, [&] {
      OFX::Log::error(true, "%s::%s: No profile repo found: %s", section_.c_str(), operation, message.c_str());
    });
  }

  void report_unknown(const std::string& id) {
    if (id == unknown_reported_) return;
    unknown_reported_ = id;
    OFX::Log::error(true, "%s::update_state: No profile found with id: %s (the values on the page are used)",
                    section_.c_str(), id.c_str());
  }

  std::span<const ParamRow<R>> rows_;
  std::string section_;
  RowHandles handles_;
  OFX::StrChoiceParam* selector_ = nullptr;
  std::vector<OFX::ValueParam*> controls_;
  std::string unknown_reported_;
};

}  // namespace tessaran::ofx
