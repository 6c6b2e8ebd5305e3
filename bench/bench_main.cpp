// The benchmark runner. `--small` (or HUSHPAD_BENCH_SMALL=1 in the
// environment) runs every benchmark on a one-minute long recording instead
// of an hour, as a quick check that the suite runs.
#include "benchdata.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    const char* env = std::getenv("HUSHPAD_BENCH_SMALL");
    bool small = env && *env && std::strcmp(env, "0") != 0;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            small = true;
        else
            args.push_back(argv[i]);
    }
    hush::bench::setSmall(small);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::AddCustomContext("long recording", hush::bench::duration(hush::bench::longSeconds() * hush::bench::kRate).toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
