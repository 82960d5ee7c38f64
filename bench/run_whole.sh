#!/usr/bin/env bash
# Whole-run benchmarks: quorvel against the floor and against the tools a user would
# otherwise run, on generated corpora. Never part of ctest.
#
#   bench/run_whole.sh [--corpora "src wide big deep deephalf million hundredk"] [--runs N]
#                      [--corpus-dir DIR] [--results DIR] [--release-dir DIR]
#                      [--bench-dir DIR] [--no-build] [--seed N]
#
# What it does:
#   1. Builds the release binary (cmake --preset release, or into --release-dir) and the
#      bench preset (the floor and the corpus generator; into --bench-dir).
#   2. Makes each corpus once with quorvel_make_corpus (seeded, deterministic) under
#      --corpus-dir (default $QUORVEL_CORPUS_DIR, else bench/corpus, which git ignores).
#      A corpus is reused while its stamp file matches the generator version and seed.
#      All of them together take about 8 GB (a tiny file still fills a 4 KB block).
#   3. For each corpus, measures with hyperfine (warm cache; N rounds, each running every
#      command once, or 10 times on big and twice on deep, each run right after a floor run
#      that brings what a scan reads into the page cache; median wall time over all runs)
#      and, in one separate run each, the peak RSS (GNU time %M):
#        quorvel --format tree | --format csv | --format text --full   (stdout to /dev/null)
#        floor           bench/floor.cpp: only the system calls a scan must make
#        floor --fstatat the floor examining every member by name (fstatat) first
#        floor --keep    the floor keeping every text in memory and copying it once
#        find ROOT -type f -print0 | xargs -0 wc -l
#        rg -j1 -c --hidden --no-ignore '' ROOT
#      and prints one table per corpus with each time's ratio to the floor of the same
#      run, the memory above the floor per entry, and the targets met or missed.
#   4. Prints the linearity line (million against hundredk) and the depth line (deep
#      against deephalf: time and memory against the bytes of the output).
# Raw hyperfine JSON, peak RSS and the tables go to --results (default
# bench/results/<UTC time>/).
#
# Missing tools (rg, hyperfine) are installed with apt-get when the script may.

set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"

corpora="src wide big deep deephalf million hundredk"
runs=5
# shellcheck source=bench/common.sh
. "$here/common.sh"

while [ $# -gt 0 ]; do
  bench_option "$@"
  if [ "$bench_taken" -gt 0 ]; then shift "$bench_taken"; continue; fi
  case "$1" in
    -h|--help) sed -n '2,32p' "$0"; exit 0 ;;
    *) echo "run_whole.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
bench_directories ""
bench_tools rg=ripgrep hyperfine=hyperfine
bench_build "$build"
# shellcheck disable=SC2086 # one argument per corpus
bench_corpora $corpora

# --- measuring -----------------------------------------------------------------------
# name<TAB>command, in table order; the floor first, so every ratio has its reference.
commands_for() {
  local root="$1"
  printf '%s\t%s\n' \
    floor "'$floor' '$root'" \
    "floor --fstatat" "'$floor' '$root' --fstatat" \
    "floor --keep" "'$floor' '$root' --keep" \
    "quorvel tree" "'$quorvel' '$root' --format tree" \
    "quorvel csv" "'$quorvel' '$root' --format csv" \
    "quorvel text --full" "'$quorvel' '$root' --format text --full" \
    "find+xargs wc -l" "find '$root' -type f -print0 | xargs -0 wc -l" \
    "rg -c ''" "rg -j1 -c --hidden --no-ignore '' '$root'"
}

