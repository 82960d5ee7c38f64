-- How one root grew from run to run: for every run of the root, oldest first, its regular
-- files, their lines and bytes, and the change in lines and bytes since the run before
-- (empty for the first run).
--
-- The root is the one of the last run recorded, or :root when set: either the root path
-- as it was typed for a run ("src", ".") or the canonical root directory (an absolute
-- path such as /home/me/proj). Runs are of the same root when they have the same
-- canonical root directory (the absolute path recorded for the run's "." entry); a run
-- without a "." entry is matched by the root path as typed. A root path typed the same
-- way in different directories ("." for instance) selects the directory of its latest run.
--
-- Run it with (from the repository; an installed copy lives in
-- PREFIX/share/quorvel/queries, PREFIX being /usr/local unless chosen otherwise):
--   sqlite3 runs.db < share/queries/growth.sql
--   sqlite3 -cmd '.parameter set :root src' runs.db < share/queries/growth.sql
-- A root path that looks like a number or an SQL expression needs SQL quotes inside the
-- shell's quotes: -cmd ".parameter set :root \"'2024'\"".
.headers on
.mode column

WITH run_root(id, root) AS (
  SELECT r.id,
         coalesce((SELECT e.abs_path FROM entries AS e WHERE e.run_id = r.id AND e.rel_path = '.'),
                  r.root_path)
  FROM runs AS r
),
chosen(root) AS (
  SELECT CASE
           WHEN :root IS NULL THEN (SELECT root FROM run_root ORDER BY id DESC LIMIT 1)
           ELSE (SELECT rr.root
                 FROM run_root AS rr JOIN runs AS r ON r.id = rr.id
                 WHERE r.root_path = :root OR rr.root = :root
                 ORDER BY rr.id DESC LIMIT 1)
         END
),
per_run AS (
  SELECT rr.id AS run,
         count(e.id) AS files,
         coalesce(sum(e.line_count), 0) AS lines,
         coalesce(sum(e.size_bytes), 0) AS bytes
  FROM run_root AS rr
  JOIN chosen AS c ON c.root = rr.root
  LEFT JOIN entries AS e ON e.run_id = rr.id AND e.kind = 'file'
  GROUP BY rr.id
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
