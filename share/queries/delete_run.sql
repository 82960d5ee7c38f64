.timeout 5000
-- Deletes one run, :run, with all of its entries, in one transaction with foreign keys
-- enforced, so no entry is left without its run and a failure leaves everything as it
-- was. The table shows the run that is deleted and how many entries went with it. When
-- :run is not set or names no run, nothing changes: the shell stops with an error that
-- says so and exits with a status other than 0.
--
-- Use it to remove what a failed or killed export left behind: the run, with the rows
-- written before the failure (runs.sql lists the runs and their entries).
--
-- The file left behind keeps its size; VACUUM gives the free pages back:
--   sqlite3 runs.db 'VACUUM'
--
-- The run ids are those that runs.sql lists. The shell waits up to five seconds for an
-- export that holds the database locked, and stops at the first error.
--
-- Run it with (from the top of the repository):
--   sqlite3 -cmd '.parameter set :run 3' runs.db < share/queries/delete_run.sql
.bail on
.headers on
.mode column --wrap 0
PRAGMA foreign_keys = ON;

-- A refusal is an error, so that the shell stops here and exits with a status other than 0.
CREATE TEMP TABLE quorvel_refusal(refusal TEXT);
CREATE TEMP TRIGGER quorvel_refuse BEFORE INSERT ON quorvel_refusal
BEGIN
  SELECT RAISE(ABORT, ':run is not set: set it to the id of the run to delete (runs.sql lists them)')
  WHERE NEW.refusal = 'unset';
  SELECT RAISE(ABORT, 'no run has the id given as :run (runs.sql lists the runs)')
  WHERE NEW.refusal = 'missing';
END;
INSERT INTO quorvel_refusal
SELECT CASE WHEN :run IS NULL THEN 'unset' ELSE 'missing' END
WHERE :run IS NULL OR :run NOT IN (SELECT id FROM runs);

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
