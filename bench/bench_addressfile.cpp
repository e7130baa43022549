#include "AddressBookGenerator.h"

#include <benchmark/benchmark.h>

static void BM_Generate(benchmark::State &st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(oskelo::bench::generateAddressFile(100));
}
BENCHMARK(BM_Generate);
BENCHMARK_MAIN();
