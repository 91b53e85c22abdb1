// Model file load and save of a generated XY model of 200,000 nodes and 300,000 edges, beside
// reading and writing the same bytes raw. Each run reports its time and the process's peak
// resident memory so far (getrusage ru_maxrss); the summary prints the load / raw-read ratio
// (a read into a string of the file's size, and a read through a string stream) and the
// save / raw-write ratio.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/BenchSupport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNodes = 200000;
constexpr int kEdges = 300000;

using benchsupport::PeakMegabytes;

const fs::path& Folder()
{
    static const fs::path folder = benchsupport::MakeTempFolder("korvo_model_io_bench_");
    return folder;
}

// A jittered grid of nodes, each joined to its right and upper neighbour until the edge
// count is reached; coordinates with full double digits, as a run leaves them.
const std::string& ModelFile()
{
    static const std::string file = [] {
        CMekonData model;
        model.m_Dimension = 1;
        model.m_Version = 2;
        const int side = 448;   // 448 x 448 > 200,000
        for (int id = 1; id <= kNodes; ++id) {
            const int i = (id - 1) % side, j = (id - 1) / side;
            const double x = i * 10.0 + 0.123456789 * ((id * 7919LL) % 97),
                         y = j * 10.0 - 0.987654321 * ((id * 104729LL) % 89);
            model.AddNodeXYZ(id, x, y, 0.0);
            Node& n = *model.FindNode(id);
            n.m_Current[0] += 1e-3 / 3.0;
            n.m_Age = id * 0.001;
        }
        int edge = 1;
        for (int id = 1; id <= kNodes && edge <= kEdges; ++id) {
            const int i = (id - 1) % side;
            if (i + 1 < side && id + 1 <= kNodes) model.AddEdge(0, edge++, id, id + 1);
            if (edge <= kEdges && id + side <= kNodes) model.AddEdge(0, edge++, id, id + side);
        }
        for (auto& [id, e] : model.m_Edges) {
            auto& e2 = static_cast<CSEdge2DA&>(*e);
            e2.m_Cell1 = id;
            e2.m_Cell2 = 10000001;
            e2.m_Orientation = 0;
        }
        model.RebuildNodeEdgeLookup();
        const std::string path = (Folder() / "model.txt").string();
        model.SaveModel(path);
        return path;
    }();
    return file;
}

// The whole file into one string of its size: the fastest plain read.
std::string ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The same bytes through a C++ stream buffer into a string stream, the usual way to slurp a file.
std::string ReadStream(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

double g_load = 0, g_save = 0, g_rawRead = 0, g_streamRead = 0, g_rawWrite = 0;

void Record(benchmark::State& state, double& slot, double seconds)
{
    slot = seconds;
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_LoadModel(benchmark::State& state)
{
    const std::string path = ModelFile();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CMekonData model(path);
        const int status = model.LoadModel(false);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (status != 3) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.m_Nodes.size());
    }
    Record(state, g_load, total / state.iterations());
}

void BM_SaveModel(benchmark::State& state)
{
    CMekonData model(ModelFile());
    model.LoadModel(false);
    const std::string out = (Folder() / "saved.txt").string();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (model.SaveModel(out) != 3) state.SkipWithError("save failed");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, g_save, total / state.iterations());
}

void BM_RawRead(benchmark::State& state)
{
    const std::string path = ModelFile();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::string bytes = ReadRaw(path);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
    Record(state, g_rawRead, total / state.iterations());
}

void BM_StreamRead(benchmark::State& state)
{
    const std::string path = ModelFile();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::string bytes = ReadStream(path);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(bytes.data());
    }
    Record(state, g_streamRead, total / state.iterations());
}

void BM_RawWrite(benchmark::State& state)
{
    const std::string bytes = ReadRaw(ModelFile());
    const std::string out = (Folder() / "raw.txt").string();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Record(state, g_rawWrite, total / state.iterations());
}

// Loading first, so that its peak memory is its own (the counter is the process's peak).
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveModel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // "--keep=<folder>": the generated and the saved model files are copied there before the
    // temporary folder goes, so that the files of two builds can be compared byte by byte.
    std::string keep;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).substr(0, 7) == "--keep=") keep = argv[i] + 7;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("model file: %.1f MB, %d nodes, %d edges\n",
                fs::exists(ModelFile()) ? fs::file_size(ModelFile()) / 1e6 : 0.0, kNodes, kEdges);
    if (g_rawRead > 0 && g_load > 0) std::printf("load / raw read:  %.2f\n", g_load / g_rawRead);
    if (g_streamRead > 0 && g_load > 0) std::printf("load / stream read:  %.2f\n", g_load / g_streamRead);
    if (g_rawWrite > 0 && g_save > 0) std::printf("save / raw write: %.2f\n", g_save / g_rawWrite);
    std::printf("peak memory: %.1f MB\n", PeakMegabytes());
    if (!keep.empty()) {
        std::error_code ec;
        fs::create_directories(keep, ec);
        for (const char* name : {"model.txt", "saved.txt"})
            if (fs::exists(Folder() / name))
                fs::copy_file(Folder() / name, fs::path(keep) / name, fs::copy_options::overwrite_existing, ec);
    }
    fs::remove_all(Folder());
    return 0;
}
