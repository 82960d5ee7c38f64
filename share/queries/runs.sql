.timeout 5000
-- The runs recorded in a quorvel database, oldest first: when each export was written,
-- the root as it was typed, whether hidden entries were included (--all) and the depth
-- limit (empty when none), then how many entries and regular files the run holds and
-- the bytes of those files (directories and links are not counted in "bytes"), and
-- whether the run is complete.
--
-- "complete" is "no" for a run whose export failed or was killed before its last row.
-- quorvel writes the root's own row (rel_path ".") after every other row of the run, so
-- a run that holds it was written to the end. A run without it is complete only when it
-- holds no rows at all, was taken without --all and its root, as typed, lies inside a
-- hidden directory (a hidden root yields no entries). Limits: a run whose root was
-- reached through a hidden directory not visible in the path as typed ("quorvel ." run
-- inside ~/.config) is shown as incomplete, though it holds nothing either way; and
-- runs written by a quorvel that still wrote the root's row first are judged by the
-- same rule, which then only notices an export that stopped before that row.
-- The comparisons (changes_last_two.sql, changes_between.sql, growth.sql) leave
-- incomplete runs out.
--
-- The shell waits up to five seconds for an export that holds the database locked.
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
       coalesce(sum(CASE WHEN e.kind = 'file' THEN e.size_bytes END), 0) AS bytes,
       CASE
         WHEN count(CASE WHEN e.rel_path = '.' THEN 1 END) > 0 THEN 'yes'
         WHEN count(e.id) = 0 AND r.include_hidden = 0
              AND ('/' || replace(r.root_path, '\', '/') || '/' GLOB '*/.[^./]*'
                   OR '/' || replace(r.root_path, '\', '/') || '/' GLOB '*/..[^/]*') THEN 'yes'
         ELSE 'no'
       END AS complete
FROM runs AS r
LEFT JOIN entries AS e ON e.run_id = r.id
GROUP BY r.id
ORDER BY r.id;
