.timeout 5000
-- The size of each top-level directory of one run: the regular files anywhere below it,
-- their lines, characters and bytes, largest first. Empty directories are listed with
-- zeros; files directly in the root and links to directories are not in any row.
--
-- The run is the last one recorded, or :run when set (a :run that names no run is refused
-- with an error, and the shell exits with a status other than 0).
--
-- The shell waits up to five seconds for an export that holds the database locked.
--
-- Run it with (from the top of the repository):
--   sqlite3 runs.db < share/queries/top_dirs.sql
--   sqlite3 -cmd '.parameter set :run 3' runs.db < share/queries/top_dirs.sql
.bail on
.headers on
.mode column --wrap 0

-- A :run that names no run is an error, so that the shell stops here and exits with a
-- status other than 0.
CREATE TEMP TABLE quorvel_refusal(refusal TEXT);
CREATE TEMP TRIGGER quorvel_refuse BEFORE INSERT ON quorvel_refusal
BEGIN
  SELECT RAISE(ABORT, 'no run has the id given as :run (runs.sql lists the runs)');
END;
INSERT INTO quorvel_refusal SELECT 'run' WHERE :run IS NOT NULL AND :run NOT IN (SELECT id FROM runs);

WITH target(run_id) AS (SELECT coalesce(:run, (SELECT max(id) FROM runs))),
run_entries AS (
  SELECT e.* FROM entries AS e, target AS t WHERE e.run_id = t.run_id
),
top_level AS (
  SELECT rel_path AS dir
  FROM run_entries
  WHERE kind = 'dir' AND rel_path <> '.' AND instr(rel_path, '/') = 0
),
files_below AS (
  SELECT substr(rel_path, 1, instr(rel_path, '/') - 1) AS dir,
         count(*) AS files,
         sum(line_count) AS lines,
         sum(total_chars) AS chars,
         sum(size_bytes) AS bytes
  FROM run_entries
  WHERE kind = 'file' AND instr(rel_path, '/') > 0
  GROUP BY 1
)
SELECT t.dir,
       coalesce(f.files, 0) AS files,
       coalesce(f.lines, 0) AS lines,
       coalesce(f.chars, 0) AS chars,
       coalesce(f.bytes, 0) AS bytes
FROM top_level AS t
LEFT JOIN files_below AS f ON f.dir = t.dir
ORDER BY bytes DESC, t.dir;

SELECT CASE
         WHEN t.run_id IS NULL THEN 'the database holds no runs yet'
         ELSE 'run ' || t.run_id || ' has no top-level directories'
       END AS note
FROM (SELECT coalesce(:run, (SELECT max(id) FROM runs)) AS run_id) AS t
WHERE NOT EXISTS (SELECT 1 FROM entries AS e
                  WHERE e.run_id = t.run_id AND e.kind = 'dir' AND e.rel_path <> '.'
                    AND instr(e.rel_path, '/') = 0);
