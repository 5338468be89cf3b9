/*
 * Implements the film profile catalogue on a database file. A table description maps ProfileRow to
 * the profiles table, and schema() adds the instance and time_keys tables and their indexes. Each
 * public call takes the store's mutex and opens its own connection through make_storage; only the
 * writing paths sync the schema, once per database path in the process. Lookups read through
 * profiles_table, writes go through update_profile, and renumber rewrites ordered_index after each
 * write. A writable store runs refresh once in its constructor to mark rows whose LUT file is gone
 * and to fill in missing expand settings.
 */
#include "framework/catalogue/film/ProfileStorage.h"

#include <chrono>
#include <ctime>

#include "common/Environment.h"
#include "common/Log.h"
#include "framework/catalogue/film/MLutXmp.h"
#include "framework/catalogue/LutPath.h"
#include "framework/catalogue/storage/Table.h"

namespace tessaran::platform {

namespace {

using storage::column;
using storage::ColumnOptions;

// Column layout of the instance table, used to describe it in schema().
struct InstanceRow {
  std::int64_t index = 0;
  std::int64_t instance_id = 0;
  std::int64_t updated_at = 0;
  std::int64_t hash = 0;
};

struct TimeKeyRow {
  std::int64_t index = 0;
  std::int64_t instance_id = 0;
  std::int64_t updated_at = 0;
  std::int64_t hash = 0;
  std::int64_t time = 0;
};

// Makes the index column both primary key and unique in each table that uses it.
const ColumnOptions kKey{.primary_key = true, .unique = true};
ColumnOptions with_default(const char* sql) { return ColumnOptions{.default_sql = sql}; }

// Built once on first use and shared by every store; each column binds a name to a ProfileRow
// field, so a new field needs a column here.
const storage::Table<ProfileRow>& profiles_table() {
  static const storage::Table<ProfileRow> table(
      "profiles", {column("index", &ProfileRow::index, kKey),
                   column("ordered_index", &ProfileRow::ordered_index),
                   column("updated_at", &ProfileRow::updated_at),
                   column("id", &ProfileRow::id),
                   column("caption", &ProfileRow::caption),
                   column("hash", &ProfileRow::hash),
                   column("revision", &ProfileRow::revision),
                   column("is_actual", &ProfileRow::is_actual, with_default("1")),
                   column("data", &ProfileRow::data),
                   column("db_version", &ProfileRow::db_version, with_default("0")),
                   column("is_published", &ProfileRow::is_published, with_default("0")),
                   column("is_video_enabled", &ProfileRow::is_video_enabled, with_default("1")),
                   column("is_photo_enabled", &ProfileRow::is_photo_enabled, with_default("1")),
                   column("color_type", &ProfileRow::color_type, with_default("0")),
                   column("film_type", &ProfileRow::film_type, with_default("0"))});
  return table;
}

// The catalogue's own order: the listed rows, by id.
constexpr const char* kListed = "is_actual = 1 AND db_version >= ? AND is_video_enabled = 1 AND (is_published = 1 OR ?)";
constexpr const char* kNotFound = "Film profile has not been found...";

// Read on every call, so setting or clearing the variable takes effect at the next listing.
bool test_mode() { return std::getenv("TESSARAN_TEST_MODE_PROFILES") != nullptr; }

storage::SchemaSyncRegistry& schema_sync_registry() {
  static storage::SchemaSyncRegistry* registry = new storage::SchemaSyncRegistry();  // never destroyed
  return *registry;
}

}  // namespace

namespace film {

const storage::SchemaSpec& ProfileStorage::schema() {
  // Built once per process from local table descriptions for instance and time_keys plus the
  // shared profiles table.
  static const storage::SchemaSpec spec = [] {
    const storage::Table<InstanceRow> instance(
        "instance", {column("index", &InstanceRow::index, kKey), column("instance_id", &InstanceRow::instance_id),
                     column("updated_at", &InstanceRow::updated_at), column("hash", &InstanceRow::hash)});
    const storage::Table<TimeKeyRow> time_keys(
        "time_keys", {column("index", &TimeKeyRow::index, kKey), column("instance_id", &TimeKeyRow::instance_id),
                      column("updated_at", &TimeKeyRow::updated_at), column("hash", &TimeKeyRow::hash),
                      column("time", &TimeKeyRow::time)});
    storage::SchemaSpec s;
    s.tables = {instance.spec(), time_keys.spec(), profiles_table().spec()};
    // idx_profiles_table_id covers (id, revision), the pair that lookups search by id and sort by
    // revision.
    s.indexes = {{"idx_instance_hash", "instance", {"hash"}},
                 {"idx_instance", "instance", {"index"}},
                 {"idx_time_keys_time", "time_keys", {"instance_id", "time"}},
                 {"idx_profiles_actual", "profiles", {"hash", "is_actual", "db_version"}},
                 {"idx_profiles_table_db_version", "profiles", {"db_version"}},
                 {"idx_profiles_table_hash", "profiles", {"hash"}},
                 {"idx_profiles_table_ordered_index", "profiles", {"ordered_index"}},
                 {"idx_profiles_table_id", "profiles", {"id", "revision"}, true}};
    return s;
  }();
  return spec;
}

ProfileStorage::ProfileStorage(const std::string& root_path, bool read_only)
    : ProfileStorage(root_path, "film_profiles_1_4.db", read_only) {}

ProfileStorage::ProfileStorage(const std::string& root_path, const std::string& db_name, bool read_only,
                               LutKind kind)
    : read_only_(read_only), kind_(kind), root_path_(root_path), db_name_(db_name) {
  // Without a container there is no database: the store answers as for a missing file.
  db_path_ = root_path_.empty() ? std::string() : root_path_ + "/" + db_name_;
  try {
    // A missing or inaccessible container is only logged; construction goes on.
    if (root_path_.empty() || check_file_access(root_path_, 4)) {
      log_error(true, " **** ProfileStorage[%s] Error: %s %s %s:%i", db_name_.c_str(),
                "storage container dir is not created", root_path_.c_str(), __FILE__, __LINE__);
    }
    // refresh runs with the store's mutex held, as the other private steps are when called from
    // public ones.
    if (!read_only_ && !db_path_.empty()) {
      std::lock_guard lock(mutex_);
      refresh();
    }
  } catch (const std::exception& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s %s:%i", db_name_.c_str(), e.what(), __FILE__, __LINE__);
  }
}

std::unique_ptr<storage::Database> ProfileStorage::make_storage(bool sync, int busy_timeout_ms) {
  // Null only without a container path; callers map it to an empty list, not found, -1 or a
  // failure.
  if (db_path_.empty()) return nullptr;
  // A read-only store never creates the file or syncs its schema.
  if (read_only_) return storage::Database::open(db_path_, storage::Database::Mode::read_only, busy_timeout_ms);
  auto db = storage::Database::open(db_path_, storage::Database::Mode::read_write_create, busy_timeout_ms);
  // Only writers ask for sync; readers use whatever schema the file has.
  if (sync) sync_schema_once(*db);
  return db;
}

void ProfileStorage::sync_schema_once(storage::Database& db) {
  // Keyed by path in a process-wide registry, so stores opened on the same file sync it once
  // between them.
  schema_sync_registry().run_once(db_path_, [&] {
    log_info(" **** ProfileStorage sync schema: %s", db_path_.c_str());
    try {
      // Each note the sync reports is logged as an error together with the database path.
      storage::sync_schema(db, schema(), [&](const std::string& note) {
        log_error(true, " **** ProfileStorage sync schema: %s: %s", db_path_.c_str(), note.c_str());
      });
    } catch (const std::exception& e) {
      log_error(true, " **** ProfileStorage sync schema error: %s", e.what());
    }
  });
}

std::vector<ProfileRow> ProfileStorage::list_profiles(storage::Database& db) {
  // -1 lets every db_version through; the second value is 1 in test mode, which makes the OR true
  // so unpublished rows are listed too.
  return profiles_table().select(db, kListed, {std::int64_t{-1}, std::int64_t{test_mode() ? 1 : 0}}, "\"id\" ASC");
}

std::vector<std::string> ProfileStorage::get_list() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  try {
    std::unique_ptr<storage::Database> db = make_storage(false);
    if (!db) return ids;
    for (const ProfileRow& row : list_profiles(*db)) ids.push_back(row.id);
  } catch (const std::exception& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s %s:%i", db_name_.c_str(), e.what(), __FILE__, __LINE__);
    // A failure mid-listing drops the ids gathered so far, so the caller never gets a partial
    // list.
    ids.clear();
  }
  return ids;
}

expected<ProfileRecord> ProfileStorage::find_profile(storage::Database& db, const std::string& id,
                                                     std::int32_t db_version) {
  // By the id itself rather than its hash: rows written with hash 0 are found as well.
  const std::vector<ProfileRow> rows = profiles_table().select(
      db, "\"id\" = ? AND is_actual = 1 AND db_version >= ?", {id, std::int64_t{db_version}}, "revision DESC");
  if (rows.empty()) return unexpected(Error(error_code::kNotFound, kNotFound));
  std::string failure;
  // Newest revision first; a row whose data fails to decode is logged and the next older one is
  // tried. Example: with revisions 5 and 4, where 5 cannot be decoded, revision 4 is returned; if
  // neither decodes, the error carries the last row's message.
  for (const ProfileRow& row : rows) {
    try {
      return profile_item_from_json(decode_profile_data(row.data));
    } catch (const std::exception& e) {
      failure = e.what();
      log_error(true, " **** ProfileStorage[%s] Error: profile %s revision %lld: %s %s:%i", db_name_.c_str(),
                id.c_str(), static_cast<long long>(row.revision), e.what(), __FILE__, __LINE__);
    }
  }
  return unexpected(Error(error_code::kFailed, failure));
}

expected<ProfileRecord> ProfileStorage::find(const std::string& id, std::int32_t db_version) {
  return find(id, db_version, storage::kBusyTimeoutMs);
}

expected<ProfileRecord> ProfileStorage::find(const std::string& id, std::int32_t db_version, int busy_timeout_ms) {
  // Deferred so that lock_for_lookup decides how long to wait for the mutex.
  std::unique_lock lock(mutex_, std::defer_lock);
  // A lookup that cannot get the store's mutex in time answers busy without a log line.
  if (!storage::lock_for_lookup(lock, busy_timeout_ms))
    return unexpected(Error(storage::kBusyErrorCode, "database is locked by another lookup"));
  try {
    std::unique_ptr<storage::Database> db = make_storage(false, busy_timeout_ms);
    if (!db) return unexpected(Error(error_code::kNotFound, kNotFound));
    return find_profile(*db, id, db_version);
  } catch (const storage::SqlError& e) {
    // A caller that would not wait says once, in its own words, that it kept its last answer.
    if (e.transient() && busy_timeout_ms < storage::kBusyTimeoutMs) return unexpected(Error(storage::kBusyErrorCode, e.what()));
    // Any other SQL failure, or a busy one from a caller using the full timeout, is logged and
    // reported as a failure.
    log_error(true, " **** ProfileStorage[%s] Error: %s %s:%i", db_name_.c_str(), e.what(), __FILE__, __LINE__);
    return unexpected(Error(error_code::kFailed, e.what()));
  } catch (const std::exception& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s %s:%i", db_name_.c_str(), e.what(), __FILE__, __LINE__);
    return unexpected(Error(error_code::kFailed, e.what()));
  }
}

std::int64_t ProfileStorage::index_of(const ProfileRecord& record) {
  std::lock_guard lock(mutex_);
  try {
    std::unique_ptr<storage::Database> db = make_storage(false);
    if (!db) return -1;
    // Unlike find, any db_version matches and only ordered_index is read, so the row's data is
    // never decoded.
    const auto rows =
        profiles_table().select(*db, "\"id\" = ? AND is_actual = 1", {record.id}, "revision DESC");
    return rows.empty() ? -1 : rows.front().ordered_index;
  } catch (const std::exception&) {
    return -1;
  }
}

void ProfileStorage::renumber(storage::Database& db) {
  // Only listed rows get positions: listed ids a, c and d become 0, 1 and 2, and unlisted rows
  // keep the index they had.
  std::vector<ProfileRow> rows = list_profiles(db);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].ordered_index = static_cast<std::int32_t>(i);
    profiles_table().update(db, rows[i]);
  }
}

