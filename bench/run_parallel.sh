#!/usr/bin/env bash
# Parallel-scan benchmarks: quorvel on every CPU and pinned to fewer, against the floor on
# one thread and on all of them, against the recursive searcher on one thread and at its
# own default, and against a reference build (the one-thread program). Never part of ctest.
#
#   bench/run_parallel.sh [--corpora "src wide million usr"] [--runs N] [--reference BIN]
#                         [--variant NAME=BIN]... [--load] [--sweep "1 2 4 8"]
#                         [--cold-runs N] [--corpus-dir DIR] [--results DIR]
#                         [--release-dir DIR] [--bench-dir DIR] [--no-build] [--seed N]
#
# Warm cache: N rounds (default 3), each running every command once, right after a run of
# the parallel floor that brings what a scan reads into the page cache; the median wall
# time of the rounds and its ratio to the searcher at its default threads, to the parallel
# floor and to quorvel's own one-CPU run. The commands, for every corpus ("usr" is the
# real tree /usr, scanned as it is):
#   floor -j1, floor -jN        bench/floor.cpp on one thread and with N reading threads
#   floor walk -jN              bench/floor.cpp walking on N threads (--walkers N)
#   rg -j1, rg                  rg -c --hidden --no-ignore '' ROOT, one thread and default
#   reference tree|csv          --reference BIN (default: none), unpinned, and pinned to the
#                               first CPU (T=1) beside quorvel's own run there
#   NAME tree|csv               each --variant NAME=BIN (another build of quorvel, say one
#                               without some device), on every CPU
#   quorvel tree|csv T=t        taskset -c 0-(t-1) quorvel ROOT --format tree|csv, for t in
#                               1 2 4 8 and N, where N is the number of CPUs this script
#                               may use
# Peak RSS (GNU time %M) of quorvel tree and csv on all CPUs comes from one separate run;
# for the deep corpus also on one CPU, and the ratio of the two is shown.
# --load starts one busy loop per CPU before a corpus's rounds and stops them after: the
# same load in every round, as on a shared build machine. --sweep sets the CPU counts
# below N that quorvel is pinned to.
#
# Cold cache (--cold-runs N, default 3; 0 skips it): the src corpus copied once into an
# ext4 image attached with losetup --direct-io=on, so the image's own pages never sit in
# the page cache; the file system is mounted before and unmounted after every timed run,
# so every run starts from the disk. Needs root and loop devices; skipped otherwise.
#
# Results (hyperfine JSON, tables) go to --results (default bench/results/par-<UTC time>/).

set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"

corpora="src wide million usr"
runs=3
cold_runs=3
reference=""
variants=()
load=0
sweep_list="1 2 4 8"
# shellcheck source=bench/common.sh
. "$here/common.sh"

while [ $# -gt 0 ]; do
  bench_option "$@"
  if [ "$bench_taken" -gt 0 ]; then shift "$bench_taken"; continue; fi
  case "$1" in
    --cold-runs) cold_runs="$2"; shift 2 ;;
    --reference) reference="$2"; shift 2 ;;
    --variant) variants+=("$2"); shift 2 ;;
    --load) load=1; shift ;;
    --sweep) sweep_list="$2"; shift 2 ;;
    -h|--help) sed -n '2,40p' "$0"; exit 0 ;;
    *) echo "run_parallel.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
