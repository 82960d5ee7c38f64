.timeout 5000
-- Deletes one run, :run, with all of its entries, in one transaction with foreign keys
-- enforced, so no entry is left without its run and a failure leaves everything as it
-- was. The table shows the run that is deleted and how many entries went with it; when
-- :run names no run, the table is empty and nothing changes.
--
-- The file left behind keeps its size; VACUUM gives the free pages back:
--   sqlite3 runs.db 'VACUUM'
--
-- The run ids are those that runs.sql lists. The shell waits up to five seconds for an
-- export that holds the database locked, and stops at the first error.
--
-- Run it with (from the repository; an installed copy lives in
-- PREFIX/share/quorvel/queries, PREFIX being /usr/local unless chosen otherwise):
--   sqlite3 -cmd '.parameter set :run 3' runs.db < share/queries/delete_run.sql
.bail on
.headers on
.mode column
PRAGMA foreign_keys = ON;

BEGIN IMMEDIATE;
SELECT r.id AS deleted_run,
       r.created_utc,
       r.root_path,
       (SELECT count(*) FROM entries AS e WHERE e.run_id = r.id) AS entries
FROM runs AS r
WHERE r.id = :run;
DELETE FROM entries WHERE run_id = :run;
DELETE FROM runs WHERE id = :run;
COMMIT;
