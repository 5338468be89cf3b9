#pragma once
// The film and print-film profile catalogues: "film_profiles_1_4.db" and
// "print_profiles_1_4.db" in the per-user container, written by the profile fetcher. Each row
// is one profile revision with its catalogue record as MessagePack. A store lists the profiles
// for the choice menus and finds one by id; a writable store also keeps the rows consistent
// with the LUT files on disk when it is made.
//
// Every public operation holds the store's lock and opens the database for itself, so rows the
// fetcher writes meanwhile are seen by the next call. A read-only store opens the file
// read-only and never creates it; every connection waits out a writer's lock for a few seconds
// (storage::kBusyTimeoutMs), except a frame's lookup, which gives up after a few milliseconds.
// No failure leaves an operation as an exception.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Error.h"
#include "framework/catalogue/LutPath.h"
#include "framework/catalogue/ProfileRecords.h"
#include "framework/catalogue/storage/Database.h"
#include "framework/catalogue/storage/Schema.h"

namespace tessaran::platform {

struct ProfileRow {
  std::int64_t index = 0;  // assigned by SQLite on insert
  std::int32_t ordered_index = 0;
  std::int64_t updated_at = 0;
  std::string id;
  std::string caption;
  std::uint64_t hash = 0;  // profile_hash(id), stored as its signed bit pattern
  std::int64_t revision = 0;
  bool is_actual = true;
  storage::Blob data;
  std::int32_t db_version = 0;
  bool is_published = false;
  bool is_video_enabled = true;
  bool is_photo_enabled = true;
  std::int32_t color_type = 0;
  std::int32_t film_type = 0;
};

namespace film {

class ProfileStorage {
 public:
  ProfileStorage(const std::string& root_path, bool read_only);
  // The general form, with the database's file name and the folder kind its LUT files lie in.
  ProfileStorage(const std::string& root_path, const std::string& db_name, bool read_only,
                 LutKind kind = LutKind::film);

  // Ids of the listed profiles (actual, enabled for video, published unless
  // TESSARAN_TEST_MODE_PROFILES is set at the call) ordered by id. Empty when the database is
  // missing or cannot be read; a failure is logged.
  std::vector<std::string> get_list();
  // The newest actual revision of the id with at least that db_version (-1: any). 602 "Film
  // profile has not been found..." when there is none; 400 with the text of a failure. A row
  // whose record cannot be decoded is logged and the next older revision is taken.
  expected<ProfileRecord> find(const std::string& id, std::int32_t db_version);
  // The same for a frame: waits at most `busy_timeout_ms` for another program's lock and then
  // gives storage::kBusyErrorCode without a log line; the caller keeps what it found before.
  expected<ProfileRecord> find(const std::string& id, std::int32_t db_version, int busy_timeout_ms);
  // The "ordered_index" of the record's actual row, -1 when there is none.
  std::int64_t index_of(const ProfileRecord& record);
  // Writes the record as the profile's newest row when it is newer than the stored one, the
  // stored row is of an older catalogue version or another publication state, or `force`; then
  // renumbers the list. 604 on a read-only store.
  Error update_profile(const ProfileRecord& record, bool force);

  bool read_only() const { return read_only_; }
  const std::string& db_name() const { return db_name_; }
  const std::string& db_path() const { return db_path_; }

  // The tables and indexes of the catalogue.
  static const storage::SchemaSpec& schema();

 private:
  // A connection of its own for one operation; null when a read-only store has no database.
  std::unique_ptr<storage::Database> make_storage(bool sync, int busy_timeout_ms = storage::kBusyTimeoutMs);
  void sync_schema_once(storage::Database& db);
  std::vector<ProfileRow> list_profiles(storage::Database& db);
  expected<ProfileRecord> find_profile(storage::Database& db, const std::string& id, std::int32_t db_version);
  Error update_profile(storage::Database& db, const ProfileRecord& record, bool force);
  void renumber(storage::Database& db);
  void refresh();

  bool read_only_;
  LutKind kind_;
  std::string root_path_;
  std::string db_name_;
  std::string db_path_;
  // A frame's lookup waits for it only briefly (lock_within), as for a busy database.
  std::mutex mutex_;
};

}  // namespace film

namespace print {

// The print-film catalogue: the film store's behaviour on "print_profiles_1_4.db".
class ProfileStorage : public film::ProfileStorage {
 public:
  ProfileStorage(const std::string& root_path, bool read_only);
};

}  // namespace print

}  // namespace tessaran::platform
