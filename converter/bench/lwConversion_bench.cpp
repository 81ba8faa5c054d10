// Conversion as a click runs it against libxml2 parsing the same bytes in memory and against
// `xmllint --noout` on the same files: a folder of the real sample profiles, profiles of 1, 10
// and 50 MB grown from their data types (one of 10 MB with lone CRs too), a profile with 80,000
// volumes, and the peak memory of one conversion measured in a child process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "lwFileConversionMacOSX.h"
#include "lwProgram.h"
#include "platform/lwXml.h"

namespace fs = std::filesystem;

namespace {

// The parse options of the converter's XML layer.
const int kLayerOptions = lwxml::XmlDocument::ParserOptions();

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// The real profiles beside the project: LW_SHARED_SAMPLES, or the folder set when configuring.
fs::path SamplesFolder() {
    const char* env = std::getenv("LW_SHARED_SAMPLES");
    return env && *env ? fs::path(env) : fs::path(LW_BENCH_SHARED_SAMPLES);
}

std::vector<fs::path> SampleProfiles() {
    std::vector<fs::path> profiles;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(SamplesFolder(), ec)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && extension == ".spx") {
            profiles.push_back(entry.path());
        }
    }
    std::sort(profiles.begin(), profiles.end());
    return profiles;
}

std::string NoSamplesMessage() {
    return "no sample profiles in " + SamplesFolder().string() +
           " (set LW_SHARED_SAMPLES or LW_BENCH_SHARED_SAMPLES); case skipped";
}

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

xmlNodePtr NextElement(xmlNodePtr n) {
    while (n && n->type != XML_ELEMENT_NODE) {
        n = n->next;
    }
    return n;
}

xmlNodePtr FirstElement(xmlNodePtr parent, const char* name) {
    for (xmlNodePtr c = NextElement(parent->children); c; c = NextElement(c->next)) {
        if (xmlStrEqual(c->name, BAD_CAST name)) {
            return c;
        }
    }
    return nullptr;
}

std::string TextOf(xmlNodePtr n) {
    xmlChar* text = xmlNodeGetContent(n);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

// The `array` that follows a dictionary's `_items` key.
xmlNodePtr ItemsOf(xmlNodePtr dict) {
    for (xmlNodePtr c = NextElement(dict->children); c; c = NextElement(c->next)) {
        if (xmlStrEqual(c->name, BAD_CAST "key") && TextOf(c) == "_items") {
            xmlNodePtr value = NextElement(c->next);
            return value && xmlStrEqual(value->name, BAD_CAST "array") ? value : nullptr;
        }
    }
    return nullptr;
}

std::string DataTypeName(xmlNodePtr dict) {
    for (xmlNodePtr c = NextElement(dict->children); c; c = NextElement(c->next)) {
        if (xmlStrEqual(c->name, BAD_CAST "key") && TextOf(c) == "_dataType") {
            xmlNodePtr value = NextElement(c->next);
            return value ? TextOf(value) : "";
        }
    }
    xmlNodePtr name = FirstElement(dict, "string");
    return name ? TextOf(name) : "";
}

std::string Serialize(xmlDocPtr doc) {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &buffer, &size, "UTF-8");
    std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return out;
}

// One profile holding each data type of the sample profiles once (the first of each name),
// its items repeated until the text is about `targetBytes` long; CR LF line ends.
std::string GrowProfile(const std::vector<fs::path>& samples, std::size_t targetBytes) {
    std::vector<Doc> sources;
    Doc frame;
    xmlNodePtr array = nullptr;
    std::vector<std::string> seen;
    // Each grown items array with a copy of the items it started with.
    std::vector<std::pair<xmlNodePtr, std::vector<xmlNodePtr>>> grown;
    for (const fs::path& sample : samples) {
        const std::string bytes = ReadAll(sample);
        Doc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                              XML_PARSE_NONET));
        xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        xmlNodePtr types = root ? FirstElement(root, "array") : nullptr;
        if (!types) {
            continue;
        }
        if (!frame) {
            frame.reset(xmlCopyDoc(doc.get(), 1));
            array = FirstElement(xmlDocGetRootElement(frame.get()), "array");
            while (array->children) {
                xmlNodePtr c = array->children;
                xmlUnlinkNode(c);
                xmlFreeNode(c);
            }
        }
        for (xmlNodePtr dict = NextElement(types->children); dict; dict = NextElement(dict->next)) {
            const std::string name = DataTypeName(dict);
            if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) {
                continue;
            }
            seen.push_back(name);
            xmlAddChild(array, xmlNewDocText(frame.get(), BAD_CAST "\n\t"));
            xmlNodePtr copy = xmlDocCopyNode(dict, frame.get(), 1);
            xmlAddChild(array, copy);
            if (xmlNodePtr items = ItemsOf(copy)) {
                std::vector<xmlNodePtr> originals;
                for (xmlNodePtr c = items->children; c; c = c->next) {
                    originals.push_back(xmlDocCopyNode(c, frame.get(), 1));
                }
                grown.emplace_back(items, std::move(originals));
            }
        }
        sources.push_back(std::move(doc));
    }
    if (!frame) {
        throw std::runtime_error("the sample profiles hold no data types");
    }
    xmlAddChild(array, xmlNewDocText(frame.get(), BAD_CAST "\n"));
    auto repeatItems = [&] {
        for (auto& [items, originals] : grown) {
            for (xmlNodePtr c : originals) {
                xmlAddChild(items, xmlDocCopyNode(c, frame.get(), 1));
            }
        }
    };
    const std::size_t once = Serialize(frame.get()).size();
    repeatItems();
    const std::size_t perRepeat = std::max<std::size_t>(1, Serialize(frame.get()).size() - once);
    for (std::size_t size = once + perRepeat; size + perRepeat / 2 < targetBytes;
         size += perRepeat) {
        repeatItems();
    }
    for (auto& entry : grown) {
        for (xmlNodePtr c : entry.second) {
            xmlFreeNode(c);
        }
    }
    return WithCrLf(Serialize(frame.get()));
}

