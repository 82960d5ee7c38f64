# shellcheck shell=bash
# Shared by the whole-run benchmark scripts: options, tools, builds and corpora. Sourced,
# never run; the caller sets repo first.
# shellcheck disable=SC2034 # the variables set here are the caller's

corpus_dir="${QUORVEL_CORPUS_DIR:-$repo/bench/corpus}"
results=""
release_dir="$repo/build/release"
bench_dir="$repo/build/bench"
build=1
seed=20261220

# Takes one option every script has, setting bench_taken to the number of words it used
# (0 when the option is not one of them).
bench_option() {
  bench_taken=2
  case "$1" in
    --corpora) corpora="${2//,/ }" ;;
    --runs) runs="$2" ;;
    --corpus-dir) corpus_dir="$2" ;;
    --results) results="$2" ;;
    --release-dir) release_dir="$2" ;;
    --bench-dir) bench_dir="$2" ;;
    --seed) seed="$2" ;;
    --no-build) build=0; bench_taken=1 ;;
    *) bench_taken=0 ;;
  esac
}

# Makes the results directory (default: bench/results/<prefix><UTC time>) and the corpus
# directory, and makes the latter absolute.
bench_directories() {
  [ -n "$results" ] || results="$repo/bench/results/$1$(date -u +%Y%m%dT%H%M%SZ)"
  mkdir -p "$results" "$corpus_dir"
  corpus_dir="$(cd "$corpus_dir" && pwd)"
}

# Installs the named commands' packages with apt-get where they are missing.
# Arguments: command=package pairs.
bench_tools() {
  local missing=() pair
  for pair in "$@"; do
    command -v "${pair%%=*}" >/dev/null || missing+=("${pair#*=}")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}" >&2
    apt-get install -y "${missing[@]}" >/dev/null 2>&1 ||
      { apt-get update >/dev/null && apt-get install -y "${missing[@]}" >/dev/null; }
  fi
  [ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
}

# Builds the release binary and the bench preset (the floor and the corpus generator) and
# sets quorvel, floor and generator to their paths.
bench_build() {
  local build="$1"
  if [ "$build" = 1 ]; then
    (
      cd "$repo" || exit 1
      if [ "$release_dir" = "$repo/build/release" ]; then
        cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
      else
        cmake --preset release -B "$release_dir" >/dev/null && cmake --build "$release_dir" >/dev/null
      fi
      if [ "$bench_dir" = "$repo/build/bench" ]; then
        cmake --preset bench >/dev/null && cmake --build --preset bench >/dev/null
      else
        cmake --preset bench -B "$bench_dir" >/dev/null && cmake --build "$bench_dir" >/dev/null
      fi
    )
  fi
  quorvel="$release_dir/quorvel"
  floor="$bench_dir/bench/quorvel_floor"
  generator="$bench_dir/bench/quorvel_make_corpus"
  local tool
  for tool in "$quorvel" "$floor" "$generator"; do
    [ -x "$tool" ] || { echo "$tool is missing (build first)" >&2; exit 1; }
  done
}

# Makes each named corpus once (seeded, deterministic) under corpus_dir; a corpus is reused
# while its stamp file matches the generator version and seed.
bench_corpora() {
  declare -A need_mb=([src]=700 [wide]=500 [big]=2100 [deep]=60 [deephalf]=30 [million]=4300
                      [hundredk]=500)
  local stamp_text="quorvel-corpus 1 seed $seed" to_make=() need=0 c
  declare -A asked=()
  for c in "$@"; do
    [ -n "${need_mb[$c]:-}" ] || { echo "unknown corpus $c" >&2; exit 2; }
    # Named twice (src, warm and cold), made once: two generators would race in one tree.
    [ -z "${asked[$c]:-}" ] || continue
    asked[$c]=1
    if [ "$(cat "$corpus_dir/$c.stamp" 2>/dev/null)" != "$stamp_text" ]; then
      to_make+=("$c")
      need=$((need + need_mb[$c]))
    fi
  done
  if [ ${#to_make[@]} -gt 0 ]; then
    local free_mb
    free_mb=$(df -Pm "$corpus_dir" | awk 'NR==2 {print $4}')
    if [ "$free_mb" -lt $((need + 1024)) ]; then
      echo "${to_make[*]} need about $need MB, $corpus_dir has $free_mb MB free" >&2
      exit 1
    fi
    echo "making corpora: ${to_make[*]} (about $need MB) in $corpus_dir" >&2
    local pids=() p
    for c in "${to_make[@]}"; do
      rm -rf "${corpus_dir:?}/$c" "$corpus_dir/$c.stamp"
      "$generator" "$corpus_dir" --seed "$seed" "$c" & pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p"; done
  fi
  sync
}
