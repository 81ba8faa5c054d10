// Whole conversion against parse-only on large generated profiles, and the peak memory of one
// conversion measured in a child process.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lwFileConversionMacOSX.h"
#include "platform/lwXml.h"

namespace fs = std::filesystem;

namespace {

// The project's largest sample profile, grown to about `targetBytes` by repeating its
// applications, so that every data type stays as the collector writes it.
std::string MakeProfile(std::size_t targetBytes) {
    std::ifstream in(LW_BENCH_SAMPLE, std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const std::size_t items =
        sample.find("<key>_items</key>", sample.find("<string>SPApplicationsDataType</string>"));
    const std::size_t first = sample.find("\t\t\t<dict>", items);
    const std::size_t close = sample.find("\t\t</array>", first);
    if (items == std::string::npos || first == std::string::npos || close == std::string::npos) {
        std::fprintf(stderr, "%s holds no applications to repeat\n", LW_BENCH_SAMPLE);
        std::exit(1);
    }
    const std::string applications = sample.substr(first, close - first);
    std::string text = sample.substr(0, close);
    text.reserve(targetBytes + applications.size());
    while (text.size() + (sample.size() - close) < targetBytes) {
        text += applications;
    }
    return text + sample.substr(close);
}

struct Workspace {
    fs::path root;
    fs::path profile;
    fs::path data;
    std::string bytes;

    explicit Workspace(std::size_t size) {
        root = fs::temp_directory_path() /
               ("lwbench-" + std::to_string(getpid()) + "-" + std::to_string(size));
        data = root / "Data";
        fs::create_directories(data);
        profile = root / "profile.SPX";
        bytes = MakeProfile(size);
        std::ofstream(profile, std::ios::binary) << bytes;
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Workspace& SharedWorkspace(std::size_t size) {
    // Built once per size; the benchmarks measure conversion, not generation.
    static Workspace small(1u << 20);
    static Workspace large(10u << 20);
    return size <= (1u << 20) ? small : large;
}

void Convert(const Workspace& w, benchmark::State& state) {
    std::string out;
    std::string error;
    if (!ConvertSPXFile(w.profile.string(), w.data.string() + "/", out, error)) {
        state.SkipWithError(error.c_str());
    }
}

void BM_Convert(benchmark::State& state) {
    const Workspace& w = SharedWorkspace(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        Convert(w, state);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

void BM_ParseOnly(benchmark::State& state) {
    const Workspace& w = SharedWorkspace(static_cast<std::size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        auto doc = lwxml::XmlDocument::Parse(w.bytes);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.bytes.size()));
}

// The high-water mark of this process's resident memory. Unlike the child's rusage, which
// Linux carries over an exec from the forked copy, it starts afresh with the new program.
long OwnPeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// Peak resident memory of one conversion, in a fresh process of this program so that nothing
// else it did counts; a second fresh process that converts nothing gives the baseline.
long FreshProcessPeakKiB(const std::string& profile, const std::string& data) {
    int channel[2];
    if (pipe(channel) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(channel[1], STDOUT_FILENO);
        close(channel[0]);
        close(channel[1]);
        setenv("LW_BENCH_CONVERT", profile.c_str(), 1);
        setenv("LW_BENCH_DATA", data.c_str(), 1);
        execl("/proc/self/exe", "lwsorvelt_bench", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    std::string report;
    char buffer[64];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty()
               ? std::strtol(report.c_str(), nullptr, 10)
               : -1;
}

void BM_ConvertPeakMemory(benchmark::State& state) {
    const Workspace& w = SharedWorkspace(static_cast<std::size_t>(state.range(0)) << 20);
    long peakKiB = 0;
    long baseKiB = 0;
    for (auto _ : state) {
        baseKiB = FreshProcessPeakKiB("", w.data.string() + "/");
        peakKiB = FreshProcessPeakKiB(w.profile.string(), w.data.string() + "/");
        if (baseKiB < 0 || peakKiB < 0) {
            state.SkipWithError("the conversion in the child process failed");
        }
    }
    const double fileMiB = static_cast<double>(w.bytes.size()) / (1 << 20);
    const double peakMiB = static_cast<double>(peakKiB - baseKiB) / 1024.0;
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["peak_per_file_size"] = peakMiB / fileMiB;
}

}  // namespace

BENCHMARK(BM_ParseOnly)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPeakMemory)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (const char* profile = std::getenv("LW_BENCH_CONVERT")) {
        std::string out;
        std::string error;
        const char* data = std::getenv("LW_BENCH_DATA");
        if (*profile != '\0' && !ConvertSPXFile(profile, data ? data : "", out, error)) {
            return 1;
        }
        std::printf("%ld\n", OwnPeakKiB());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
