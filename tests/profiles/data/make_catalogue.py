#!/usr/bin/python3
"""Writes a profile catalogue the way the profile fetcher does, with Python's sqlite3 and msgpack.

Usage: make_catalogue.py SPEC.json

SPEC: {"db": path, "kind": "film" | "camera", "schema": true (create the tables, default),
       "profiles": [row...], "vendors": [row...], "models": [row...]}
A row gives its columns; "record" (a JSON object) becomes the MessagePack "data" column, or
"data_hex" gives the raw bytes. A film row without "hash" gets the FNV-1a hash of its id; a
camera row without "hash" gets the same unless "hash" is given (0 leaves it unfilled).
"""
import json
import sqlite3
import sys

import msgpack

FILM_SCHEMA = """
CREATE TABLE "instance" ("index" INTEGER UNIQUE PRIMARY KEY NOT NULL, "instance_id" INTEGER NOT NULL,
  "updated_at" INTEGER NOT NULL, "hash" INTEGER NOT NULL);
CREATE TABLE "time_keys" ("index" INTEGER UNIQUE PRIMARY KEY NOT NULL, "instance_id" INTEGER NOT NULL,
  "updated_at" INTEGER NOT NULL, "hash" INTEGER NOT NULL, "time" INTEGER NOT NULL);
CREATE TABLE "profiles" ("index" INTEGER UNIQUE PRIMARY KEY NOT NULL, "ordered_index" INTEGER NOT NULL,
  "updated_at" INTEGER NOT NULL, "id" TEXT NOT NULL, "caption" TEXT NOT NULL, "hash" INTEGER NOT NULL,
  "revision" INTEGER NOT NULL, "is_actual" INTEGER NOT NULL DEFAULT 1, "data" BLOB NOT NULL,
  "db_version" INTEGER NOT NULL DEFAULT 0, "is_published" INTEGER NOT NULL DEFAULT 0,
  "is_video_enabled" INTEGER NOT NULL DEFAULT 1, "is_photo_enabled" INTEGER NOT NULL DEFAULT 1,
  "color_type" INTEGER NOT NULL DEFAULT 0, "film_type" INTEGER NOT NULL DEFAULT 0);
CREATE INDEX "idx_instance_hash" ON "instance" ("hash");
CREATE INDEX "idx_instance" ON "instance" ("index");
CREATE INDEX "idx_time_keys_time" ON "time_keys" ("instance_id", "time");
CREATE INDEX "idx_profiles_actual" ON "profiles" ("hash", "is_actual", "db_version");
CREATE INDEX "idx_profiles_table_db_version" ON "profiles" ("db_version");
CREATE INDEX "idx_profiles_table_hash" ON "profiles" ("hash");
CREATE INDEX "idx_profiles_table_ordered_index" ON "profiles" ("ordered_index");
CREATE UNIQUE INDEX "idx_profiles_table_id" ON "profiles" ("id", "revision");
"""

CAMERA_SCHEMA = """
CREATE TABLE "profiles" ("id" TEXT PRIMARY KEY NOT NULL, "hash" INTEGER NOT NULL DEFAULT 0,
  "caption" TEXT NOT NULL, "is_published" INTEGER NOT NULL DEFAULT 0,
  "is_video_enabled" INTEGER NOT NULL DEFAULT 0, "is_photo_enabled" INTEGER NOT NULL DEFAULT 0,
  "db_version" INTEGER NOT NULL DEFAULT 0, "updated_at" INTEGER NOT NULL DEFAULT 0,
  "vendor_id" TEXT NOT NULL, "model_id" TEXT NOT NULL, "format_id" TEXT NOT NULL,
  "revision" INTEGER NOT NULL, "data" BLOB NOT NULL);
CREATE TABLE "vendors" ("id" TEXT PRIMARY KEY NOT NULL, "name" TEXT NOT NULL,
  "is_published" INTEGER NOT NULL DEFAULT 0, "updated_at" INTEGER NOT NULL DEFAULT 0, "data" BLOB NOT NULL);
CREATE TABLE "models" ("id" TEXT PRIMARY KEY NOT NULL, "name" TEXT NOT NULL, "vendor_id" TEXT NOT NULL,
  "is_published" INTEGER NOT NULL DEFAULT 0, "updated_at" INTEGER NOT NULL DEFAULT 0, "data" BLOB NOT NULL);
CREATE TABLE "formats" ("id" TEXT PRIMARY KEY NOT NULL, "name" TEXT NOT NULL, "vendor_id" TEXT NOT NULL,
  "is_published" INTEGER NOT NULL DEFAULT 0, "updated_at" INTEGER NOT NULL DEFAULT 0, "data" BLOB NOT NULL);
CREATE INDEX "idx_profiles_table_hash" ON "profiles" ("hash");
CREATE INDEX "idx_profile_caption" ON "profiles" ("caption");
CREATE UNIQUE INDEX "idx_profile_id" ON "profiles" ("vendor_id", "model_id", "format_id");
CREATE INDEX "idx_format_vendor_id" ON "formats" ("vendor_id");
CREATE INDEX "idx_format_name" ON "formats" ("name");
CREATE INDEX "idx_model_vendor_id" ON "models" ("vendor_id");
CREATE INDEX "idx_model_name" ON "models" ("name");
CREATE INDEX "idx_vendor_name" ON "vendors" ("name");
"""


def fnv1a_signed(text):
    """64-bit FNV-1a of the UTF-8 bytes, as the signed bit pattern SQLite stores."""
    h = 0xcbf29ce484222325
    for b in text.encode("utf-8"):
        h ^= b
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h - (1 << 64) if h >= (1 << 63) else h


def data_of(row):
    record = row.pop("record", None)
    if "data_hex" in row:
        return bytes.fromhex(row.pop("data_hex"))
    return msgpack.packb(record, use_bin_type=True)


def insert(db, table, row):
    columns = list(row.keys())
    sql = 'INSERT INTO "%s" (%s) VALUES (%s)' % (
        table, ", ".join('"%s"' % c for c in columns), ", ".join("?" for _ in columns))
    db.execute(sql, [row[c] for c in columns])


def main():
    spec = json.load(open(sys.argv[1]))
    db = sqlite3.connect(spec["db"])
    if spec.get("schema", True):
        db.executescript(FILM_SCHEMA if spec["kind"] == "film" else CAMERA_SCHEMA)
    for row in spec.get("profiles", []):
        row = dict(row)
        row["data"] = data_of(row)
        if "hash" not in row:
            row["hash"] = fnv1a_signed(row["id"])
        if spec["kind"] == "film":
            row.setdefault("ordered_index", 0)
            row.setdefault("updated_at", 1700000000)
        insert(db, "profiles", row)
    for table in ("vendors", "models"):
        for row in spec.get(table, []):
            row = dict(row)
            row["data"] = data_of(row)
            insert(db, table, row)
    db.commit()
    db.close()


if __name__ == "__main__":
    main()