Error ProfileStorage::update_profile(storage::Database& db, const ProfileRecord& r, bool force) {
  // Checked here as well as in the public form, because refresh reaches this one directly.
  if (read_only_) return Error(error_code::kReadOnly, "Profile db is read only");
  try {
    const std::vector<ProfileRow> rows =
        profiles_table().select(db, "\"id\" = ? AND is_actual = 1", {r.id}, "revision DESC");
    // Example: stored revision 3 at the current db version with the same publication state, and
    // incoming revision 3: nothing is written unless force. Incoming revision 4, or a stored row
    // below kProfileDbVersion, rewrites it.
    const bool write = rows.empty() || rows.front().revision < r.revision ||
                       rows.front().db_version < kProfileDbVersion || rows.front().is_published != r.is_published ||
                       force;
    if (!write) {
      log_info(" **** ProfileStorage[%s] profile %s is actual", db_name_.c_str(), r.id.c_str());
      return ok();
    }
    ProfileRow row;
    // Placeholder position: renumber below gives the row its place in the listing.
    row.ordered_index = 0;
    row.updated_at = static_cast<std::int64_t>(std::time(nullptr));
    row.id = r.id;
    row.caption = r.caption;
    // The hash is recomputed from the id rather than taken from the record.
    row.hash = profile_hash(r.id);
    row.revision = r.revision;
    row.is_actual = true;
    row.data = encode_profile_data(profile_item_to_json(r));
    row.db_version = kProfileDbVersion;
    row.is_published = r.is_published;
    row.is_video_enabled = r.is_video_enabled;
    row.is_photo_enabled = r.is_photo_enabled;
    row.color_type = r.color_type;
    row.film_type = r.film_type;
    // Drops this id's rows at or below the new revision, so only the new row and any rows with a
    // higher revision remain for it.
    db.run("DELETE FROM \"profiles\" WHERE \"id\" = ? AND revision <= ?", {r.id, r.revision});
    profiles_table().insert(db, row);
    // Renumbering after every write keeps ordered_index gap-free across the listed rows.
    renumber(db);
    log_info(" **** ProfileStorage[%s] profile %s is updated", db_name_.c_str(), r.id.c_str());
    return ok();
  } catch (const std::exception& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s %s:%i", db_name_.c_str(), e.what(), __FILE__, __LINE__);
    return Error(error_code::kFailed, e.what());
  }
}

