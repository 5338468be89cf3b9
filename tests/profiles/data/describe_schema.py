#!/usr/bin/python3
"""Prints a catalogue's schema as JSON: every table's columns (name, type, NOT NULL, default,
primary key) and every index (table, unique, columns), as SQLite itself reports them.

Usage: describe_schema.py DATABASE
"""
import json
import sqlite3
import sys

db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
tables = {}
indexes = {}
for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"):
    tables[name] = [
        {"name": c[1], "type": c[2], "notnull": c[3], "default": c[4], "pk": c[5]}
        for c in db.execute('PRAGMA table_info("%s")' % name)
    ]
    for index in db.execute('PRAGMA index_list("%s")' % name):
        columns = [c[2] for c in db.execute('PRAGMA index_info("%s")' % index[1])]
        key = index[1] if not index[1].startswith("sqlite_autoindex") else "autoindex:%s:%s" % (name, ",".join(columns))
        indexes[key] = {"table": name, "unique": index[2], "columns": columns}
print(json.dumps({"tables": tables, "indexes": indexes}, sort_keys=True))
