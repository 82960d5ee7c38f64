-- The runs recorded in a quorvel database, oldest first: when each export was written,
-- the root as it was typed, whether hidden entries were included (--all) and the depth
-- limit (empty when none), then how many entries and regular files the run holds and
-- the bytes of those files (directories and links are not counted in "bytes").
--
-- A run with fewer entries than its scan found is the trace of a failed export.
--
-- Run it with (from the repository; an installed copy lives in
-- PREFIX/share/quorvel/queries, PREFIX being /usr/local unless chosen otherwise):
--   sqlite3 runs.db < share/queries/runs.sql
.headers on
.mode column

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
