.timeout 5000
-- Loads the table of "quorvel --format csv", read from standard input, into the runs and
-- entries tables as one new run, in one transaction: a second instead of the minutes an
-- export of a very large tree takes row by row, with the same rows, so the whole query
-- pack works on it. Integers are stored as integers, "true"/"false" as 1/0, an empty
-- error as NULL. CSV carries no file content, so "content" stays NULL (the comparisons
-- then see only sizes, counts and flags); created_utc is the time of the import.
--
-- Parameters, as given to quorvel for the table:
--   :root      the root path as typed (required: without it nothing is stored, and the
--              shell stops with an error that says so)
--   :abs_root  the root's canonical directory (what realpath prints for it); without it
--              the run's absolute paths are built from :root, so the import counts as
--              another root than the exports of that directory, and the comparisons
--              (changes_last_two.sql, changes_between.sql, growth.sql) do not pair it
--              with them
--   :hidden    1 when the table was made with --all (default 0)
--   :depth     the --depth value (default: none)
-- The tables are created when the file has none yet, exactly as quorvel creates them.
-- On any error nothing is stored, and the shell exits with a status other than 0. The
-- shell waits up to five seconds for an export that holds the database locked. Reading
-- standard input as /dev/stdin needs a system that has it (Linux, the BSDs, macOS).
--
-- Run it with (from the top of the repository):
--   quorvel proj --format csv | sqlite3 -cmd '.parameter set :root proj' \
--       -cmd ".parameter set :abs_root '$(realpath proj)'" \
--       runs.db '.read share/queries/import_csv.sql'
.bail on
PRAGMA foreign_keys = ON;

BEGIN IMMEDIATE;

        CREATE TABLE IF NOT EXISTS runs (
            id INTEGER PRIMARY KEY,
            created_utc TEXT NOT NULL,
            root_path TEXT NOT NULL,
            include_hidden INTEGER NOT NULL,
            depth INTEGER
        );

        CREATE TABLE IF NOT EXISTS entries (
            id INTEGER PRIMARY KEY,
            run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
            rel_path TEXT NOT NULL,
            abs_path TEXT NOT NULL,
            kind TEXT NOT NULL,
            size_bytes INTEGER NOT NULL,
            line_count INTEGER NOT NULL,
            max_line_len INTEGER NOT NULL,
            total_chars INTEGER NOT NULL,
            is_binary INTEGER NOT NULL,
            truncated INTEGER NOT NULL,
            error TEXT,
            content TEXT,
            UNIQUE(run_id, rel_path)
        );

        CREATE INDEX IF NOT EXISTS idx_entries_run ON entries(run_id);
        CREATE INDEX IF NOT EXISTS idx_entries_path ON entries(run_id, rel_path);

.import --csv --schema temp /dev/stdin quorvel_csv

-- A missing :root is an error before any row is written, so that the shell stops here,
-- rolling back what the transaction made, and exits with a status other than 0. The
-- table is read first, so that the program writing it is not cut off mid-way.
CREATE TEMP TABLE quorvel_refusal(refusal TEXT);
CREATE TEMP TRIGGER quorvel_refuse BEFORE INSERT ON quorvel_refusal
BEGIN
  SELECT RAISE(ABORT, ':root is not set: set it to the root path as it was typed for quorvel, as in -cmd ".parameter set :root proj"');
END;
INSERT INTO quorvel_refusal SELECT 'root' WHERE :root IS NULL;

-- The timestamp as quorvel writes it: milliseconds here, and no fraction when it is zero.
INSERT INTO runs(created_utc, root_path, include_hidden, depth)
VALUES (replace(strftime('%Y-%m-%dT%H:%M:%f+00:00', 'now'), '.000+', '+'),
        :root, coalesce(:hidden, 0), :depth);

-- In the order an export writes them: the table's order, which is the entries' sorted order.
INSERT INTO entries(run_id, rel_path, abs_path, kind, size_bytes, line_count, max_line_len,
                    total_chars, is_binary, truncated, error, content)
SELECT (SELECT max(id) FROM runs),
       c.rel_path,
       CASE WHEN c.rel_path = '.' THEN coalesce(:abs_root, :root)
            ELSE coalesce(:abs_root, :root) || '/' || c.rel_path END,
       c.kind,
       CAST(c.size_bytes AS INTEGER),
       CAST(c.line_count AS INTEGER),
       CAST(c.max_line_len AS INTEGER),
       CAST(c.total_chars AS INTEGER),
       CASE c.is_binary WHEN 'true' THEN 1 ELSE 0 END,
       CASE c.truncated WHEN 'true' THEN 1 ELSE 0 END,
       nullif(c.error, ''),
       NULL
FROM temp.quorvel_csv AS c
ORDER BY c.rowid;

COMMIT;
DROP TABLE temp.quorvel_csv;

.headers on
.mode column --wrap 0
SELECT r.id AS imported_run,
       r.root_path,
       (SELECT count(*) FROM entries AS e WHERE e.run_id = r.id) AS entries
FROM runs AS r
WHERE r.id = (SELECT max(id) FROM runs);
