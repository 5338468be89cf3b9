/*
 * Describes the camera catalogue's four tables and gives access to them. Each public read takes
 * mutex_ and then opens its own connection through make_storage; for writable stores, make_storage
 * syncs the schema once per database path in the process. Reads hide unpublished rows unless test
 * mode is on, and decode each row's data blob into a record, leaving out rows that fail. Writable
 * stores fill in missing profile hashes when they are constructed. find_where serves all lookups
 * by hash or id and turns busy and failed queries into error codes.
 */
#include "framework/catalogue/camera/ProfileStorage.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "common/Environment.h"
#include "common/Log.h"
#include "framework/catalogue/storage/Table.h"

namespace tessaran::platform::camera {

namespace {

using storage::column;
using storage::ColumnOptions;

// Every table uses its id column as the primary key.
const ColumnOptions kKey{.primary_key = true};

// default_sql is SQL text, so with_default("0") gives the column a literal 0 default.
ColumnOptions with_default(std::string sql) { return ColumnOptions{.default_sql = std::move(sql)}; }

// The current time in whole seconds as decimal text, used as the SQL default of "updated_at".
std::string now_sql() { return std::to_string(static_cast<long long>(std::time(nullptr))); }

// now defaults to "0", so descriptions made only for reading do not depend on the clock; only
// schema() passes the real time.
storage::Table<CameraProfileRow> profiles_table(const std::string& now = "0") {
  return storage::Table<CameraProfileRow>(
      "profiles", {column("id", &CameraProfileRow::id, kKey),
                   column("hash", &CameraProfileRow::hash, with_default("0")),
                   column("caption", &CameraProfileRow::caption),
                   column("is_published", &CameraProfileRow::is_published, with_default("0")),
                   column("is_video_enabled", &CameraProfileRow::is_video_enabled, with_default("0")),
                   column("is_photo_enabled", &CameraProfileRow::is_photo_enabled, with_default("0")),
                   column("db_version", &CameraProfileRow::db_version, with_default("0")),
                   column("updated_at", &CameraProfileRow::updated_at, with_default(now)),
                   column("vendor_id", &CameraProfileRow::vendor_id),
                   column("model_id", &CameraProfileRow::model_id),
                   column("format_id", &CameraProfileRow::format_id),
                   column("revision", &CameraProfileRow::revision),
                   column("data", &CameraProfileRow::data)});
}

// One row shape serves both the "models" and the "formats" tables, told apart only by name.
storage::Table<CameraModelRow> models_table(const char* name, const std::string& now = "0") {
  return storage::Table<CameraModelRow>(
      name, {column("id", &CameraModelRow::id, kKey), column("name", &CameraModelRow::name),
             column("vendor_id", &CameraModelRow::vendor_id),
             column("is_published", &CameraModelRow::is_published, with_default("0")),
             column("updated_at", &CameraModelRow::updated_at, with_default(now)),
             column("data", &CameraModelRow::data)});
}

storage::Table<CameraVendorRow> vendors_table(const std::string& now = "0") {
  return storage::Table<CameraVendorRow>(
      "vendors", {column("id", &CameraVendorRow::id, kKey), column("name", &CameraVendorRow::name),
                  column("is_published", &CameraVendorRow::is_published, with_default("0")),
                  column("updated_at", &CameraVendorRow::updated_at, with_default(now)),
                  column("data", &CameraVendorRow::data)});
}

// The read paths share one description each; only synchronisation needs the time.
const storage::Table<CameraProfileRow>& profiles() {
  // Built once on first use; C++ makes this initialisation thread-safe.
  static const auto table = profiles_table();
  return table;
}
const storage::Table<CameraModelRow>& models() {
  static const auto table = models_table("models");
  return table;
}
const storage::Table<CameraVendorRow>& vendors() {
  static const auto table = vendors_table();
  return table;
}

constexpr const char* kNotFound = "Camera profile has not been found...";

// Heap-allocated and never destroyed; one registry for the whole process, shared by every
// ProfileStorage, so stores with the same path sync only once.
storage::SchemaSyncRegistry& schema_sync_registry() {
  static storage::SchemaSyncRegistry* registry = new storage::SchemaSyncRegistry();  // never destroyed
  return *registry;
}

// Decodes every row's record; a row that cannot be decoded is logged and left out.
template <class Row, class Convert>
auto decode_rows(const std::vector<Row>& rows, Convert convert) {
  // The record type is whatever convert returns when given JSON, so one template serves vendors,
  // models and profiles.
  std::vector<decltype(convert(nlohmann::json()))> records;
  records.reserve(rows.size());
  for (const Row& row : rows) {
    // Decoding and conversion errors are caught per row, so one bad row does not empty the whole
    // list.
    try {
      records.push_back(convert(decode_profile_data(row.data)));
    } catch (const std::exception& e) {
      log_error(true, " **** camera::ProfileStorage Error: row %s: %s %s:%i", row.id.c_str(), e.what(), __FILE__,
                __LINE__);
    }
  }
  return records;
}

}  // namespace

storage::SchemaSpec ProfileStorage::schema() {
  // Computed once, so all four tables share the same "updated_at" default.
  const std::string now = now_sql();
  storage::SchemaSpec s;
  s.tables = {profiles_table(now).spec(), vendors_table(now).spec(), models_table("models", now).spec(),
              models_table("formats", now).spec()};
  s.indexes = {{"idx_profiles_table_hash", "profiles", {"hash"}},
               {"idx_profile_caption", "profiles", {"caption"}},
               {"idx_profile_id", "profiles", {"vendor_id", "model_id", "format_id"}, true},
               {"idx_format_vendor_id", "formats", {"vendor_id"}},
               {"idx_format_name", "formats", {"name"}},
               {"idx_model_vendor_id", "models", {"vendor_id"}},
               {"idx_model_name", "models", {"name"}},
               {"idx_vendor_name", "vendors", {"name"}}};
  return s;
}

// An empty root path leaves db_path_ empty, and every operation then sees no database. Test mode
// depends only on whether the variable is set, not on its value.
ProfileStorage::ProfileStorage(const std::string& root_path, bool read_only)
    : read_only_(read_only),
      root_path_(root_path),
      db_path_(root_path.empty() ? std::string() : root_path + "/camera_profile_1_4.db"),
      test_mode_(std::getenv("TESSARAN_TEST_MODE_PROFILES") != nullptr) {
  // A missing or inaccessible folder is only logged; construction goes on, and later opens may
  // fail and be reported by each operation.
  if (root_path_.empty() || check_file_access(root_path_, 4)) {
    log_error(true, " **** camera::ProfileStorage Error: %s %s %s:%i", "storage container dir is not created",
              root_path_.c_str(), __FILE__, __LINE__);
  }
  // Hash filling runs only for writable stores with a path, under mutex_ like every other
  // connection.
  if (!read_only_ && !db_path_.empty()) {
    std::lock_guard lock(mutex_);
    fill_hashes();
  }
}

std::unique_ptr<storage::Database> ProfileStorage::make_storage(int busy_timeout_ms) {
  // No path means no connection; callers treat null as an empty result or not found.
  if (db_path_.empty()) return nullptr;
  // Read-only stores never create the file and skip the schema sync.
  if (read_only_) return storage::Database::open(db_path_, storage::Database::Mode::read_only, busy_timeout_ms);
  auto db = storage::Database::open(db_path_, storage::Database::Mode::read_write_create, busy_timeout_ms);
  // run_once is given the database path, so the sync runs for the first writable connection to
  // that file only. A sync failure is logged, and the connection is still returned.
  schema_sync_registry().run_once(db_path_, [&] {
    try {
      storage::sync_schema(*db, schema(), [&](const std::string& note) {
        log_error(true, " **** camera::ProfileStorage sync schema: %s: %s", db_path_.c_str(), note.c_str());
      });
    } catch (const std::exception& e) {
      log_error(true, " **** camera::ProfileStorage sync schema error: %s", e.what());
    }
  });
  return db;
}

// Writes the id-derived hash into every row still at hash 0 with db_version at most
// kProfileDbVersion, inside one transaction. Any failure is logged and not thrown.
void ProfileStorage::fill_hashes() {
  try {
    std::unique_ptr<storage::Database> db = make_storage();
    const auto rows = profiles().select(*db, "hash = 0 AND db_version <= ?", {std::int64_t{kProfileDbVersion}},
                                        "caption ASC");
    storage::Transaction transaction(*db);
    for (const CameraProfileRow& row : rows) {
      // The unsigned hash is stored as int64; a value of 2^63 or more becomes negative here, and
      // find_profile(hash) casts the same way, so lookups still match.
      db->run("UPDATE \"profiles\" SET hash = ? WHERE \"id\" = ?",
              {static_cast<std::int64_t>(profile_hash(row.id)), row.id});
    }
    // Committed only after every update, so the hashes land together.
    transaction.commit();
  } catch (const storage::SqlError& e) {
    log_error(true, " **** camera::ProfileStorage Error: %s %s %s:%i", e.what(), db_path_.c_str(), __FILE__, __LINE__);
  } catch (const std::exception& e) {
    log_error(true, " **** camera::ProfileStorage Error: %s %s %s:%i", db_path_.c_str(), e.what(), __FILE__, __LINE__);
  }
}

std::vector<CameraVendorRecord> ProfileStorage::get_vendors() {
  std::lock_guard lock(mutex_);
  try {
    std::unique_ptr<storage::Database> db = make_storage();
    if (!db) return {};
    // A test_mode_ of 1 makes "(is_published = 1 OR ?)" true for every row; 0 keeps only published
    // ones.
    const auto rows = vendors().select(*db, "(is_published = 1 OR ?)", {std::int64_t{test_mode_}}, "name ASC");
    return decode_rows(rows, camera_vendor_from_json);
  } catch (const std::exception& e) {
    log_error(true, " **** camera::ProfileStorage Error: %s %s:%i", e.what(), __FILE__, __LINE__);
    return {};
  }
}

// Only the "models" table is read; "formats" rows are never listed here.
std::vector<CameraModelRecord> ProfileStorage::get_models(const std::string& vendor_id) {
  std::lock_guard lock(mutex_);
  try {
    std::unique_ptr<storage::Database> db = make_storage();
    if (!db) return {};
    const auto rows = models().select(*db, "(is_published = 1 OR ?) AND vendor_id = ?",
                                      {std::int64_t{test_mode_}, vendor_id}, "name ASC");
    return decode_rows(rows, camera_model_from_json);
  } catch (const std::exception& e) {
    log_error(true, " **** camera::ProfileStorage Error: %s %s:%i", e.what(), __FILE__, __LINE__);
    return {};
  }
}

std::vector<CameraProfileRecord> ProfileStorage::get_profiles(const std::string& vendor_id,
                                                              const std::string& model_id, std::int32_t db_version) {
  std::lock_guard lock(mutex_);
  try {
    std::unique_ptr<storage::Database> db = make_storage();
    if (!db) return {};
    // Rows below the requested db_version are left out: a request for 3 drops a row at 2, while -1
    // keeps every row from version 0 up, including rows that took the default of 0.
    const auto rows = profiles().select(
        *db, "(is_published = 1 OR ?) AND vendor_id = ? AND model_id = ? AND is_video_enabled = 1 AND db_version >= ?",
        {std::int64_t{test_mode_}, vendor_id, model_id, std::int64_t{db_version}}, "caption ASC");
    return decode_rows(rows, camera_profile_item_from_json);
  } catch (const std::exception& e) {
    log_error(true, " **** camera::ProfileStorage Error: %s %s:%i", e.what(), __FILE__, __LINE__);
    return {};
  }
}

// condition must hold exactly one placeholder, bound to key before the publication and version
// values. lock_for_lookup waits for mutex_ up to busy_timeout_ms; if it cannot get the lock, no
// connection is opened.
expected<CameraProfileRecord> ProfileStorage::find_where(const char* condition, const storage::Value& key,
                                                         std::int32_t db_version, int busy_timeout_ms) {
  std::unique_lock lock(mutex_, std::defer_lock);
  if (!storage::lock_for_lookup(lock, busy_timeout_ms))
    return unexpected(Error(storage::kBusyErrorCode, "database is locked by another lookup"));
  try {
    std::unique_ptr<storage::Database> db = make_storage(busy_timeout_ms);
    if (!db) return unexpected(Error(error_code::kNotFound, kNotFound));
    const auto rows = profiles().select(*db, std::string(condition) + " AND (is_published = 1 OR ?) AND db_version >= ?",
                                        {key, std::int64_t{test_mode_}, std::int64_t{db_version}});
    if (rows.empty()) return unexpected(Error(error_code::kNotFound, kNotFound));
    // No order is given, so if several rows match, which one comes first is left to the database.
    return camera_profile_item_from_json(decode_profile_data(rows.front().data));
  } catch (const storage::SqlError& e) {
    // A transient failure counts as busy only for callers with a shorter timeout than the default;
    // at the default kBusyTimeoutMs it becomes kFailed.
    if (e.transient() && busy_timeout_ms < storage::kBusyTimeoutMs) return unexpected(Error(storage::kBusyErrorCode, e.what()));
    return unexpected(Error(error_code::kFailed, e.what()));
  } catch (const std::exception& e) {
    return unexpected(Error(error_code::kFailed, e.what()));
  }
}

expected<CameraProfileRecord> ProfileStorage::find_profile(std::uint64_t hash, std::int32_t db_version) {
  // The same int64 cast as fill_hashes, so wrapped hashes compare equal.
  return find_where("hash = ?", static_cast<std::int64_t>(hash), db_version);
}

expected<CameraProfileRecord> ProfileStorage::find_profile(const std::string& id, std::int32_t db_version) {
  // The id is the primary key, so this finds rows whose hash was never filled, using the default
  // timeout.
  return find_where("\"id\" = ?", id, db_version);
}

expected<CameraProfileRecord> ProfileStorage::find_profile(const std::string& id, std::int32_t db_version,
                                                           int busy_timeout_ms) {
  return find_where("\"id\" = ?", id, db_version, busy_timeout_ms);
}

}  // namespace tessaran::platform::camera
