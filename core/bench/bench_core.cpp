/*
 * Times the age calculation and the age phrase. Inputs pass through DoNotOptimize inside each
 * loop, so the compiler must assume they changed and cannot compute a result once and reuse it.
 */
#include <benchmark/benchmark.h>

#include "age_calc.h"
#include "age_string.h"

namespace {

void BM_ComputeAgesMale(benchmark::State& state) {
    core::Assessment a;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(core::ComputeAges(a));
    }
}
BENCHMARK(BM_ComputeAgesMale);

void BM_ComputeAgesFemale(benchmark::State& state) {
    core::Assessment a;
    a.Sex = core::Gender::Female;
    // Pulse pressure -200 gives a biological age of -67.53, so this run covers negative ages and
    // band 0.
    a.Systolic = 40;
    a.Diastolic = 240;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(core::ComputeAges(a));
    }
}
BENCHMARK(BM_ComputeAgesFemale);

// What the result window pays for its explanation; the plain calls above must not pay it.
void BM_ComputeAgesWithBreakdown(benchmark::State& state) {
    core::Assessment a;
    core::AgeBreakdown b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(core::ComputeAges(a, b));
        // Makes the stored terms count as used, so that writing them is not optimized away.
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(BM_ComputeAgesWithBreakdown);

void BM_AgeString(benchmark::State& state) {
    std::int16_t n = -38;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(core::AgeString(n));
    }
}
BENCHMARK(BM_AgeString);

}  // namespace
