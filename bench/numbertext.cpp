// Number texts per second, as the result output of a mode-1 point asks for them: a
// column of the modal table (G with 5 decimals, S with 4), a drawing-data G with 7, a
// moreprec value with 10 in plain fixed notation, and a whole number; the values move a
// little on every call.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/numberformat.h"

namespace zt {
namespace {

template <typename F>
void runtexts(benchmark::State& state, real x, real step, F text) {
    size_t length = 0;
    for (auto _ : state) {
        length += text(x).size();
        x += step;
        benchmark::DoNotOptimize(length);
    }
    state.counters["texts/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_energy5(benchmark::State& s) { runtexts(s, -2512.345678L, 0.0123L, [](real x) { return realtostr(5, true, x); }); }
void BM_entropy4(benchmark::State& s) { runtexts(s, 0.431257L, 1e-6L, [](real x) { return realtostr(4, true, x); }); }
void BM_drawingG7(benchmark::State& s) { runtexts(s, -25386.84379L, 0.0123L, [](real x) { return decimalstostr(7, x); }); }
void BM_listvalue10(benchmark::State& s) { runtexts(s, 0.1234567891L, 1e-7L, [](real x) { return fixedtostr(10, x); }); }
void BM_whole(benchmark::State& s) { runtexts(s, 12.0L, 1.0L, [](real x) { return wholetostr(x); }); }

BENCHMARK(BM_energy5);
BENCHMARK(BM_entropy4);
BENCHMARK(BM_drawingG7);
BENCHMARK(BM_listvalue10);
BENCHMARK(BM_whole);

}  // namespace
}  // namespace zt
