/*
 * Builds the print film menu: three built-ins made by builtin, then catalogue films inserted
 * before the last built-in. refresh assembles a new list from the store without holding the lock
 * and swaps it in with replace. copy hands out a snapshot under the same lock, so readers only
 * ever see a finished list.
 */
#include "framework/catalogue/film/PrintProfileList.h"

#include "framework/catalogue/film/ProfileStorage.h"

namespace tessaran::platform {

namespace {

// Built-ins have no path and never enable the print index; their hash is derived from the id just
// as catalogue entries' are.
PrintProfileItem builtin(const char* id, const char* label, bool compensate_paper, bool normalize,
                         bool cineon_print_space) {
  PrintProfileItem item;
  item.id = id;
  item.label = label;
  item.hash = profile_hash(item.id);
  item.is_builtin = true;
  item.compensate_paper = compensate_paper;
  item.normalize = normalize;
  item.print_index_enabled = false;
  item.cineon_print_space = cineon_print_space;
  item.in_storage = true;
  return item;
}

}  // namespace

void make_print_profile_list(PrintProfileItems& list) {
  list.clear();
  list.push_back(builtin("linear", "Linear", false, true, false));
  list.push_back(builtin("cineon:film-log", "Cineon Film Log", true, false, true));
  list.push_back(builtin("kodak:endura-glossy:paper", "Kodak Endura Glossy Paper", false, false, false));
}

void add_print_profile_item(PrintProfileItems& list, const ProfileRecord& record) {
  PrintProfileItem item;
  item.id = record.id;
  item.label = record.caption;
  item.path = record.local_path;
  item.hash = profile_hash(record.id);
  item.is_builtin = false;
  // Catalogue films always compensate paper and enable the print index, unlike every built-in.
  item.compensate_paper = true;
  item.normalize = false;
  item.print_index_enabled = true;
  item.cineon_print_space = false;
  item.in_storage = true;
  // Inserting before the end keeps the last built-in last: [linear, cineon, kodak] plus A, then B,
  // gives [linear, cineon, A, B, kodak].
  if (list.empty()) list.push_back(std::move(item));
  else list.insert(list.end() - 1, std::move(item));
}

PrintProfileList::PrintProfileList() { make_print_profile_list(items_); }

PrintProfileItems PrintProfileList::copy() const {
  std::lock_guard lock(mutex_);
  return items_;
}

void PrintProfileList::replace(PrintProfileItems items) {
  std::lock_guard lock(mutex_);
  items_ = std::move(items);
}

void PrintProfileList::refresh(print::ProfileStorage& store) {
  PrintProfileItems items;
  make_print_profile_list(items);
  for (const std::string& id : store.get_list()) {
    // Ids the store lists but then cannot find are skipped without a message here.
    if (expected<ProfileRecord> record = store.find(id, -1)) add_print_profile_item(items, *record);
  }
  replace(std::move(items));
}

PrintProfileList& print_profile_list_instance() {
  static PrintProfileList* list = new PrintProfileList();  // never destroyed, like every process-wide cache
  return *list;
}

}  // namespace tessaran::platform