bench_directories "par-"
bench_tools rg=ripgrep hyperfine=hyperfine taskset=util-linux
bench_build "$build"
generated=()
for c in $corpora; do [ "$c" = usr ] || generated+=("$c"); done
[ "$cold_runs" = 0 ] || generated+=(src)
[ ${#generated[@]} -eq 0 ] || bench_corpora "${generated[@]}"

cpus=$(nproc)
sweep=()
for t in $sweep_list; do [ "$t" -lt "$cpus" ] && sweep+=("$t"); done
sweep+=("$cpus")

root_of() { if [ "$1" = usr ]; then echo /usr; else echo "$corpus_dir/$1"; fi; }

# name<TAB>command, in table order.
commands_for() {
  local root="$1" t f
  printf '%s\t%s\n' \
    "floor -j1" "'$floor' '$root'" \
    "floor -j$cpus" "'$floor' '$root' --threads $cpus" \
    "floor walk -j$cpus" "'$floor' '$root' --walkers $cpus" \
    "rg -j1" "rg -j1 -c --hidden --no-ignore '' '$root'" \
    "rg" "rg -c --hidden --no-ignore '' '$root'"
  if [ -n "$reference" ]; then
    for f in tree csv; do
      printf '%s\t%s\n' "reference $f" "'$reference' '$root' --format $f"
      printf '%s\t%s\n' "reference $f T=1" "taskset -c 0 '$reference' '$root' --format $f"
    done
  fi
  local v
  for v in "${variants[@]}"; do
    for f in tree csv; do
      printf '%s\t%s\n' "${v%%=*} $f" "'${v#*=}' '$root' --format $f"
    done
  done
  for f in tree csv; do
    for t in "${sweep[@]}"; do
      printf '%s\t%s\n' "quorvel $f T=$t" "taskset -c 0-$((t - 1)) '$quorvel' '$root' --format $f"
    done
  done
}

for c in $corpora; do
  root="$(root_of "$c")"
  out="$results/$c"
  mkdir -p "$out"
  "$floor" "$root" >"$out/floor_totals.txt"
  args=()
  : >"$out/order.txt"
  while IFS=$'\t' read -r name cmd; do
    args+=(-n "$name" "$cmd")
    echo "$name" >>"$out/order.txt"
  done < <(commands_for "$root")
  : >"$out/rss.tsv"
  for f in tree csv; do
    /usr/bin/time -f %M -o "$out/rss.tmp" "$quorvel" "$root" --format "$f" >/dev/null 2>&1 || true
    printf 'quorvel %s\t%s\n' "$f" "$(tail -n 1 "$out/rss.tmp" | tr -dc 0-9)" >>"$out/rss.tsv"
    if [ "$c" = deep ]; then
      /usr/bin/time -f %M -o "$out/rss.tmp" taskset -c 0 "$quorvel" "$root" --format "$f" \
        >/dev/null 2>&1 || true
      printf 'quorvel %s T=1\t%s\n' "$f" "$(tail -n 1 "$out/rss.tmp" | tr -dc 0-9)" >>"$out/rss.tsv"
    fi
    if [ -n "$reference" ]; then
      /usr/bin/time -f %M -o "$out/rss.tmp" "$reference" "$root" --format "$f" >/dev/null 2>&1 || true
      printf 'reference %s\t%s\n' "$f" "$(tail -n 1 "$out/rss.tmp" | tr -dc 0-9)" >>"$out/rss.tsv"
    fi
  done
  rm -f "$out/rss.tmp"
  echo "timing $c ($runs rounds)" >&2
  busy=()
  if [ "$load" = 1 ]; then
    for ((i = 0; i < cpus; i++)); do sh -c 'while :; do :; done' & busy+=($!); done
  fi
  for ((round = 1; round <= runs; round++)); do
    warm=0
    [ "$round" = 1 ] && warm=1
    hyperfine -i --warmup "$warm" --runs 1 --style none \
      --prepare "'$floor' '$root' --threads $cpus" \
      --export-json "$out/round$round.json" "${args[@]}" >"$out/round$round.txt" 2>&1
  done
  [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true
done

# --- cold cache ------------------------------------------------------------------------
cold_note=""
if [ "$cold_runs" != 0 ]; then
  if [ "$(id -u)" != 0 ] || ! command -v losetup >/dev/null || ! losetup -f >/dev/null 2>&1; then
    cold_note="cold cache skipped: needs root and a free loop device"
  else
    image="$results/cold.img"
    mnt="$results/cold.mnt"
    mkdir -p "$mnt" "$results/cold"
    size_mb=$(( $(du -sm "$corpus_dir/src" | cut -f1) * 2 + 512 ))
    truncate -s "${size_mb}M" "$image"
    mkfs.ext4 -q -F "$image"
    dev=$(losetup --direct-io=on -f --show "$image")
    cleanup() { umount "$mnt" 2>/dev/null || true; losetup -d "$dev" 2>/dev/null || true; rm -f "$image"; }
    trap cleanup EXIT
    mount "$dev" "$mnt"
    cp -a "$corpus_dir/src/." "$mnt/"
    umount "$mnt"
    cold_cmds=()
    while IFS=$'\t' read -r name cmd; do cold_cmds+=("$name" "$cmd"); done < <(commands_for "$mnt")
    echo "timing src cold ($cold_runs rounds)" >&2
    : >"$results/cold/times.tsv"
    for ((round = 1; round <= cold_runs; round++)); do
      for ((i = 0; i < ${#cold_cmds[@]}; i += 2)); do
        mount -o ro "$dev" "$mnt"
        start=$(date +%s.%N)
        sh -c "${cold_cmds[i + 1]}" >/dev/null 2>&1 || true
        end=$(date +%s.%N)
        umount "$mnt"
        printf '%s\t%s\n' "${cold_cmds[i]}" "$(echo "$end - $start" | bc)" >>"$results/cold/times.tsv"
      done
    done
    cleanup
    trap - EXIT
  fi
fi

revision="$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)"
# shellcheck disable=SC2086 # one argument per corpus
python3 - "$results" "$runs" "$revision" "$cpus" "$cold_note" $corpora <<'PY' | tee "$results/tables.md"
import json, os, statistics, sys

results, runs, revision, cpus, cold_note = sys.argv[1:6]
corpora = sys.argv[6:]
cpus = int(cpus)

def median(v):
    return statistics.median(v) if v else float("nan")

def table(title, order, times, extra_rss=None, entries=None):
    one = {f: times.get(f"quorvel {f} T=1") for f in ("tree", "csv")}
    print(title + "\n")
    print("| command | median s | × rg | × floor walk -jN | speed-up over T=1 | ÷ T |")
    print("|---|---:|---:|---:|---:|---:|")
    rg = times.get("rg")
    fl = times.get(floor_walk)
    for name in order:
        t = times.get(name)
        if t is None:
            continue
        su = div = ""
        for f in ("tree", "csv"):
            if name.startswith(f"quorvel {f} T=") and one[f]:
                T = int(name.split("=")[1])
                s = one[f] / t
                su, div = f"{s:.2f}", f"{s / T:.2f}"
        print(f"| {name} | {t:.3f} | {t / rg:.2f} | {t / fl:.2f} | {su} | {div} |")
    print()

print(f"# Parallel scan at {revision} on {cpus} CPUs ({runs} warm rounds; median wall time)\n")
floor_walk = f"floor walk -j{cpus}"
for c in corpora:
    d = os.path.join(results, c)
    totals = dict(l.split() for l in open(os.path.join(d, "floor_totals.txt")) if l.strip())
    order = [l.rstrip("\n") for l in open(os.path.join(d, "order.txt"))]
    samples = {}
    for name in os.listdir(d):
        if name.startswith("round") and name.endswith(".json"):
            for r in json.load(open(os.path.join(d, name)))["results"]:
                samples.setdefault(r["command"], []).extend(r["times"])
    times = {k: median(v) for k, v in samples.items()}
    entries = int(totals["entries"])
    table(f"## {c}: {entries} entries, {int(totals['bytes_read']) / 1e6:.1f} MB read", order, times)
    rss = dict(l.rstrip("\n").split("\t") for l in open(os.path.join(d, "rss.tsv")))
    for name, kb in rss.items():
        kb = int(kb or 0)
        where = "one CPU" if name.endswith("T=1") else "all CPUs"
        print(f"- peak RSS {name} ({where}): {kb / 1024:.1f} MB, {kb * 1024 / entries:.0f} B/entry")
    for f in ("tree", "csv"):
        one, every = rss.get(f"quorvel {f} T=1"), rss.get(f"quorvel {f}")
        if one and every:
            print(f"- peak RSS {f}, all CPUs over one CPU: {int(every) / int(one):.2f}")
    print()
cold = os.path.join(results, "cold", "times.tsv")
if os.path.exists(cold):
    samples, order = {}, []
    for line in open(cold):
        name, t = line.rstrip("\n").split("\t")
        if name not in samples:
            order.append(name)
        samples.setdefault(name, []).append(float(t))
    table("## src, cold cache (ext4 on a direct-I/O loop device, mounted for every run)",
          order, {k: median(v) for k, v in samples.items()})
elif cold_note:
    print(f"{cold_note}\n")
PY
echo "results in $results" >&2