// `text` with a lone CR put into each of its first `count` string values, as profiles that hold
// CRs have them; any lone CR makes the converter re-join the whole text's lines.
std::string WithLoneCrs(std::string text, int count) {
    const std::string tag = "<string>";
    for (std::size_t at = 0; count > 0 && (at = text.find(tag, at)) != std::string::npos;) {
        at += tag.size();
        if (at + 1 < text.size() && text[at] != '<' && text[at + 1] != '<') {
            text.insert(at + 1, "\r");
            --count;
        }
    }
    return text;
}

// A folder of profiles beside a Data folder on the same disk, as a click finds them.
struct Workspace {
    fs::path root;
    fs::path data;
    std::vector<fs::path> profiles;
    std::vector<std::string> bytes;

    explicit Workspace(const std::string& name) {
        root = fs::temp_directory_path() / ("lwbench-" + std::to_string(getpid()) + "-" + name);
        data = root / "Data";
        fs::create_directories(root / "Files");
        fs::create_directories(data);
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Add(const std::string& fileName, std::string text) {
        profiles.push_back(root / "Files" / fileName);
        WriteAll(profiles.back(), text);
        bytes.push_back(std::move(text));
    }
    std::size_t TotalBytes() const {
        std::size_t total = 0;
        for (const std::string& b : bytes) {
            total += b.size();
        }
        return total;
    }
};

double Milliseconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The best of a few runs: the figures compare work, not the noise of the machine.
double BestMilliseconds(int runs, const std::function<void()>& run) {
    double best = Milliseconds(run);
    for (int i = 1; i < runs; ++i) {
        best = std::min(best, Milliseconds(run));
    }
    return best;
}

// The files converted one after the other into Data, as a click does, in a fresh process of
// this program: like the xmllint figure it starts with a new heap and counts the start-up.
void ConvertAll(const Workspace& w) {
    std::string list;
    for (const fs::path& profile : w.profiles) {
        list += profile.string() + "\n";
    }
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        setenv("LW_BENCH_CONVERT", list.c_str(), 1);
        setenv("LW_BENCH_DATA", (w.data.string() + "/").c_str(), 1);
        execl("/proc/self/exe", "lwsorvelt_bench", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the conversion in the child process failed");
    }
}

void ParseAll(const Workspace& w) {
    for (const std::string& b : w.bytes) {
        Doc doc(
            xmlReadMemory(b.data(), static_cast<int>(b.size()), nullptr, nullptr, kLayerOptions));
        if (!doc) {
            throw std::runtime_error("xmlReadMemory failed");
        }
    }
}

// One `xmllint --noout` process over all the files, as it would be run by hand.
void XmllintAll(const Workspace& w) {
    std::vector<std::string> args = {"xmllint", "--noout"};
    for (const fs::path& p : w.profiles) {
        args.push_back(p.string());
    }
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp("xmllint", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                     ? "xmllint not found (install libxml2-utils)"
                                     : "xmllint --noout failed");
    }
}

