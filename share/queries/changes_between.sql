.timeout 5000
-- What changed between two runs given by their ids, :from (the older) and :to (the newer):
-- every relative path that was added, removed or changed, with the change in lines and
-- bytes. The first table names the two runs compared and, in "problem", why they are not
-- compared: a parameter that is not set, a run that does not exist, two different roots,
-- or runs taken with different options (--all, --depth), whose entries would differ for
-- that reason alone. Such a refusal ends with an error that says what to set, and the
-- shell exits with a status other than 0. Set :force to 1 to compare two runs of
-- different roots or options all the same.
--
-- "changed" means the kind differs, or a file's size, counts, flags, error or text differ.
-- Directories never count as changed by themselves (their own size is the file system's
-- business, not their members'); lines and bytes are shown for regular files only. A
-- binary file whose size stays the same is not seen, since binary content is not stored;
-- text is compared only when both runs hold it (a run loaded with import_csv.sql holds
-- none). A run left by a failed export holds only the rows written before the failure,
-- so the paths after them show as added or removed (runs.sql says more).
--
-- The run ids are those that runs.sql lists. The shell waits up to five seconds for an
-- export that holds the database locked.
--
-- Run it with (from the top of the repository):
--   sqlite3 -cmd '.parameter set :from 1' -cmd '.parameter set :to 3' \
--       runs.db < share/queries/changes_between.sql
.bail on
.headers on
.mode column --wrap 0

-- The pair compared, kept for both tables below.
CREATE TEMP TABLE quorvel_pair AS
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
pair(before_run, after_run) AS (SELECT :from, :to),
checked AS (
  SELECT p.before_run,
         p.after_run,
         CASE
           WHEN p.before_run IS NULL THEN 'from unset'
           WHEN p.after_run IS NULL THEN 'to unset'
           WHEN b.id IS NULL THEN 'from missing'
           WHEN a.id IS NULL THEN 'to missing'
           WHEN coalesce(:force, 0) <> 0 THEN NULL
           WHEN b.root IS NOT a.root THEN 'roots'
           WHEN b.include_hidden IS NOT a.include_hidden OR b.depth IS NOT a.depth THEN 'options'
         END AS refusal
  FROM pair AS p
  LEFT JOIN run_state AS b ON b.id = p.before_run
  LEFT JOIN run_state AS a ON a.id = p.after_run
)
SELECT * FROM checked;

SELECT c.before_run AS from_run,
       b.created_utc AS from_time,
       b.root_path AS from_root,
       c.after_run AS to_run,
       a.created_utc AS to_time,
       a.root_path AS to_root,
       CASE c.refusal
         WHEN 'from unset' THEN ':from is not set'
         WHEN 'to unset' THEN ':to is not set'
         WHEN 'from missing' THEN 'run ' || c.before_run || ' does not exist'
         WHEN 'to missing' THEN 'run ' || c.after_run || ' does not exist'
         WHEN 'roots' THEN 'different roots'
         WHEN 'options' THEN 'different --all or --depth'
       END AS problem
FROM quorvel_pair AS c
LEFT JOIN runs AS b ON b.id = c.before_run
LEFT JOIN runs AS a ON a.id = c.after_run;

-- A refusal is an error, so that the shell stops here and exits with a status other than 0.
CREATE TEMP TABLE quorvel_refusal(refusal TEXT);
CREATE TEMP TRIGGER quorvel_refuse BEFORE INSERT ON quorvel_refusal
BEGIN
  SELECT RAISE(ABORT, ':from is not set: set it to the id of the older run (runs.sql lists them)')
  WHERE NEW.refusal = 'from unset';
  SELECT RAISE(ABORT, ':to is not set: set it to the id of the newer run (runs.sql lists them)')
  WHERE NEW.refusal = 'to unset';
  SELECT RAISE(ABORT, 'no run has the id given as :from (runs.sql lists the runs)')
  WHERE NEW.refusal = 'from missing';
  SELECT RAISE(ABORT, 'no run has the id given as :to (runs.sql lists the runs)')
  WHERE NEW.refusal = 'to missing';
  SELECT RAISE(ABORT, 'the runs are of different roots: set :force to 1 to compare them all the same')
  WHERE NEW.refusal = 'roots';
  SELECT RAISE(ABORT, 'the runs were taken with different --all or --depth: set :force to 1 to compare them all the same')
  WHERE NEW.refusal = 'options';
END;
INSERT INTO quorvel_refusal SELECT refusal FROM quorvel_pair WHERE refusal IS NOT NULL;

CREATE TEMP TABLE quorvel_changes AS
WITH known AS (SELECT * FROM quorvel_pair),
before_run AS (SELECT e.* FROM entries AS e, known WHERE e.run_id = known.before_run),
after_run AS (SELECT e.* FROM entries AS e, known WHERE e.run_id = known.after_run),
changes AS (
  SELECT 'added' AS change, a.rel_path, a.kind AS kind, NULL AS before_kind, a.kind AS after_kind,
         NULL AS lines_before, a.line_count AS lines_after,
         NULL AS bytes_before, a.size_bytes AS bytes_after
  FROM after_run AS a
  WHERE NOT EXISTS (SELECT 1 FROM before_run AS b WHERE b.rel_path = a.rel_path)
  UNION ALL
  SELECT 'removed', b.rel_path, b.kind, b.kind, NULL,
         b.line_count, NULL,
         b.size_bytes, NULL
  FROM before_run AS b
  WHERE NOT EXISTS (SELECT 1 FROM after_run AS a WHERE a.rel_path = b.rel_path)
  UNION ALL
  SELECT 'changed', a.rel_path,
         CASE WHEN a.kind = b.kind THEN a.kind ELSE b.kind || '->' || a.kind END,
         b.kind, a.kind,
         b.line_count, a.line_count,
         b.size_bytes, a.size_bytes
  FROM after_run AS a
  JOIN before_run AS b ON b.rel_path = a.rel_path
  WHERE a.kind IS NOT b.kind
     OR (a.kind <> 'dir'
         AND (a.size_bytes IS NOT b.size_bytes
              OR a.line_count IS NOT b.line_count
              OR a.max_line_len IS NOT b.max_line_len
              OR a.total_chars IS NOT b.total_chars
              OR a.is_binary IS NOT b.is_binary
              OR a.truncated IS NOT b.truncated
              OR a.error IS NOT b.error
              OR (a.content IS NOT b.content
                  AND a.content IS NOT NULL AND b.content IS NOT NULL)))
)
SELECT change,
       kind,
       rel_path,
       CASE WHEN before_kind = 'file' THEN lines_before END AS lines_before,
       CASE WHEN after_kind = 'file' THEN lines_after END AS lines_after,
       CASE WHEN 'file' IN (before_kind, after_kind) THEN
         (CASE WHEN after_kind = 'file' THEN lines_after ELSE 0 END)
         - (CASE WHEN before_kind = 'file' THEN lines_before ELSE 0 END)
       END AS lines_delta,
       CASE WHEN before_kind = 'file' THEN bytes_before END AS bytes_before,
       CASE WHEN after_kind = 'file' THEN bytes_after END AS bytes_after,
       CASE WHEN 'file' IN (before_kind, after_kind) THEN
         (CASE WHEN after_kind = 'file' THEN bytes_after ELSE 0 END)
         - (CASE WHEN before_kind = 'file' THEN bytes_before ELSE 0 END)
       END AS bytes_delta
FROM changes;

SELECT * FROM quorvel_changes ORDER BY rel_path, change;

SELECT 'no changes between run ' || before_run || ' and run ' || after_run AS note
FROM quorvel_pair
WHERE NOT EXISTS (SELECT 1 FROM quorvel_changes);
