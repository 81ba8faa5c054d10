// Loading settings files with many children: the walk by index over the root's children must
// grow linearly with their number.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ClientSettings.h"

namespace fs = std::filesystem;

namespace {

// LWClient.xml beside this program, as the program reads it: `children` empty elements and the
// three settings at the end, so that the whole walk is needed to find them.
void WriteSettingsFile(std::int64_t children) {
    std::string xml = "<Settings>";
    xml.reserve(static_cast<std::size_t>(children) * 4 + 200);
    for (std::int64_t i = 0; i < children; ++i) {
        xml += "<e/>";
    }
    xml +=
        "<DestinationType>Webservice</DestinationType><DestinationURL>http://lw.example/ws"
        "</DestinationURL><DestinationPath>/Volumes/Inv</DestinationPath></Settings>";
    const fs::path path =
        fs::read_symlink("/proc/self/exe").parent_path() / ClientSettings::kSettingsFileName;
    std::ofstream(path, std::ios::binary) << xml;
}

void BM_LoadFromFile(benchmark::State& state) {
    WriteSettingsFile(state.range(0));
    for (auto _ : state) {
        ClientSettings settings;
        settings.LoadFromFile();
        if (settings.DestinationPath() != QStringLiteral("/Volumes/Inv")) {
            state.SkipWithError("the settings at the end were not loaded");
        }
        benchmark::DoNotOptimize(settings);
    }
    state.SetComplexityN(state.range(0));
    state.counters["children"] = static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_LoadFromFile)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
