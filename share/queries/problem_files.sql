.timeout 5000
-- The entries of one run that could not be measured in full: binary files (no text
-- counts), files cut short by the byte cap (--max-bytes; their counts cover only the
-- first MAX_BYTES bytes) and entries that could not be read (the "error" column says
-- why). An entry can have more than one problem.
--
-- The run is the last one recorded, or :run when set (a :run that names no run is refused
-- with an error, and the shell exits with a status other than 0).
--
-- The shell waits up to five seconds for an export that holds the database locked.
--
-- Run it with (from the top of the repository):
--   sqlite3 runs.db < share/queries/problem_files.sql
--   sqlite3 -cmd '.parameter set :run 3' runs.db < share/queries/problem_files.sql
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

WITH target(run_id) AS (SELECT coalesce(:run, (SELECT max(id) FROM runs)))
SELECT trim(CASE WHEN e.is_binary THEN 'binary ' ELSE '' END
            || CASE WHEN e.truncated THEN 'truncated ' ELSE '' END
            || CASE WHEN e.error IS NOT NULL THEN 'unreadable' ELSE '' END) AS problem,
       e.rel_path,
       e.kind,
       e.size_bytes AS bytes,
       e.error
FROM entries AS e, target AS t
WHERE e.run_id = t.run_id
  AND (e.is_binary <> 0 OR e.truncated <> 0 OR e.error IS NOT NULL)
ORDER BY e.rel_path;

SELECT CASE
         WHEN t.run_id IS NULL THEN 'the database holds no runs yet'
         ELSE 'run ' || t.run_id || ' has no problem files'
       END AS note
FROM (SELECT coalesce(:run, (SELECT max(id) FROM runs)) AS run_id) AS t
WHERE NOT EXISTS (SELECT 1 FROM entries AS e
                  WHERE e.run_id = t.run_id
                    AND (e.is_binary <> 0 OR e.truncated <> 0 OR e.error IS NOT NULL));
