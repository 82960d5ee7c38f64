#!/usr/bin/env bash
# quorvel against a reference build, both pinned to the same CPU, runs taken in turn (A,
# B, A, B, ...) so that a change in the machine's load hits both alike; prints the median
# wall time of each and their ratio per corpus and format.
#
#   bench/run_one_cpu.sh --reference BIN [--quorvel BIN] [--runs N] [--cpu C]
#                        [--corpora "src wide"] [--corpus-dir DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
quorvel="$repo/build/release/quorvel"
reference=""
runs=21
cpu=0
corpora="src wide"
corpus_dir="$repo/bench/corpus"
while [ $# -gt 0 ]; do
  case "$1" in
    --reference) reference="$2"; shift 2 ;;
    --quorvel) quorvel="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --corpora) corpora="$2"; shift 2 ;;
    --corpus-dir) corpus_dir="$2"; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "run_one_cpu.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$reference" ] || { echo "run_one_cpu.sh: --reference BIN is needed" >&2; exit 2; }

time_one() {  # prints the wall time of one run in seconds
  local start end
  start=$(date +%s.%N)
  taskset -c "$cpu" "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

echo "| corpus | format | quorvel s | reference s | ratio |"
echo "|---|---|---:|---:|---:|"
for c in $corpora; do
  root="$corpus_dir/$c"
  [ "$c" = usr ] && root=/usr
  for f in tree csv; do
    a=() b=()
    time_one "$quorvel" "$root" --format "$f" >/dev/null  # warm-up
    for ((i = 0; i < runs; i++)); do
      a+=("$(time_one "$quorvel" "$root" --format "$f")")
      b+=("$(time_one "$reference" "$root" --format "$f")")
    done
    python3 - "$c" "$f" "${a[*]}" "${b[*]}" <<'PY'
import statistics, sys
c, f, a, b = sys.argv[1], sys.argv[2], list(map(float, sys.argv[3].split())), list(map(float, sys.argv[4].split()))
ma, mb = statistics.median(a), statistics.median(b)
print(f"| {c} | {f} | {ma:.3f} | {mb:.3f} | {ma / mb:.3f} |")
PY
  done
done
