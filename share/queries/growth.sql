.timeout 5000
-- How one root grew from run to run: for every run of the root, oldest first, its regular
-- files, their lines and bytes, and the change in lines and bytes since the run before
-- (empty for the first run).
--
-- The root is the one of the last complete run recorded, or :root when set: either the
-- root path as it was typed for a run ("src", ".") or the canonical root directory (an
-- absolute path such as /home/me/proj). Runs are of the same root when they have the
-- same canonical root directory (the absolute path recorded for the run's entries); a
-- run without entries is matched by the root path as typed. A root path typed the same
-- way in different directories ("." for instance) selects the directory of its latest
-- run. Only runs taken with the same options (--all, --depth) as the latest run of the
-- root are listed, and only complete runs (runs.sql tells which); set
-- :include_incomplete to 1 to let incomplete runs in.
--
-- The shell waits up to five seconds for an export that holds the database locked.
--
-- Run it with (from the repository; an installed copy lives in
-- PREFIX/share/quorvel/queries, PREFIX being /usr/local unless chosen otherwise):
--   sqlite3 runs.db < share/queries/growth.sql
--   sqlite3 -cmd '.parameter set :root src' runs.db < share/queries/growth.sql
-- A root path that looks like a number or an SQL expression needs SQL quotes inside the
-- shell's quotes: -cmd ".parameter set :root \"'2024'\"".
.headers on
.mode column

WITH -- Each run's root directory, its options and whether it is complete (see runs.sql).
run_state AS (
  SELECT r.id,
         r.include_hidden,
         r.depth,
         -- The canonical root: the root's own row, or any row less its relative path.
         coalesce((SELECT e.abs_path FROM entries AS e WHERE e.run_id = r.id AND e.rel_path = '.'),
                  (SELECT substr(e.abs_path, 1, length(e.abs_path) - length(e.rel_path) - 1)
                   FROM entries AS e WHERE e.run_id = r.id ORDER BY e.id LIMIT 1),
                  r.root_path) AS root,
         CASE
           WHEN EXISTS (SELECT 1 FROM entries AS e WHERE e.run_id = r.id AND e.rel_path = '.')
             THEN 1
           WHEN NOT EXISTS (SELECT 1 FROM entries AS e WHERE e.run_id = r.id)
                AND r.include_hidden = 0
                AND ('/' || replace(r.root_path, '\', '/') || '/' GLOB '*/.[^./]*'
                     OR '/' || replace(r.root_path, '\', '/') || '/' GLOB '*/..[^/]*')
             THEN 1
           ELSE 0
         END AS complete
  FROM runs AS r
),
usable AS (
  SELECT * FROM run_state WHERE complete = 1 OR coalesce(:include_incomplete, 0) <> 0
),
chosen AS (
  SELECT u.root, u.include_hidden, u.depth
  FROM usable AS u JOIN runs AS r ON r.id = u.id
  WHERE :root IS NULL OR r.root_path = :root OR u.root = :root
  ORDER BY u.id DESC LIMIT 1
),
per_run AS (
  SELECT u.id AS run,
         count(e.id) AS files,
         coalesce(sum(e.line_count), 0) AS lines,
         coalesce(sum(e.size_bytes), 0) AS bytes
  FROM usable AS u
  JOIN chosen AS c
    ON c.root = u.root AND c.include_hidden = u.include_hidden AND c.depth IS u.depth
  LEFT JOIN entries AS e ON e.run_id = u.id AND e.kind = 'file'
  GROUP BY u.id
)
SELECT p.run,
       r.created_utc,
       r.root_path,
       p.files,
       p.lines,
       p.bytes,
       p.lines - lag(p.lines) OVER (ORDER BY p.run) AS lines_delta,
       p.bytes - lag(p.bytes) OVER (ORDER BY p.run) AS bytes_delta
FROM per_run AS p
JOIN runs AS r ON r.id = p.run
ORDER BY p.run;
