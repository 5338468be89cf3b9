#pragma once
// The print films the print context offers: three built-in print emulations without a LUT file,
// with the print catalogue's films between the second and the third. Each entry carries the
// flags that profile resolution copies into the State when it is chosen.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "framework/catalogue/ProfileRecords.h"

namespace tessaran::platform {

namespace print {
class ProfileStorage;
}

struct PrintProfileItem {
  std::string id;
  std::string label;
  std::string path;  // the LUT file below the container; empty for built-ins
  std::uint64_t hash = 0;
  bool is_builtin = false;
  bool compensate_paper = false;
  bool normalize = false;
  bool print_index_enabled = false;
  bool cineon_print_space = false;
  bool in_storage = false;
};

using PrintProfileItems = std::vector<PrintProfileItem>;

// Empties the list and appends "linear", "cineon:film-log" and "kodak:endura-glossy:paper".
void make_print_profile_list(PrintProfileItems& list);
// An entry for a print catalogue record: appended to an empty list, else inserted before the
// last entry.
void add_print_profile_item(PrintProfileItems& list, const ProfileRecord& record);

// The process-wide list. Rebuilds and copies are whole and take its lock, so a copy taken on
// one thread never sees a rebuild of another half-done.
class PrintProfileList {
 public:
  PrintProfileList();

  PrintProfileItems copy() const;
  void replace(PrintProfileItems items);
  // The built-ins and, in the catalogue's list order, every print film the store finds. The
  // store is read before the list's lock is taken.
  void refresh(print::ProfileStorage& store);

 private:
  mutable std::mutex mutex_;
  PrintProfileItems items_;
};

PrintProfileList& print_profile_list_instance();

}  // namespace tessaran::platform
