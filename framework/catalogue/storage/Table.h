#pragma once
// A table description bound to a row record: each column names a member of the record, so the
// same list gives the schema, the column list of every select and the values of every insert
// and update. Conditions and orderings are SQL text of our own with "?" for every value.
#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/catalogue/storage/Database.h"
#include "framework/catalogue/storage/Schema.h"

namespace tessaran::storage {

struct ColumnOptions {
  bool primary_key = false;
  bool unique = false;
  std::optional<std::string> default_sql;
};

template <class Row>
struct Column {
  ColumnSpec spec;
  std::function<Value(const Row&)> get;
  std::function<void(Row&, const Statement&, int)> set;
};

// Integers of every width and bools are INTEGER columns; unsigned 64-bit values are stored as
// their signed bit pattern, since SQLite integers are signed.
template <class Row, class T>
Column<Row> column(std::string name, T Row::*member, ColumnOptions options = {}) {
  Column<Row> c;
  c.spec.name = std::move(name);
  c.spec.primary_key = options.primary_key;
  c.spec.unique = options.unique;
  c.spec.default_sql = std::move(options.default_sql);
  if constexpr (std::is_same_v<T, std::string>) {
    c.spec.type = ColumnType::text;
    c.get = [member](const Row& r) { return Value(r.*member); };
    c.set = [member](Row& r, const Statement& s, int i) { r.*member = s.column_text(i); };
  } else if constexpr (std::is_same_v<T, Blob>) {
    c.spec.type = ColumnType::blob;
    c.get = [member](const Row& r) { return Value(r.*member); };
    c.set = [member](Row& r, const Statement& s, int i) { r.*member = s.column_blob(i); };
  } else if constexpr (std::is_same_v<T, bool>) {
    c.spec.type = ColumnType::integer;
    c.get = [member](const Row& r) { return Value(std::int64_t{r.*member ? 1 : 0}); };
    c.set = [member](Row& r, const Statement& s, int i) { r.*member = s.column_int64(i) != 0; };
  } else {
    static_assert(std::is_integral_v<T>, "column members are integers, bools, text or blobs");
    c.spec.type = ColumnType::integer;
    c.get = [member](const Row& r) { return Value(static_cast<std::int64_t>(r.*member)); };
    c.set = [member](Row& r, const Statement& s, int i) { r.*member = static_cast<T>(s.column_int64(i)); };
  }
  return c;
}

template <class Row>
class Table {
 public:
  Table(std::string name, std::vector<Column<Row>> columns) : name_(std::move(name)), columns_(std::move(columns)) {}

  const std::string& name() const { return name_; }

  TableSpec spec() const {
    TableSpec t{name_, {}};
    for (const auto& c : columns_) t.columns.push_back(c.spec);
    return t;
  }

  // Rows matching `where` (empty: all), in `order_by` order (empty: none). Every value of the
  // condition is a "?" in `where`, bound from `params` in order.
  std::vector<Row> select(Database& db, std::string_view where = {}, const std::vector<Value>& params = {},
                          std::string_view order_by = {}) const {
    std::string sql = "SELECT " + column_list(false) + " FROM " + quote_identifier(name_);
    if (!where.empty()) sql += " WHERE " + std::string(where);
    if (!order_by.empty()) sql += " ORDER BY " + std::string(order_by);
    Statement statement = db.prepare(sql);
    statement.bind_all(params);
    std::vector<Row> rows;
    while (statement.step()) {
      Row row{};
      for (std::size_t i = 0; i < columns_.size(); ++i) columns_[i].set(row, statement, static_cast<int>(i));
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Inserts every column but an integer primary key, which SQLite assigns; returns that key.
  std::int64_t insert(Database& db, const Row& row) const {
    std::string sql = "INSERT INTO " + quote_identifier(name_) + " (" + column_list(true) + ") VALUES (";
    std::vector<Value> values;
    for (const auto& c : columns_) {
      if (auto_key(c)) continue;
      sql += values.empty() ? "?" : ", ?";
      values.push_back(c.get(row));
    }
    db.run(sql + ")", values);
    return db.last_insert_rowid();
  }

  // Writes every other column of the row whose primary key equals the row's.
  void update(Database& db, const Row& row) const {
    std::string sql = "UPDATE " + quote_identifier(name_) + " SET ";
    std::vector<Value> values;
    const Column<Row>* key = nullptr;
    for (const auto& c : columns_) {
      if (c.spec.primary_key) {
        key = &c;
        continue;
      }
      sql += (values.empty() ? "" : ", ") + quote_identifier(c.spec.name) + " = ?";
      values.push_back(c.get(row));
    }
    if (!key) throw SqlError(SQLITE_MISUSE, "table " + name_ + " has no primary key");
    sql += " WHERE " + quote_identifier(key->spec.name) + " = ?";
    values.push_back(key->get(row));
    db.run(sql, values);
  }

 private:
  static bool auto_key(const Column<Row>& c) { return c.spec.primary_key && c.spec.type == ColumnType::integer; }

  std::string column_list(bool skip_auto_key) const {
    std::string list;
    for (const auto& c : columns_) {
      if (skip_auto_key && auto_key(c)) continue;
      if (!list.empty()) list += ", ";
      list += quote_identifier(c.spec.name);
    }
    return list;
  }

  std::string name_;
  std::vector<Column<Row>> columns_;
};

}  // namespace tessaran::storage
