// Text conversion runs on every path, log line and XML attribute. Figures are bytes per
// second of UTF-8 input, beside a plain copy of the same bytes as the reference.
#include "QVString.h"
#include "QVUnicode.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Measures conversion from UTF-8 to UTF-16, and a round trip back to UTF-8, against a memcpy of
// the same text. Pieces with characters of one to four bytes are drawn from a fixed seed, so every
// benchmark sees identical input at a given size. Whole pieces are added until the size is
// reached, so the text may run a few bytes over and never ends inside a character.
std::string MixedText(size_t bytes) {
  const char* pieces[] = {"Quarterly review ", "caf\xC3\xA9 ", "\xE6\x97\xA5\xE6\x9C\xAC ",
                          "\xF0\x9F\x98\x80 ", "slide 12/40 "};
  std::mt19937 random(7);
  std::string text;
  while (text.size() < bytes) {
    text += pieces[random() % 5];
  }
  return text;
}

void BM_ReferenceCopy(benchmark::State& state) {
  const std::string text = MixedText(static_cast<size_t>(state.range(0)));
  // Sized before the loop, so the reference times the copying without an allocation.
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_UTF8ToUTF16(benchmark::State& state) {
  const std::string text = MixedText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(QVUTF8ToUTF16(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RoundTrip(benchmark::State& state) {
  const std::string text = MixedText(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(QVString(text).GetUTF8String());
  }
  // The input counts once per iteration, although it is converted in both directions.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_ReferenceCopy)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_UTF8ToUTF16)->Arg(64)->Arg(64 << 10);
BENCHMARK(BM_RoundTrip)->Arg(64)->Arg(64 << 10);

}  // namespace

BENCHMARK_MAIN();