for c in $corpora; do
  root="$corpus_dir/$c"
  out="$results/$c"
  mkdir -p "$out"
  "$floor" "$root" --keep >"$out/floor_totals.txt"
  args=()
  : >"$out/extra.tsv"
  while IFS=$'\t' read -r name cmd; do
    args+=(-n "$name" "$cmd")
    # One run each for the peak memory, the output size and the exit status.
    set +e
    /usr/bin/time -f %M -o "$out/rss.tmp" sh -c "$cmd" 2>"$out/stderr.tmp" | wc -c >"$out/bytes.tmp"
    status=${PIPESTATUS[0]}
    set -e
    rss=$(tail -n 1 "$out/rss.tmp" | tr -dc 0-9)
    warnings=$(grep -c 'walk error' "$out/stderr.tmp" || true)
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "${rss:-0}" "$(cat "$out/bytes.tmp")" "$status" \
      "$warnings" >>"$out/extra.tsv"
  done < <(commands_for "$root")
  rm -f "$out/rss.tmp" "$out/bytes.tmp" "$out/stderr.tmp"
  # Rounds rather than one block per command: each round runs every command once (a few
  # times for the fast corpora), so a change in the machine's load between rounds hits all
  # commands alike and the ratios stay fair. The first round is preceded by a warm-up, and
  # every timed run by one floor run, so that what a scan reads is in the page cache even
  # where the system pages out what has been idle for a minute.
  per_round=1
  case "$c" in big) per_round=10 ;; deep|deephalf) per_round=2 ;; esac
  echo "timing $c ($runs rounds of $per_round run(s) per command)" >&2
  for ((round = 1; round <= runs; round++)); do
    warm=0
    [ "$round" = 1 ] && warm=1
    hyperfine -i --warmup "$warm" --runs "$per_round" --style none --prepare "'$floor' '$root'" \
      --export-json "$out/round$round.json" "${args[@]}" >"$out/round$round.txt" 2>&1
  done
done

revision="$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)"
# shellcheck disable=SC2086 # one argument per corpus
python3 - "$results" "$runs" "$revision" $corpora <<'PY' | tee "$results/tables.md"
import json, os, sys

results, runs, revision, corpora = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
CAP = 2000000
per = {}
for c in corpora:
    d = os.path.join(results, c)
    totals = dict(l.split() for l in open(os.path.join(d, "floor_totals.txt")) if l.strip())
    extra = {}
    for line in open(os.path.join(d, "extra.tsv")):
        name, rss, out_bytes, status, warnings = line.rstrip("\n").split("\t")
        extra[name] = dict(rss_kb=int(rss), out=int(out_bytes), status=int(status),
                           warnings=int(warnings))
    samples, cpu = {}, {}
    for name in os.listdir(d):
        if name.startswith("round") and name.endswith(".json"):
            for r in json.load(open(os.path.join(d, name)))["results"]:
                samples.setdefault(r["command"], []).extend(r["times"])
                cpu.setdefault(r["command"], []).append((r["user"], r["system"]))
    times = {}
    for line in open(os.path.join(d, "extra.tsv")):  # table order
        name = line.split("\t")[0]
        v = sorted(samples[name])
        n = len(v)
        median = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
        user = sum(u for u, _ in cpu[name]) / len(cpu[name])
        system = sum(y for _, y in cpu[name]) / len(cpu[name])
        times[name] = dict(median=median, min=v[0], max=v[-1], n=n, user=user, system=system)
    per[c] = dict(totals=totals, extra=extra, times=times)

def mb(kb):
    return kb / 1024.0

print(f"# Whole-run benchmarks at {revision} ({runs} rounds after 1 warm-up; median wall time "
      f"over every timed run; peak RSS from one separate run)\n")
