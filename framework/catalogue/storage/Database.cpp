/*
 * Wraps a SQLite connection with its prepared statements and transactions, and throws every
 * failing SQLite call as an SqlError. Database::open makes the connection, and prepare and run
 * build Statements on its handle. Those Statements bind Values to 1-based parameters, step through
 * rows and read columns until they are finalized. Transaction brackets work on one Database with
 * BEGIN IMMEDIATE, then COMMIT or ROLLBACK through exec. file_stamp reads a database file's
 * identity, times and header change counter, and its -wal file's size and time, straight from the
 * file system.
 */
#include "framework/catalogue/storage/Database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tessaran::storage {

namespace {

// Prefers the connection's latest error message; with no connection, only the code's generic text
// is available. Being noreturn lets step end without a return after it.
[[noreturn]] void fail(sqlite3* db, int code, const std::string& what) {
  std::string text = what;
  if (db) {
    text += ": ";
    text += sqlite3_errmsg(db);
  } else {
    text += ": ";
    text += sqlite3_errstr(code);
  }
  throw SqlError(code, text);
}

}  // namespace

// ---- statement ------------------------------------------------------------------------------

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  // The explicit byte length spares SQLite a scan for the terminator; only the first statement in
  // sql is prepared.
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    fail(db, rc, "prepare");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The source gives up its statement, so only one destructor finalizes it, and finalizing the null
// left behind does nothing; prepare relies on this to return a Statement by value.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::bind(int index, const Value& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<std::nullptr_t>(value)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&value)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the Value may be destroyed before the
    // statement runs.
    rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    const Blob& b = std::get<Blob>(value);
    // An empty vector has no data pointer; SQLite takes a zero-length blob for it.
    rc = b.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                   : sqlite3_bind_blob64(stmt_, index, b.data(), b.size(), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}

Statement& Statement::bind_all(const std::vector<Value>& values) {
  // Values go to parameters 1..n in order: {id, name} binds ?1 and ?2.
  for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i) + 1, values[i]);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other result, such as SQLITE_BUSY once the busy timeout has run out, or a constraint
  // failure, throws.
  fail(db_, rc, "step");
}

void Statement::run() {
  while (step()) {
  }
}

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::column_text(int column) const {
  // The text is fetched before its byte count, so the count is that of the UTF-8 form just
  // returned; a NULL column gives a null pointer and reads as an empty string.
  const auto* text = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)) : std::string();
}

Blob Statement::column_blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  return data ? Blob(data, data + size) : Blob();
}

bool Statement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// ---- database -------------------------------------------------------------------------------

std::unique_ptr<Database> Database::open(const std::string& path, Mode mode, int busy_timeout_ms) {
  // NOMUTEX: the connection does no locking of its own, so two threads must not use it at once.
  int flags = SQLITE_OPEN_NOMUTEX;
  if (mode == Mode::read_only) {
    std::error_code ec;
    // Checked before SQLite sees the path, so a missing file gives null instead of an open error.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can allocate a handle even when the open fails; its message is read before the handle
    // is closed, and closing null does nothing.
    const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw SqlError(rc, "open " + path + ": " + text);
  }
  sqlite3_busy_timeout(db, busy_timeout_ms);
  // The SqlError keeps extended codes, and SqlError::code masks them back to the primary code.
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Database>(new Database(db, path));
}

Database::~Database() { sqlite3_close_v2(db_); }

void Database::exec(const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // SQLite allocates the message; it is copied into a string before sqlite3_free, which also
    // accepts null.
    const std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    throw SqlError(rc, text);
  }
}

Statement Database::prepare(const std::string& sql) { return Statement(db_, sql); }

int Database::run(const std::string& sql, const std::vector<Value>& params) {
  Statement statement(db_, sql);
  statement.bind_all(params);
  statement.run();
  return sqlite3_changes(db_);
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// ---- change stamp ---------------------------------------------------------------------------

namespace {

std::int64_t modified_ns(const struct stat& st) {
  // Seconds and nanoseconds become one count: tv_sec 2 with tv_nsec 5 gives 2000000005.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

FileStamp file_stamp(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  // O_NOFOLLOW makes a symbolic link fail the open, which leaves exists false; fstat and pread
  // then share one descriptor, so both see the same file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return stamp;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.modified_ns = modified_ns(st);
    // Bytes 24..27 of the header: SQLite counts every committed change there (rollback journal),
    // also one made within the file system's time resolution.
    unsigned char counter[4] = {};
    // A file shorter than 28 bytes, such as one just created, leaves the counter at 0.
    if (::pread(fd, counter, sizeof counter, 24) == static_cast<ssize_t>(sizeof counter)) {
      // Big-endian: the bytes 00 00 01 02 give 258.
      stamp.change_counter = (std::uint32_t{counter[0]} << 24) | (std::uint32_t{counter[1]} << 16) |
                             (std::uint32_t{counter[2]} << 8) | std::uint32_t{counter[3]};
    }
  }
  ::close(fd);
  struct stat wal {};
  // A missing log keeps wal_size at -1, so a log that appears with size 0 still changes the stamp.
  if (::stat((path + "-wal").c_str(), &wal) == 0) {
    stamp.wal_size = static_cast<std::int64_t>(wal.st_size);
    stamp.wal_modified_ns = modified_ns(wal);
  }
  return stamp;
}

// ---- transaction ----------------------------------------------------------------------------

// IMMEDIATE takes the write lock at once (waiting through the busy timeout), so a transaction
// never fails half-way on a lock upgrade that another writer holds.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (done_) return;
  try {
    db_.exec("ROLLBACK");
  } catch (...) {
    // Nothing to roll back when the failure already ended the transaction.
  }
}

// done_ is set only after COMMIT succeeds; when COMMIT throws, the destructor still tries a
// ROLLBACK.
void Transaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

std::string quote_identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    // An embedded quote is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace tessaran::storage
