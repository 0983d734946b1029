// Speed of the scenes' frame loops. Each case stands beside a plain copy of
// the same memory in the same run, so the ratios hold across machines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void BM_CopyScreen(benchmark::State& state) {
    std::vector<std::uint8_t> from(64000, 1), to(64000);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyScreen);

}  // namespace
