.timeout 5000
-- The largest regular files of one run, ranked three ways: by lines, by characters and by
-- bytes (the "ranking" column says which). Files with nothing to rank (0 lines, 0
-- characters or 0 bytes) are left out of that ranking.
--
-- The run is the last one recorded, or :run when set (a :run that names no run is refused
-- with an error, and the shell exits with a status other than 0); the top 10 of each ranking, or
-- :top when set. Ties are listed by relative path.
--
-- The shell waits up to five seconds for an export that holds the database locked.
--
-- Run it with (from the top of the repository):
--   sqlite3 runs.db < share/queries/largest_files.sql
--   sqlite3 -cmd '.parameter set :run 3' -cmd '.parameter set :top 5' \
--       runs.db < share/queries/largest_files.sql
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
files AS (
  SELECT e.rel_path, e.line_count, e.total_chars, e.size_bytes
  FROM entries AS e, target AS t
  WHERE e.run_id = t.run_id AND e.kind = 'file'
),
ranked AS (
  SELECT 1 AS ranking_order, 'lines' AS ranking,
         row_number() OVER (ORDER BY line_count DESC, rel_path) AS rank,
         rel_path, line_count, total_chars, size_bytes
  FROM files WHERE line_count > 0
  UNION ALL
  SELECT 2, 'chars',
         row_number() OVER (ORDER BY total_chars DESC, rel_path),
         rel_path, line_count, total_chars, size_bytes
  FROM files WHERE total_chars > 0
  UNION ALL
  SELECT 3, 'bytes',
         row_number() OVER (ORDER BY size_bytes DESC, rel_path),
         rel_path, line_count, total_chars, size_bytes
  FROM files WHERE size_bytes > 0
)
SELECT ranking, rank, rel_path, line_count AS lines, total_chars AS chars, size_bytes AS bytes
FROM ranked
WHERE rank <= coalesce(:top, 10)
ORDER BY ranking_order, rank;

SELECT CASE
         WHEN t.run_id IS NULL THEN 'the database holds no runs yet'
         ELSE 'run ' || t.run_id || ' has no files with lines, characters or bytes'
       END AS note
FROM (SELECT coalesce(:run, (SELECT max(id) FROM runs)) AS run_id) AS t
WHERE NOT EXISTS (SELECT 1 FROM entries AS e
                  WHERE e.run_id = t.run_id AND e.kind = 'file'
                    AND (e.line_count > 0 OR e.total_chars > 0 OR e.size_bytes > 0));
