#pragma once
// Storage descriptions (tables, columns with their constraints and defaults, indexes) and the
// schema synchronisation that brings a database file up to a description without losing rows.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/catalogue/storage/Database.h"

namespace tessaran::storage {

enum class ColumnType { integer, text, blob };

// Every column is NOT NULL. `default_sql` is an SQL literal written by our own code (a number
// or a quoted constant), never a value that came from outside.
struct ColumnSpec {
  std::string name;
  ColumnType type = ColumnType::integer;
  bool primary_key = false;
  bool unique = false;
  std::optional<std::string> default_sql;
};

struct TableSpec {
  std::string name;
  std::vector<ColumnSpec> columns;
};

struct IndexSpec {
  std::string name;
  std::string table;
  std::vector<std::string> columns;
  bool unique = false;
};

struct SchemaSpec {
  std::vector<TableSpec> tables;
  std::vector<IndexSpec> indexes;
};

const char* sql_type(ColumnType type);
std::string create_table_sql(const TableSpec& table);
std::string create_index_sql(const IndexSpec& index);

// Brings the database up to the description, keeping every row:
// - a missing table is created, a missing index created;
// - a missing column is added with its default (the type's zero when it has none), unless it
//   is a key column, which SQLite cannot add;
// - anything else that differs (a column's type, a column the description does not know, a
//   key column missing, an index that cannot be built over the rows) is reported through `note`
//   and left alone. No table is ever dropped or rebuilt.
// Statements that fail are reported and the synchronisation goes on with the next one.
void sync_schema(Database& db, const SchemaSpec& schema, const std::function<void(const std::string&)>& note);

// Runs a synchronisation once per database path and process. The map is looked up under its
// mutex; the synchronisation itself runs outside it, under the path's own run-once flag.
class SchemaSyncRegistry {
 public:
  void run_once(const std::string& path, const std::function<void()>& sync);

 private:
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<std::once_flag>> flags_;
};

}  // namespace tessaran::storage
