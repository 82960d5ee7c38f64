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
// Members of a long listing after which, while other threads wait for work, its files so
// far go out in batches before the rest is listed (run_parallel.sh, the wide corpus).
inline constexpr std::size_t k_listing_step = 4096;

// Room made in the descriptor table before the threads start, so that it never grows
// while they run (run_parallel.sh, /usr); 0 makes none. The walk's threads keep within
// it however many there are.
inline constexpr std::size_t k_handle_room = 4096;

// A report's text at least this long gets its fresh pages made present on every thread
// before it is cleared, rather than one page fault after another on the thread that
// clears it (run_parallel.sh, million, tree and csv).
inline constexpr std::size_t k_prefault_least = std::size_t{4} << 20;

// Whether the walk's threads keep their handles in descriptor tables of their own
// (run_parallel.sh, million and wide).
inline constexpr bool k_own_handle_tables = true;

}  // namespace quorvel::util
