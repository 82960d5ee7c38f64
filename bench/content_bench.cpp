// Content analysis over 1 MB buffers held in memory, so that only the measuring is timed:
// ASCII source text, mixed UTF-8 prose, and random bytes (without NUL, so that the sniff
// lets them through to the decoder). Beside each: memchr counting line feeds over the same
// buffer, the bound no line search can beat, and a byte-at-a-time loop for contrast.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "scan/content.hpp"
#include "scan/measure.hpp"
#include "util/utf8.hpp"

namespace {

constexpr std::size_t k_size = 1 << 20;

// A fixed generator, the same on every run.
struct Rng {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

std::string fill_from(const std::string_view* pieces, std::size_t count, std::size_t line_every) {
  Rng rng;
  std::string out;
  out.reserve(k_size + 64);
  std::size_t since_break = 0;
  while (out.size() < k_size) {
    out.append(pieces[rng.below(count)]);
    if (++since_break >= 1 + rng.below(line_every)) {
      out.push_back('\n');
      since_break = 0;
    }
  }
  out.resize(k_size);
  return quorvel::util::lossy(out);  // the cut may split a character
}

const std::string& ascii_source() {
  static const std::string text = [] {
    const std::string_view pieces[] = {"    ",
                                       "if (",
                                       "count",
                                       ") {",
                                       "return ",
                                       "value;",
                                       " = ",
                                       "std::string_view",
                                       "// note ",
                                       "for (auto& x : v)",
                                       "}",
                                       "i + 1",
                                       "    ++total;",
                                       "#include <map>"};
    return fill_from(pieces, std::size(pieces), 8);
  }();
  return text;
}

const std::string& utf8_prose() {
  static const std::string text = [] {
    const std::string_view pieces[] = {
        "the ",
        "and ",
        "caf\xC3\xA9 ",
        "na\xC3\xAFve ",
        "stra\xC3\x9F"
        "e ",
        "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82 ",  // Greek
        "\xD0\xBC\xD0\xB8\xD1\x80 ",                          // Cyrillic
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ",              // Japanese
        "\xF0\x9F\x99\x82 ",                                  // emoji
        "words, ",
        "simple ",
        "sentence. "};
    return fill_from(pieces, std::size(pieces), 14);
  }();
  return text;
}

const std::string& random_bytes() {
  static const std::string bytes = [] {
    Rng rng;
    std::string out(k_size, '\0');
    for (char& c : out) c = static_cast<char>(1 + rng.below(255));
    return out;
  }();
  return bytes;
}

const std::string& corpus(std::int64_t which) {
  switch (which) {
    case 0:
      return ascii_source();
    case 1:
      return utf8_prose();
    default:
      return random_bytes();
  }
}

void name_corpus(benchmark::State& state) {
  static const char* const names[] = {"ascii_source", "utf8_prose", "random_bytes"};
  state.SetLabel(names[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(corpus(state.range(0)).size()));
}

// What the tree and CSV formats do per file: sniff and measure, keeping nothing.
void BM_MeasureDecoded(benchmark::State& state) {
  const std::string& data = corpus(state.range(0));
  for (auto _ : state) {
    bool well_formed = false;
    const auto m = quorvel::scan::measure_decoded(data, &well_formed);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(well_formed);
  }
  name_corpus(state);
}
BENCHMARK(BM_MeasureDecoded)->DenseRange(0, 2);

// What the text report and the store do: the same, then the buffer becomes the content
// (valid text is moved, not copied; random bytes are decoded into a new text).
void BM_AnalyseKept(benchmark::State& state) {
  const std::string& data = corpus(state.range(0));
  std::string buffer = data;
  for (auto _ : state) {
    auto result = quorvel::scan::analyse_bytes(std::move(buffer), false, true);
    benchmark::DoNotOptimize(result.total_chars);
    if (result.content && result.content->size() == data.size()) {
      buffer = std::move(*result.content);
    } else {
      state.PauseTiming();
      buffer = data;
      state.ResumeTiming();
    }
  }
  name_corpus(state);
}
BENCHMARK(BM_AnalyseKept)->DenseRange(0, 2);

// The bound: glibc's memchr finding every line feed, nothing else.
void BM_MemchrLineFeeds(benchmark::State& state) {
  const std::string& data = corpus(state.range(0));
  for (auto _ : state) {
    std::size_t feeds = 0;
    const char* p = data.data();
    const char* end = p + data.size();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++feeds;
      p = static_cast<const char*>(hit) + 1;
    }
    benchmark::DoNotOptimize(feeds);
  }
  name_corpus(state);
}
BENCHMARK(BM_MemchrLineFeeds)->DenseRange(0, 2);

// For contrast: lines and non-continuation bytes one byte at a time (valid text only).
void BM_ByteLoop(benchmark::State& state) {
  const std::string& data = corpus(state.range(0));
  for (auto _ : state) {
    std::uint64_t lines = 1, line = 0, longest = 0, total = 0;
    for (const char c : data) {
      if (c == '\n') {
        ++lines;
        total += line;
        longest = line > longest ? line : longest;
        line = 0;
      } else {
        line += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
      }
    }
    benchmark::DoNotOptimize(lines + longest + total + line);
  }
  name_corpus(state);
}
BENCHMARK(BM_ByteLoop)->DenseRange(0, 2);

}  // namespace
