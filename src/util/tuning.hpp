#pragma once

// The constants that exist only for speed, in one place, each with the benchmark run that
// set it (bench/run_parallel.sh, whole runs; bench/*_bench.cpp, micro-benchmarks). A
// device that did not gain at least a few per cent in such a run is not here: it went.

#include <chrono>
#include <cstddef>

namespace quorvel::util {

// How long a thread that ran out of work looks for more before it sleeps
// (run_parallel.sh, --spin against none: see bench/README.md).
inline constexpr std::chrono::microseconds k_idle_spin{50};

// Lists shorter than this are sorted, checked and indexed in one part, and reports of
// fewer entries written on one thread: a part's hand-over costs more than it saves
// (sort_render_bench: BM_SortEntries, BM_RenderTree, BM_RenderCsv).
inline constexpr std::size_t k_part_least = 4096;
inline constexpr std::size_t k_index_part_least = k_part_least;

// Regular files a directory's lister reads itself; beyond these, its files go out in
// batches of k_file_batch that any thread may take (run_parallel.sh, the wide corpus).
inline constexpr std::size_t k_files_read_by_lister = 64;
inline constexpr std::size_t k_file_batch = 64;

// Room made in the descriptor table before the threads start (run_parallel.sh, /usr):
// more than a walk on every CPU keeps open at once.
inline constexpr std::size_t k_handle_room = 4096;

}  // namespace quorvel::util
