.timeout 5000
-- How one root grew from run to run: for every run of the root, oldest first, its regular
-- files, their lines and bytes, and the change in lines and bytes since the run before
-- (empty for the first run).
--
-- The root is the one of the last run recorded, or :root when set: either the root path
-- as it was typed for a run ("src", ".") or the canonical root directory (an absolute
-- path such as /home/me/proj). Runs are of the same root when they have the same
-- canonical root directory (the absolute path recorded for the run's entries); a run
-- without entries is matched by the root path as typed. A root path typed the same way
-- in different directories ("." for instance) selects the directory of its latest run.
-- Only runs taken with the same options (--all, --depth) as the latest run of the root
-- are listed. A run left by a failed export holds only the rows written before the
-- failure, and shows as a drop: remove it with delete_run.sql (runs.sql says more).
--
-- A :root that no run has is refused with an error, and the shell exits with a status
-- other than 0. The shell waits up to five seconds for an export that holds the database
-- locked.
--
-- Run it with (from the top of the repository):
--   sqlite3 runs.db < share/queries/growth.sql
--   sqlite3 -cmd '.parameter set :root proj' runs.db < share/queries/growth.sql
-- A root path that looks like a number or an SQL expression needs SQL quotes inside the
-- shell's quotes: -cmd ".parameter set :root \"'2024'\"".
.bail on
.headers on
.mode column --wrap 0

CREATE TEMP TABLE quorvel_growth AS
WITH -- Each run's root directory and its options.
run_state AS (
  SELECT r.id,
         r.include_hidden,
         r.depth,
         -- The canonical root: the root's own row, or any row less its relative path.
         coalesce((SELECT e.abs_path FROM entries AS e WHERE e.run_id = r.id AND e.rel_path = '.'),
                  (SELECT substr(e.abs_path, 1, length(e.abs_path) - length(e.rel_path) - 1)
                   FROM entries AS e WHERE e.run_id = r.id ORDER BY e.id LIMIT 1),
                  r.root_path) AS root
  FROM runs AS r
),
chosen AS (
  SELECT s.root, s.include_hidden, s.depth
  FROM run_state AS s JOIN runs AS r ON r.id = s.id
  WHERE :root IS NULL OR r.root_path = :root OR s.root = :root
  ORDER BY s.id DESC LIMIT 1
),
per_run AS (
  SELECT s.id AS run,
         count(e.id) AS files,
         coalesce(sum(e.line_count), 0) AS lines,
         coalesce(sum(e.size_bytes), 0) AS bytes
  FROM run_state AS s
  JOIN chosen AS c
    ON c.root = s.root AND c.include_hidden = s.include_hidden AND c.depth IS s.depth
  LEFT JOIN entries AS e ON e.run_id = s.id AND e.kind = 'file'
  GROUP BY s.id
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
JOIN runs AS r ON r.id = p.run;

-- A root that no run has is an error, so that the shell stops here and exits with a
-- status other than 0.
CREATE TEMP TABLE quorvel_refusal(refusal TEXT);
CREATE TEMP TRIGGER quorvel_refuse BEFORE INSERT ON quorvel_refusal
BEGIN
  SELECT RAISE(ABORT, 'no run has the root given as :root (runs.sql lists the roots as typed)');
END;
INSERT INTO quorvel_refusal
SELECT 'root' WHERE :root IS NOT NULL AND NOT EXISTS (SELECT 1 FROM quorvel_growth);

SELECT * FROM quorvel_growth ORDER BY run;

SELECT 'the database holds no runs yet' AS note WHERE NOT EXISTS (SELECT 1 FROM runs);
