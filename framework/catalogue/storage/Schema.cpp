#include "framework/catalogue/storage/Schema.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace tessaran::storage {

namespace {

std::string upper(std::string text) {
  // The unsigned char cast keeps toupper defined for bytes above 127; uppercasing lets a declared
  // "integer" match sql_type's "INTEGER".
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string column_sql(const ColumnSpec& column) {
  // A primary integer column "id" gives "id" INTEGER PRIMARY KEY NOT NULL, with the name in double
  // quotes.
  std::string sql = quote_identifier(column.name) + " " + sql_type(column.type);
  if (column.unique) sql += " UNIQUE";
  if (column.primary_key) sql += " PRIMARY KEY";
  sql += " NOT NULL";
  if (column.default_sql) sql += " DEFAULT " + *column.default_sql;
  return sql;
}

// The default a column gets when it is added to a table that already holds rows: NOT NULL
// needs one, and rows written before the column existed read as the type's zero.
std::string added_default(const ColumnSpec& column) {
  if (column.default_sql) return *column.default_sql;
  switch (column.type) {
    case ColumnType::integer: return "0";
    case ColumnType::text: return "''";
    // X'' is the empty blob literal, used for blob columns.
    default: return "X''";
  }
}

struct ExistingColumn {
  std::string type;
};

std::map<std::string, ExistingColumn> table_columns(Database& db, const std::string& table) {
  std::map<std::string, ExistingColumn> columns;
  // table_info takes its argument as an identifier, which cannot be a bound parameter; the
  // table names come from our own descriptions only.
  Statement info = db.prepare("PRAGMA table_info(" + quote_identifier(table) + ")");
  while (info.step()) columns[info.column_text(1)] = ExistingColumn{upper(info.column_text(2))};
  return columns;
}

bool index_exists(Database& db, const std::string& name) {
  Statement query = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
  query.bind(1, name);
  return query.step();
}

void attempt(const std::function<void(const std::string&)>& note, const std::string& what,
             const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    // Only std::exception is caught; the note reads, for example, "adding column t.c failed: "
    // followed by the message.
    note(what + " failed: " + e.what());
  }
}

}  // namespace

const char* sql_type(ColumnType type) {
  switch (type) {
    case ColumnType::integer: return "INTEGER";
    case ColumnType::text: return "TEXT";
    default: return "BLOB";
  }
}

std::string create_table_sql(const TableSpec& table) {
  std::string sql = "CREATE TABLE " + quote_identifier(table.name) + " (";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i) sql += ", ";
    sql += column_sql(table.columns[i]);
  }
  return sql + ")";
}

std::string create_index_sql(const IndexSpec& index) {
  std::string sql = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                    quote_identifier(index.name) + " ON " + quote_identifier(index.table) + " (";
  for (std::size_t i = 0; i < index.columns.size(); ++i) {
    if (i) sql += ", ";
    sql += quote_identifier(index.columns[i]);
  }
  return sql + ")";
}

void sync_schema(Database& db, const SchemaSpec& schema, const std::function<void(const std::string&)>& note) {
  for (const TableSpec& table : schema.tables) {
    std::map<std::string, ExistingColumn> existing;
    attempt(note, "reading table " + table.name, [&] { existing = table_columns(db, table.name); });
    // An empty map means either no table or a failed read; CREATE TABLE is tried either way, and
    // if the table does exist, that failure is noted.
    if (existing.empty()) {
      attempt(note, "creating table " + table.name, [&] { db.exec(create_table_sql(table)); });
      continue;
    }
    std::set<std::string> described;
    for (const ColumnSpec& column : table.columns) {
      described.insert(column.name);
      const auto found = existing.find(column.name);
      if (found == existing.end()) {
        if (column.primary_key || column.unique) {
          note("table " + table.name + " has no key column " + column.name + "; left alone");
          continue;
        }
        ColumnSpec added = column;
        // A default is required because NOT NULL would reject the rows already in the table.
        added.default_sql = added_default(column);
        attempt(note, "adding column " + table.name + "." + column.name, [&] {
          db.exec("ALTER TABLE " + quote_identifier(table.name) + " ADD COLUMN " + column_sql(added));
        });
      } else if (found->second.type != sql_type(column.type)) {
        note("column " + table.name + "." + column.name + " has type " + found->second.type + " instead of " +
             sql_type(column.type) + "; left alone");
      }
    }
    for (const auto& [name, column] : existing) {
      if (!described.count(name)) note("table " + table.name + " has an undescribed column " + name + "; left alone");
    }
  }
  // Indexes come after every table, so the tables they name have already been created where
  // possible.
  for (const IndexSpec& index : schema.indexes) {
    attempt(note, "creating index " + index.name, [&] {
      if (!index_exists(db, index.name)) db.exec(create_index_sql(index));
    });
  }
}

void SchemaSyncRegistry::run_once(const std::string& path, const std::function<void()>& sync) {
  std::once_flag* flag = nullptr;
  {
    std::lock_guard lock(mutex_);
    // Map nodes never move and entries are never erased, so the flag pointer stays valid after the
    // lock is released.
    auto& entry = flags_[path];
    if (!entry) entry = std::make_unique<std::once_flag>();
    flag = entry.get();
  }
  // The sync runs outside mutex_, so a slow path does not hold up others; if sync throws,
  // std::call_once leaves the flag unset and a later call tries again.
  std::call_once(*flag, sync);
}

}  // namespace tessaran::storage
