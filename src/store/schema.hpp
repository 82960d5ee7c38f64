#pragma once

#include <string_view>

namespace quorvel::store {

// The texts below are part of the file format: SQLite keeps the text of every CREATE
// statement in the database, where other tools read it back, so indentation and line
// breaks must stay byte for byte as they are.

// Run one statement at a time; every CREATE leaves an existing object as it is.
inline constexpr std::string_view SCHEMA_SQL =
    "\n"
    "        PRAGMA foreign_keys = ON;\n"
    "\n"
    "        CREATE TABLE IF NOT EXISTS runs (\n"
    "            id INTEGER PRIMARY KEY,\n"
    "            created_utc TEXT NOT NULL,\n"
    "            root_path TEXT NOT NULL,\n"
    "            include_hidden INTEGER NOT NULL,\n"
    "            depth INTEGER\n"
    "        );\n"
    "\n"
    "        CREATE TABLE IF NOT EXISTS entries (\n"
    "            id INTEGER PRIMARY KEY,\n"
    "            run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,\n"
    "            rel_path TEXT NOT NULL,\n"
    "            abs_path TEXT NOT NULL,\n"
    "            kind TEXT NOT NULL,\n"
    "            size_bytes INTEGER NOT NULL,\n"
    "            line_count INTEGER NOT NULL,\n"
    "            max_line_len INTEGER NOT NULL,\n"
    "            total_chars INTEGER NOT NULL,\n"
    "            is_binary INTEGER NOT NULL,\n"
    "            truncated INTEGER NOT NULL,\n"
    "            error TEXT,\n"
    "            content TEXT,\n"
    "            UNIQUE(run_id, rel_path)\n"
    "        );\n"
    "\n"
    "        CREATE INDEX IF NOT EXISTS idx_entries_run ON entries(run_id);\n"
    "        CREATE INDEX IF NOT EXISTS idx_entries_path ON entries(run_id, rel_path);\n"
    "        ";

inline constexpr std::string_view INSERT_RUN_SQL =
    "INSERT INTO runs(created_utc, root_path, include_hidden, depth) VALUES (?, ?, ?, ?)";

// A clash on (run_id, rel_path) replaces the row: within one run the later entry wins.
inline constexpr std::string_view INSERT_ENTRY_SQL =
    "\n"
    "        INSERT OR REPLACE INTO entries(\n"
    "            run_id, rel_path, abs_path, kind,\n"
    "            size_bytes, line_count, max_line_len, total_chars,\n"
    "            is_binary, truncated, error, content\n"
    "        )\n"
    "        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "        ";

}  // namespace quorvel::store
