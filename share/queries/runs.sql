.timeout 5000
-- The runs recorded in a quorvel database, oldest first: when each export was written,
-- the root as it was typed, whether hidden entries were included (--all) and the depth
-- limit (empty when none), then how many entries and regular files the run holds and
-- the bytes of those files (directories and links are not counted in "bytes").
--
-- An export writes its rows one at a time, in the order of the entries' relative paths,
-- and each row is committed as it is written. An export that failed (exit status 1 and
-- an "Error:" report) or was killed leaves its run with the rows written up to that
-- point, fewer "entries" than the tree has; nothing in the database tells such a run
-- from a finished one. Remove it with delete_run.sql and the run's id from this table:
--   sqlite3 -cmd '.parameter set :run 3' runs.db < share/queries/delete_run.sql
--
-- The shell waits up to five seconds for an export that holds the database locked.
--
-- Run it with (from the top of the repository):
--   sqlite3 runs.db < share/queries/runs.sql
.headers on
.mode column --wrap 0

SELECT r.id,
       r.created_utc,
       r.root_path,
       r.include_hidden AS hidden,
       r.depth,
       count(e.id) AS entries,
       count(CASE WHEN e.kind = 'file' THEN 1 END) AS files,
       coalesce(sum(CASE WHEN e.kind = 'file' THEN e.size_bytes END), 0) AS bytes
FROM runs AS r
LEFT JOIN entries AS e ON e.run_id = r.id
GROUP BY r.id
ORDER BY r.id;

SELECT 'the database holds no runs yet' AS note WHERE NOT EXISTS (SELECT 1 FROM runs);
