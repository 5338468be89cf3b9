#pragma once
// A thin layer over SQLite for the profile stores: connections opened per operation, statements
// whose values are always bound parameters, and transaction guards. Failures are thrown as
// SqlError inside the layer; the stores turn them into Error values at their border.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "common/BoundedLock.h"

namespace tessaran::storage {

using Blob = std::vector<std::uint8_t>;
// What a statement binds. Integers of every width travel as 64-bit signed values (unsigned
// 64-bit hashes as their bit pattern).
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // SQLite's primary result code.
  int code() const noexcept { return code_ & 0xff; }
  // The database stayed locked by another connection for the whole busy timeout.
  bool transient() const noexcept { return code() == SQLITE_BUSY || code() == SQLITE_LOCKED; }

 private:
  int code_;
};

// A profile fetcher writing the database holds its lock for a moment; readers wait this long
// before they give up, so a refresh of the catalogue does not empty the lists.
inline constexpr int kBusyTimeoutMs = 5000;
// The code of an Error for a lookup that gave up waiting on another program's lock.
inline constexpr int kBusyErrorCode = 606;

// A frame never waits that long: at most this, after which the caller keeps what it found
// before and asks again at the next frame.
inline constexpr int kFrameBusyTimeoutMs = 5;

// Takes a store's own mutex (held with std::defer_lock) for a lookup that waits busy_timeout_ms
// on the database: as long as it takes for the full timeout, at most that long otherwise, since
// another caller may be waiting out the database's lock while holding the store's. False when it
// stayed taken.
inline bool lock_for_lookup(std::unique_lock<std::mutex>& lock, int busy_timeout_ms) {
  if (busy_timeout_ms < kBusyTimeoutMs) return lock_within(lock, std::chrono::milliseconds(busy_timeout_ms));
  lock.lock();
  return true;
}

// What tells that another connection changed a database: the file's identity, size and time,
// the change counter SQLite keeps in its header, and the same of its write-ahead log. Read
// from the file system without any lock, so it never waits on a writer.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint32_t change_counter = 0;
  std::int64_t wal_size = -1;
  std::int64_t wal_modified_ns = 0;

  bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::string& path);

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  // Parameters are numbered from 1, as in SQLite.
  Statement& bind(int index, const Value& value);
  Statement& bind_all(const std::vector<Value>& values);

  // True while a row is available; false when the statement is done.
  bool step();
  // Steps until done, for statements that return no rows.
  void run();

  std::int64_t column_int64(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;
  Blob column_blob(int column) const;
  bool column_is_null(int column) const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  enum class Mode { read_only, read_write_create };

  // Opens the file with the busy timeout set. A read-only open of a missing file returns null and
  // creates nothing; other failures throw SqlError.
  static std::unique_ptr<Database> open(const std::string& path, Mode mode, int busy_timeout_ms = kBusyTimeoutMs);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs SQL text that carries no values (DDL, transaction control).
  void exec(const std::string& sql);
  Statement prepare(const std::string& sql);
  // A statement with its parameters bound, run to completion; returns the rows changed.
  int run(const std::string& sql, const std::vector<Value>& params = {});

  std::int64_t last_insert_rowid() const;
  const std::string& path() const { return path_; }
  sqlite3* handle() const { return db_; }

 private:
  Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  sqlite3* db_;
  std::string path_;
};

// Begins a transaction; commits on commit(), rolls back when destroyed without it.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

// SQL identifiers in double quotes, so column names such as "index" are never keywords.
std::string quote_identifier(const std::string& name);

}  // namespace tessaran::storage
