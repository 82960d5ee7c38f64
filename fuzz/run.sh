#!/usr/bin/env bash
# Runs every fuzz target for a bounded time and fails when any of them finds a crash or a
# broken property.
#   fuzz/run.sh [SECONDS] [BUILD_DIR]     (defaults: 30 seconds, build/fuzz)
# The checked-in seeds are read but never written: each run grows a corpus of its own in
# a temporary directory. A failing input is left in that directory's artifacts and named
# on standard error; keep it under fuzz/regressions/<target>/ so the unit tests replay it.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
build="${2:-build/fuzz}"
targets=(content cli csv tree)

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvel-fuzz-XXXXXX")"
failed=0
summary=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/quorvel_fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz/run.sh: $exe is missing; build the fuzz preset first" >&2
    exit 2
  fi
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  flags=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
         -artifact_prefix="$work/$t/artifacts/")
  [ -f "fuzz/$t.dict" ] && flags+=(-dict="fuzz/$t.dict")
  # Content inputs must reach past the 8192-byte sniff limit.
  [ "$t" = content ] && flags+=(-max_len=20000)
  seeds=()
  for d in "fuzz/corpus/$t" "fuzz/regressions/$t"; do
    [ -d "$d" ] && seeds+=("$d")
  done
  log="$work/$t/log"
  "$exe" "${flags[@]}" "$work/$t/corpus" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ "$rc" -ne 0 ]; then
    failed=1
    echo "fuzz/run.sh: $t failed (exit $rc); last lines of its log:" >&2
    tail -n 40 "$log" >&2
    for a in "$work/$t/artifacts/"*; do
      [ -e "$a" ] && echo "fuzz/run.sh: failing input kept at $a" >&2
    done
  fi
  summary+=("$t: ${execs:-?} executions in ${seconds}s$([ "$rc" -ne 0 ] && echo ' FAILED')")
done

printf '%s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "fuzz/run.sh: artifacts left in $work" >&2
  exit 1
fi
rm -rf "$work"
