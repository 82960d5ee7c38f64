.timeout 5000
-- What changed between the last run and the run before it of the same root: every
-- relative path that was added, removed or changed, with the change in lines and bytes.
-- The first table names the two runs compared; when the last run has no earlier run to
-- compare with, it shows the last run alone and a note says so.
--
-- Only runs of the same root taken with the same options (--all, and --depth) are
-- compared. "The same root" is the same canonical root directory (the absolute path
-- recorded for the run's entries), so "quorvel ." and "quorvel /home/me/proj" run in
-- /home/me/proj are the same root, and "quorvel ." run in two different directories are
-- not. A run without entries (a root inside a hidden directory without --all) is matched
-- by the root path as typed.
--
-- "changed" means the kind differs, or a file's size, counts, flags, error or text differ.
-- Directories never count as changed by themselves (their own size is the file system's
-- business, not their members'); lines and bytes are shown for regular files only. A
-- binary file whose size stays the same is not seen, since binary content is not stored;
-- text is compared only when both runs hold it (a run loaded with import_csv.sql holds
-- none). A run left by a failed export holds only the rows written before the failure,
-- so the paths after them show as added or removed: remove such a run with
-- delete_run.sql (runs.sql says more).
--
-- The shell waits up to five seconds for an export that holds the database locked.
--
-- Run it with (from the top of the repository):
--   sqlite3 runs.db < share/queries/changes_last_two.sql
-- For two runs of your choice, see changes_between.sql.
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
-- The last run and the run before it of the same root and options.
pair(before_run, after_run) AS (
  SELECT (SELECT max(p.id) FROM run_state AS p
          WHERE p.root = l.root AND p.include_hidden = l.include_hidden AND p.depth IS l.depth
            AND p.id < l.id),
         l.id
  FROM run_state AS l
  WHERE l.id = (SELECT max(id) FROM runs)
)
SELECT * FROM pair;

SELECT p.before_run AS from_run,
       b.created_utc AS from_time,
       b.root_path AS from_root,
       p.after_run AS to_run,
       a.created_utc AS to_time,
       a.root_path AS to_root
FROM quorvel_pair AS p
LEFT JOIN runs AS b ON b.id = p.before_run
LEFT JOIN runs AS a ON a.id = p.after_run;

CREATE TEMP TABLE quorvel_changes AS
WITH -- Nothing to compare unless there is an earlier run.
known AS (SELECT * FROM quorvel_pair WHERE before_run IS NOT NULL),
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

SELECT CASE
         WHEN p.after_run IS NULL THEN 'the database holds no runs yet'
         WHEN p.before_run IS NULL
           THEN 'run ' || p.after_run || ' is the first of its root and options: nothing to compare'
         ELSE 'no changes between run ' || p.before_run || ' and run ' || p.after_run
       END AS note
FROM (SELECT NULL) LEFT JOIN quorvel_pair AS p
WHERE NOT EXISTS (SELECT 1 FROM quorvel_changes);
