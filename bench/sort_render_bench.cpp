// Sorting, indexing and rendering a scan result of about a million entries, built in
// memory so that only the in-process work is measured: 100 top directories of 10
// subdirectories of 1,000 files each, in a shuffled order like the one a listing gives.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "report/csv_report.hpp"
#include "report/tree_report.hpp"
#include "scan/scan.hpp"
#include "scan/sort.hpp"
#include "scan/tree_index.hpp"
#include "util/parallel.hpp"

namespace {

using quorvel::scan::Entry;
using quorvel::scan::ScanResult;

// The product of these three fixes the data size; changing one changes the per-iteration cost of
// all the benchmarks below.
constexpr std::size_t k_top = 100;
constexpr std::size_t k_sub = 10;
constexpr std::size_t k_files = 1000;

// A fixed shuffle of [first, last), the same on every run.
void shuffle(std::vector<Entry>& entries, std::size_t first, std::size_t last) {
  // An xorshift state must not be zero, since zero maps to itself. `first` is an index far smaller
  // than the constant, so the XOR cannot cancel it; it gives each range its own permutation.
  std::uint64_t state = 0x2545F4914F6CDD1Dull ^ first;
  // Fisher-Yates from the back: slot i - 1 is swapped with one of the i slots not yet fixed,
  // itself included. A range of zero or one entry is left alone; `last` below `first` would wrap
  // the unsigned difference.
  for (std::size_t i = last - first; i > 1; --i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::swap(entries[first + i - 1], entries[first + static_cast<std::size_t>(state % i)]);
  }
}

Entry make_entry(std::string rel_path, bool is_dir, std::uint64_t n) {
  Entry e;
  e.rel_path = std::move(rel_path);
  e.is_dir = is_dir;
  e.is_file = !is_dir;
  e.size_bytes = is_dir ? 4096 : 100 + n % 9000;
  if (!is_dir) {
    e.line_count = 1 + n % 300;
    e.max_line_len = 10 + n % 90;
    e.total_chars = e.line_count * 30;
  }
  return e;
}

// Entries as a walk reports them: depth first, each directory's members in a shuffled
// order like the one a hashed directory lists (`fully_shuffled`: no order at all).
std::vector<Entry> unsorted_entries(bool fully_shuffled) {
  std::vector<Entry> entries;
  entries.reserve(1 + k_top * (1 + k_sub * (1 + k_files)));
  entries.push_back(make_entry(".", true, 0));
  std::uint64_t n = 0;
  for (std::size_t d = 0; d < k_top; ++d) {
    const std::string top = "d" + std::to_string(d);
    entries.push_back(make_entry(top, true, n++));
    for (std::size_t s = 0; s < k_sub; ++s) {
      const std::string sub = top + "/sub" + std::to_string(s);
      entries.push_back(make_entry(sub, true, n++));
      const std::size_t first = entries.size();
      for (std::size_t f = 0; f < k_files; ++f)
        entries.push_back(make_entry(sub + "/file" + std::to_string(f) + ".c", false, n++));
      shuffle(entries, first, entries.size());
    }
  }
  if (fully_shuffled) shuffle(entries, 0, entries.size());
  return entries;
}

// The first call builds both lists, whichever is asked for, and they stay in memory until exit.
// They are const and shared, so a benchmark that sorts has to copy first.
const std::vector<Entry>& shared_unsorted(bool fully_shuffled = false) {
  static const std::vector<Entry> walk_order = unsorted_entries(false);
  static const std::vector<Entry> no_order = unsorted_entries(true);
  return fully_shuffled ? no_order : walk_order;
}

// Built once, on the first call. The benchmarks call it ahead of their loops, so the copy and the
// sort in here stay out of the measured time.
const ScanResult& shared_result() {
  static const ScanResult result = [] {
    std::vector<Entry> entries = shared_unsorted();
    quorvel::scan::sort_entries(entries);
    auto made = ScanResult::from_sorted("quorvel-sample", "/home/user/projects/quorvel-sample",
                                        std::move(entries), {});
    if (!made) std::abort();  // sorted just above
    return std::move(*made);
  }();
  return result;
}

// The pool of a run on this many threads, kept for every benchmark that asks for it.
quorvel::util::ThreadPool& pool_of(std::int64_t threads) {
  static std::deque<std::pair<std::int64_t, quorvel::util::ThreadPool>> pools;
  for (auto& [n, pool] : pools)
    if (n == threads) return pool;
  return pools
      .emplace_back(
          std::piecewise_construct, std::forward_as_tuple(threads),
          std::forward_as_tuple(static_cast<std::size_t>(threads), std::size_t{1} << 20, true))
      .second;
}

// The walk's entries as its threads leave them: in blocks of 4096, each with its place.
quorvel::scan::Walked walked_from(const std::vector<Entry>& entries) {
  quorvel::scan::Walked walked;
  walked.dirs.emplace_back().emplace_back(nullptr, 0, 0, false, quorvel::platform::NativeString());
  const quorvel::scan::DirNode* root = &walked.dirs.back().back();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i % 4096 == 0) {
      walked.entries.emplace_back().reserve(4096);
      walked.places.emplace_back().reserve(4096);
    }
    walked.entries.back().push_back(entries[i]);
    walked.places.back().push_back({root, static_cast<std::uint32_t>(i + 1)});
  }
  return walked;
}

// First argument 0: walk order; 1: no order at all. Second: threads.
void BM_SortEntries(benchmark::State& state) {
  const std::vector<Entry>& unsorted = shared_unsorted(state.range(0) != 0);
  quorvel::util::ThreadPool& pool = pool_of(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    quorvel::scan::Walked walked = walked_from(unsorted);
    state.ResumeTiming();
    quorvel::scan::EntryList sorted = quorvel::scan::sort_walked(std::move(walked), pool);
    benchmark::DoNotOptimize(&sorted.front());
    state.PauseTiming();
    sorted = {};  // the teardown is not part of the sort
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(unsorted.size()));
}
BENCHMARK(BM_SortEntries)
    ->ArgsProduct({{0, 1}, {1, 4, 15}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_BuildTreeIndex(benchmark::State& state) {
  const ScanResult& result = shared_result();
  for (auto _ : state) {
    std::deque<std::string> owned;
    auto tree = quorvel::scan::build_tree_index(result.entries(), owned, &pool_of(state.range(0)));
    if (!tree) {
      state.SkipWithError("build_tree_index refused the entries");
      break;
    }
    benchmark::DoNotOptimize(&*tree);
    state.PauseTiming();
    *tree = quorvel::scan::TreeNode{};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(result.entries().size()));
}
BENCHMARK(BM_BuildTreeIndex)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RenderTree(benchmark::State& state) {
  const ScanResult& result = shared_result();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = quorvel::report::render_tree(result, &pool_of(state.range(0)));
    if (!out) {
      state.SkipWithError("render_tree failed");
      break;
    }
    bytes = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(result.entries().size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderTree)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RenderCsv(benchmark::State& state) {
  const ScanResult& result = shared_result();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = quorvel::report::render_csv(result.entries(), &pool_of(state.range(0)));
    if (!out) {
      state.SkipWithError("render_csv failed");
      break;
    }
    bytes = out->size();
    benchmark::DoNotOptimize(out->data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(result.entries().size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderCsv)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