// The three figures of one workspace, each the best of `runs`.
void Compare(benchmark::State& state, const Workspace& w, int runs) {
    double convert = 0, parse = 0, xmllint = 0;
    try {
        for (auto _ : state) {
            // Taken in turns, so that a busy spell of the machine weighs on all three alike.
            convert = parse = xmllint = std::numeric_limits<double>::infinity();
            for (int i = 0; i < runs; ++i) {
                convert = std::min(convert, Milliseconds([&] { ConvertAll(w); }));
                parse = std::min(parse, Milliseconds([&] { ParseAll(w); }));
                xmllint = std::min(xmllint, Milliseconds([&] { XmllintAll(w); }));
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["files"] = static_cast<double>(w.profiles.size());
    state.counters["MiB"] = static_cast<double>(w.TotalBytes()) / (1 << 20);
    state.counters["convert_ms"] = convert;
    state.counters["xmlReadMemory_ms"] = parse;
    state.counters["xmllint_ms"] = xmllint;
    state.counters["convert_per_xmllint"] = convert / xmllint;
}

void BM_SamplesFolder(benchmark::State& state) {
    const std::vector<fs::path> samples = SampleProfiles();
    if (samples.empty()) {
        state.SkipWithError(NoSamplesMessage().c_str());
        return;
    }
    Workspace w("samples");
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::string text = ReadAll(samples[i]);
        w.Add(samples[i].filename().string(), i % 2 == 1 ? WithCrLf(text) : text);
    }
    Compare(state, w, 10);
}

void BM_GrownProfile(benchmark::State& state) {
    const std::vector<fs::path> samples = SampleProfiles();
    if (samples.empty()) {
        state.SkipWithError(NoSamplesMessage().c_str());
        return;
    }
    Workspace w("grown-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1)));
    w.Add("grown.SPX",
          WithLoneCrs(GrowProfile(samples, static_cast<std::size_t>(state.range(0)) << 20),
                      static_cast<int>(state.range(1))));
    Compare(state, w, state.range(0) >= 50 ? 3 : 5);
}

// Serial-ATA buses whose disks hold 80,000 volumes in all.
std::string VolumesProfile(int buses, int disksPerBus, int volumesPerDisk) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n<dict>\n"
        "<key>_dataType</key><string>SPSerialATADataType</string>\n<key>_items</key><array>\n";
    int volume = 0;
    for (int b = 0; b < buses; ++b) {
        text += "<dict><key>_name</key><string>SATA Bus " + std::to_string(b) +
                "</string><key>_items</key><array>\n";
        for (int d = 0; d < disksPerBus; ++d) {
            text += "<dict><key>_name</key><string>Disk</string><key>volumes</key><array>\n";
            for (int v = 0; v < volumesPerDisk; ++v, ++volume) {
                text += "<dict><key>_name</key><string>Volume " + std::to_string(volume) +
                        "</string><key>bsd_name</key><string>disk" + std::to_string(d) + "s" +
                        std::to_string(v) +
                        "</string><key>free_space</key><string>1.5 GB</string>"
                        "<key>size</key><string>2 GB</string></dict>\n";
            }
            text += "</array></dict>\n";
        }
        text += "</array></dict>\n";
    }
    return text + "</array>\n</dict>\n</array>\n</plist>\n";
}

void BM_Volumes(benchmark::State& state) {
    Workspace w("volumes");
    w.Add("volumes.SPX", VolumesProfile(4, 250, 80));
    double convert = 0;
    try {
        for (auto _ : state) {
            convert = BestMilliseconds(3, [&] { ConvertAll(w); });
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["volumes"] = 4 * 250 * 80;
    state.counters["MiB"] = static_cast<double>(w.TotalBytes()) / (1 << 20);
    state.counters["convert_ms"] = convert;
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
    const std::vector<fs::path> samples = SampleProfiles();
    if (samples.empty()) {
        state.SkipWithError(NoSamplesMessage().c_str());
        return;
    }
    Workspace w("memory");
    w.Add("grown.SPX", GrowProfile(samples, static_cast<std::size_t>(state.range(0)) << 20));
    const std::string data = w.data.string() + "/";
    long peakKiB = 0;
    long baseKiB = 0;
    for (auto _ : state) {
        baseKiB = FreshProcessPeakKiB("", data);
        peakKiB = FreshProcessPeakKiB(w.profiles[0].string(), data);
        if (baseKiB < 0 || peakKiB < 0) {
            state.SkipWithError("the conversion in the child process failed");
        }
    }
    const double fileMiB = static_cast<double>(w.TotalBytes()) / (1 << 20);
    const double peakMiB = static_cast<double>(peakKiB - baseKiB) / 1024.0;
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["peak_per_file_size"] = peakMiB / fileMiB;
}

// In a child process: converts each file of LW_BENCH_CONVERT (one path a line) into
// LW_BENCH_DATA and prints the peak resident memory.
int ConvertInChild(const char* profiles) {
    StartProgram();
    const char* data = std::getenv("LW_BENCH_DATA");
    std::string list = profiles;
    for (std::size_t start = 0, end; start < list.size(); start = end + 1) {
        end = list.find('\n', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string out;
        std::string error;
        const std::string profile = list.substr(start, end - start);
        if (!profile.empty() && !ConvertSPXFile(profile, data ? data : "", out, error)) {
            std::fprintf(stderr, "%s: %s\n", profile.c_str(), error.c_str());
            return 1;
        }
    }
    std::printf("%ld\n", OwnPeakKiB());
    return 0;
}

}  // namespace

BENCHMARK(BM_SamplesFolder)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrownProfile)
    ->ArgNames({"MiB", "lone_CRs"})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({50, 0})
    ->Args({10, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volumes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertPeakMemory)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (const char* profiles = std::getenv("LW_BENCH_CONVERT")) {
        return ConvertInChild(profiles);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
