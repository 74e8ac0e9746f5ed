// The rate counters that the benchmarks of reading report.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

namespace lf::bench {

// Bytes read per iteration as bytes per second and as "MB/s"; URLs found per
// iteration as "URLs" when given.
inline void SetThroughput(benchmark::State& State, std::size_t Bytes, std::int64_t URLs = -1)
{
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * static_cast<std::int64_t>(Bytes));
    State.counters["MB/s"]
        = benchmark::Counter(double(Bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    if (URLs >= 0)
        State.counters["URLs"] = benchmark::Counter(double(URLs));
}

} // namespace lf::bench
