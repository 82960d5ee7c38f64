#!/usr/bin/env bash
# Builds release binaries of quorvel each without one speed device, for run_parallel.sh
# --variant, so that every device is timed with and without it in the same rounds. A
# variant is the source tree with one constant of src/util/tuning.hpp changed; nothing
# else differs. Prints NAME=BINARY for each, one per line.
#
#   bench/build_variants.sh [NAME...]      (default: all of them)
#
# The variants:
#   no-spin       idle threads sleep at once (k_idle_spin 0)
#   no-tables     the walk's threads share the process's descriptor table
#   no-room       no room made in the descriptor table before the threads start
#   no-batches    a directory's lister reads all its files itself
#   no-parts      the sort, the index and the reports on one thread
#   no-prefault   a report's memory made present by the one thread that clears it
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(no-spin no-tables no-room no-batches no-parts no-prefault)

edit_for() {
  case "$1" in
    no-spin) echo 's/k_idle_spin{[0-9]*}/k_idle_spin{0}/' ;;
    no-tables) echo 's/k_own_handle_tables = true/k_own_handle_tables = false/' ;;
    no-room) echo 's/k_handle_room = 4096/k_handle_room = 0/' ;;
    no-batches) echo 's/k_files_read_by_lister = [0-9]*/k_files_read_by_lister = static_cast<std::size_t>(-1)/' ;;
    no-parts) echo 's/k_part_least = [0-9]*/k_part_least = static_cast<std::size_t>(-1)/' ;;
    no-prefault) echo 's/k_prefault_least = [^;]*/k_prefault_least = static_cast<std::size_t>(-1)/' ;;
    *) echo "unknown variant $1" >&2; exit 2 ;;
  esac
}

for name in "${names[@]}"; do
  edit="$(edit_for "$name")"
  tree="$repo/build/variants/$name"
  mkdir -p "$tree"
  # The sources as committed or not, without builds and corpora.
  rm -rf "$tree/src-tree"
  mkdir -p "$tree/src-tree"
  (cd "$repo" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) |
    tar -xf - -C "$tree/src-tree"
  sed -i "$edit" "$tree/src-tree/src/util/tuning.hpp"
  if cmp -s "$repo/src/util/tuning.hpp" "$tree/src-tree/src/util/tuning.hpp"; then
    echo "$name: the edit changed nothing in tuning.hpp" >&2
    exit 1
  fi
  cmake -S "$tree/src-tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUORVEL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$tree/build" --target quorvel >/dev/null
  echo "$name=$tree/build/quorvel"
done