for c in corpora:
    p = per[c]
    t, e, totals = p["times"], p["extra"], p["totals"]
    entries = int(totals["entries"])
    fl, fl_rss = t["floor"]["median"], e["floor"]["rss_kb"]
    print(f"## {c}: {entries} entries ({totals['dirs']} dirs, {totals['files']} files, "
          f"{totals['symlinks']} links; {totals['hidden_skipped']} hidden names skipped), "
          f"{int(totals['bytes_read']) / 1e6:.1f} MB read by the floor\n")
    print("| command | median s | × floor | min s | max s | user s | sys s | peak RSS MB | RSS over floor, B/entry | output bytes | exit |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, r in t.items():
        x = e[name]
        over = ""
        if name.startswith("quorvel"):
            over = f"{(x['rss_kb'] - fl_rss) * 1024 / max(entries, 1):.0f}"
        print(f"| {name} | {r['median']:.3f} | {r['median'] / fl:.2f} | {r['min']:.3f} | "
              f"{r['max']:.3f} | {r['user']:.3f} | {r['system']:.3f} | {mb(x['rss_kb']):.1f} | "
              f"{over} | {x['out']} | {x['status']} |")
    print()
    # Targets.
    lines = []
    limit = 1.5 if c == "big" else 1.25
    if c in ("src", "wide", "million", "big", "hundredk"):
        for f in ("quorvel tree", "quorvel csv"):
            ratio = t[f]["median"] / fl
            budget_kb = fl_rss + CAP / 1024 + 400 * entries / 1024
            lines.append(f"- {f}: time {ratio:.2f} × floor (target ≤ {limit}) "
                         f"{'met' if ratio <= limit else 'MISSED'}; peak {mb(e[f]['rss_kb']):.1f} MB "
                         f"against a budget of {mb(budget_kb):.1f} MB (floor + cap + 400 B/entry) "
                         f"{'met' if e[f]['rss_kb'] <= budget_kb else 'MISSED'}")
    if c == "src" and "floor --keep" in t:
        copy = max(t["floor --keep"]["median"] - fl, 0.0)
        target = 1.2 * fl + copy
        q = t["quorvel text --full"]["median"]
        kept = int(totals.get("kept", 0))
        lines.append(f"- quorvel text --full: {q:.3f} s against 1.2 × floor + one copy of the kept "
                     f"text = {target:.3f} s {'met' if q <= target else 'MISSED'}; peak "
                     f"{mb(e['quorvel text --full']['rss_kb']):.1f} MB (floor --keep peaks at "
                     f"{mb(e['floor --keep']['rss_kb']):.1f} MB holding the text and its one copy; "
                     f"the kept text is {kept / 1e6:.1f} MB)")
    if lines:
        print("\n".join(lines) + "\n")

if "million" in per and "hundredk" in per:
    print("## Linearity: million against hundredk (target ≤ 12)\n")
    parts = []
    for f in ("floor", "quorvel tree", "quorvel csv", "quorvel text --full"):
        a, b = per["million"]["times"][f]["median"], per["hundredk"]["times"][f]["median"]
        ra = per["million"]["extra"][f]["rss_kb"] / max(per["hundredk"]["extra"][f]["rss_kb"], 1)
        parts.append(f"- {f}: time × {a / b:.2f} ({b:.3f} s → {a:.3f} s), peak RSS × {ra:.2f}")
    print("\n".join(parts) + "\n")

if "deep" in per:
    print("## Depth: the 10,000-deep chain" + (" against the 5,000-deep one" if "deephalf" in per else "") + "\n")
    print("| corpus | command | median s | peak RSS MB | output bytes | ns per output byte | RSS per output byte | exit |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for c in ("deephalf", "deep"):
        if c not in per:
            continue
        for f in ("floor", "quorvel tree", "quorvel csv", "quorvel text --full"):
            r, x = per[c]["times"][f], per[c]["extra"][f]
            nspb = r["median"] * 1e9 / x["out"] if x["out"] else 0
            rpb = x["rss_kb"] * 1024 / x["out"] if x["out"] else 0
            print(f"| {c} | {f} | {r['median']:.3f} | {mb(x['rss_kb']):.1f} | {x['out']} | "
                  f"{nspb:.2f} | {rpb:.2f} | {x['status']} |")
    print()
    if "deephalf" in per:
        for f in ("quorvel tree", "quorvel csv"):
            a, b = per["deep"], per["deephalf"]
            tr = a["times"][f]["median"] / b["times"][f]["median"]
            orat = a["extra"][f]["out"] / max(b["extra"][f]["out"], 1)
            rr = a["extra"][f]["rss_kb"] / max(b["extra"][f]["rss_kb"], 1)
            print(f"- {f}: depth × 2 gives output × {orat:.2f}, time × {tr:.2f}, peak RSS × {rr:.2f} "
                  f"(proportional to the output when the three agree)")
        print()
PY
echo "results in $results" >&2