Error ProfileStorage::update_profile(const ProfileRecord& record, bool force) {
  std::lock_guard lock(mutex_);
  if (read_only_) return Error(error_code::kReadOnly, "Profile db is read only");
  try {
    // A writer brings the schema up to date, once per path, before writing.
    std::unique_ptr<storage::Database> db = make_storage(true);
    if (!db) return Error(error_code::kFailed, "no storage container");
    storage::Transaction transaction(*db);
    Error error = update_profile(*db, record, force);
    // Committed only when update_profile reports no error.
    if (!error) transaction.commit();
    return error;
  } catch (const std::exception& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s %s:%i", db_name_.c_str(), e.what(), __FILE__, __LINE__);
    return Error(error_code::kFailed, e.what());
  }
}

void ProfileStorage::refresh() {
  // Phase 1: every row's is_actual follows its LUT file, and expand settings missing from a
  // record are taken from its file.
  try {
    std::unique_ptr<storage::Database> db = make_storage(true);
    // Every row, listed or not, including older revisions of the same id.
    std::vector<ProfileRow> rows = profiles_table().select(*db, {}, {}, "\"id\" ASC");
    // An empty catalogue returns from refresh at once, so phase 2 is skipped as well.
    if (rows.empty()) return;
    storage::Transaction transaction(*db);
    for (ProfileRow& b : rows) {
      // The record comes from the id's newest decodable actual revision, not necessarily from row
      // b itself.
      expected<ProfileRecord> rec = find_profile(*db, b.id, -1);
      std::string path;
      if (rec) {
        // lut_file_path resolves the record's local path below the container for the store's kind;
        // a refusal is logged and leaves the path empty, which marks the row not actual.
        expected<std::string> checked = lut_file_path(root_path_, rec->local_path, kind_);
        if (checked) path = *checked;
        else log_error(true, " **** ProfileStorage[%s] profile %s: %s", db_name_.c_str(), b.id.c_str(),
                       checked.error().message().c_str());
        // The row stays actual only when a path was resolved and that file passes
        // check_file_access.
        b.is_actual = !path.empty() && !check_file_access(path, 4);
      } else if (rec.error().value() == error_code::kNotFound) {
        // With no actual revision of the id at any db_version, the row is marked not actual.
        b.is_actual = false;
      }
      // Any other failure (a record that cannot be decoded) says nothing about the file: the
      // row keeps its mark.
      profiles_table().update(*db, b);
      // A negative expand_mode means the record lacks expand settings, so they are read from the
      // LUT file and the record is rewritten within the same transaction.
      if (rec && b.is_actual && rec->expand_mode < 0) {
        expected<MLutXmpData> lut = load_mlut_xmp(path);
        if (lut) {
          ProfileRecord filled = *rec;
          filled.expand_mode = lut->expand_blending_mode();
          filled.expand_impact = lut->expand_impact();
          // force bypasses the revision comparison, since the revision is unchanged.
          update_profile(*db, filled, true);
        }
      }
    }
    // The marks and filled-in records commit together.
    transaction.commit();
  } catch (const storage::SqlError& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s %s %s:%i", db_name_.c_str(), e.what(), db_path_.c_str(),
              __FILE__, __LINE__);
  } catch (const std::exception& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s: %s:%i", db_name_.c_str(), e.what(), __FILE__, __LINE__);
  }
  // Phase 2: the listing order without gaps.
  try {
    // Opened without a schema sync; the sync was requested by phase 1's connection.
    std::unique_ptr<storage::Database> db = make_storage(false);
    storage::Transaction transaction(*db);
    renumber(*db);
    transaction.commit();
  } catch (const storage::SqlError& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s %s %s:%i", db_name_.c_str(), e.what(), db_path_.c_str(),
              __FILE__, __LINE__);
  } catch (const std::exception& e) {
    log_error(true, " **** ProfileStorage[%s] Error: %s: %s:%i", db_name_.c_str(), e.what(), __FILE__, __LINE__);
  }
}

}  // namespace film

namespace print {

ProfileStorage::ProfileStorage(const std::string& root_path, bool read_only)
    : film::ProfileStorage(root_path, "print_profiles_1_4.db", read_only, LutKind::print) {}

}  // namespace print

}  // namespace tessaran::platform
