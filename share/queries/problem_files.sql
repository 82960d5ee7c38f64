.timeout 5000
-- The entries of one run that could not be measured in full: binary files (no text
-- counts), files cut short by the byte cap (--max-bytes; their counts cover only the
-- first MAX_BYTES bytes) and entries that could not be read (the "error" column says
-- why). An entry can have more than one problem.
--
-- The run is the last one recorded, or :run when set.
--
-- The shell waits up to five seconds for an export that holds the database locked.
--
-- Run it with (from the repository; an installed copy lives in
-- PREFIX/share/quorvel/queries, PREFIX being /usr/local unless chosen otherwise):
--   sqlite3 runs.db < share/queries/problem_files.sql
--   sqlite3 -cmd '.parameter set :run 3' runs.db < share/queries/problem_files.sql
.headers on
.mode column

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
