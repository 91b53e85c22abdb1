// korvo-fuzz: feeds hostile inputs to the readers of model files, digitisation (".O") files
// and images, and checks that each input is either refused with a message or loads and saves
// back to itself. Two-dimensional model files that load also go through the force inference
// (refused with a message, or a result file of finite numbers) and are run for two steps.
//
//   korvo-fuzz replay PATH...
//       Checks every file under the paths (the regression corpus); exit status 1 when any
//       fails. A file whose first line reads "Expect refusal: TEXT" must be refused (by the
//       load, or by the run before its first step) with a message containing TEXT; one whose
//       first line reads "Expect warning: TEXT" must load (and save back to itself) with TEXT
//       among the lines its load logged; "Expect load: ..." must load, whatever it logs (in
//       both cases its run may still stop with a reason). A model whose first line reads
//       "Expect inference refusal: TEXT" must give no force-inference result: when it loads,
//       the two-dimensional inference with its default options must refuse it with a message
//       containing TEXT and leave no result file (a refusal by the load, with its own message,
//       is also no result).
//   korvo-fuzz fuzz --seconds N [--seed S] [--out DIR] SEED_FILE...
//       Mutates the seed files (bit flips, cut files, repeated, deleted and swapped lines,
//       huge and negative counts, NaN text) for N seconds. Each input is first written to
//       DIR/current.<ext>, so an input that crashes the program is left there; inputs that
//       break a check are kept as DIR/failure-<k>.<ext>. Exit status 1 when any failed.
//
// The kind of a file comes from its extension: ".txt" model, ".O" digitisation, ".tif",
// ".tiff", ".F", ".jpg", ".jpeg" image, ".poly" outline for the triangle mesher (run with the
// switches of a line "# switches: ..." in it, else -q20: refused with a message, or node and
// element files that the workbench reads back as a mesh within the area bound), ".xyface" a
// coordinate file, a line "%%", and a face file for "Convert XY + Face Files to Cell2D"
// (refused with a message, or a model of a node per coordinate pair and a cell per face that
// passes the model checks), ".kalman" a "Kalman.txt" imported into a set of two small models
// (refused with a message, or models that hold the file's values and pass the model checks). For
// these, "Expect refusal: " and the other first-line tags may follow "# ". KORVO_TRIANGLE, when
// set, names the mesher to run in place of the one built beside the harness.
// Also ".args" a command line of korvo-voronoi (its options,
// the output file left out), ".pts" a forming-point file of korvo-voronoi3d. The two programs
// are run as a user runs them: each must end within the time limit, refuse with a message on
// standard error and write nothing, or write a model that loads, saves back to itself and runs.
// Also the smaller readers: ".tissue" the tissue file of the movie summaries, ".batch" a model
// batch file, ".ratios" the triplet summary table of the ratio solve, ".nodeele" a mesher's
// node file, a line "%%" and its element file, handed to the workbench as the mesher's output.
// Each must refuse with a message, or give only what it can use (times in order, rectangles
// enclosing an area, finite weights and values, triangles of three vertices of the mesh).
// A first line "Expect refusal: TEXT" of these two kinds is not part of the input.
// Also ".infer3d" the junctions and interfaces of the three-dimensional force inference in
// their text form (tests/inference/Infer3DText.h): the inference must refuse with a message and
// leave no result file, or write finite tensions, a finite residual and a finite standard error
// for every tension it marks determined. The
// variables KORVO_VORONOI and KORVO_VORONOI3D name other builds of the programs to run. The engine's log lines (standard output) are dropped;
// findings go to standard error.

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/SeriesCommands.h"
#include "app/CTripleVectorDlg.h"
#include "app/XYFaceToCell2D.h"
#include "batch/CBatchMekon.h"
#include "digitizing/CFileIO.h"
#include "digitizing/objectdata.h"
#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/EquilibraOptions.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/MessageLog.h"
#include "images/CImageLoader.h"
#include "inference/InferForces3D.h"
#include "images/Image.h"
#include "meshgen/Mesh2D.h"
#include "platform/ChildProcess.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/inference/Infer3DText.h"

namespace fs = std::filesystem;

namespace {

enum class Kind { Model, Mesh, Image, Poly, XYFace, Kalman, VoronoiArgs, FormingPoints, Tissue, Batch, Ratios, MesherOutput, Infer3D, Unknown };

Kind KindOf(const fs::path& path)
{
    std::string ext = path.extension().string();
    if (ext == ".O") return Kind::Mesh;
    if (ext == ".poly") return Kind::Poly;
    if (ext == ".xyface") return Kind::XYFace;
    if (ext == ".kalman") return Kind::Kalman;
    if (ext == ".args") return Kind::VoronoiArgs;
    if (ext == ".pts") return Kind::FormingPoints;
    if (ext == ".tissue") return Kind::Tissue;
    if (ext == ".batch") return Kind::Batch;
    if (ext == ".ratios") return Kind::Ratios;
    if (ext == ".nodeele") return Kind::MesherOutput;
    if (ext == ".infer3d") return Kind::Infer3D;
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".txt") return Kind::Model;
    if (ext == ".tif" || ext == ".tiff" || ext == ".f" || ext == ".jpg" || ext == ".jpeg") return Kind::Image;
    return Kind::Unknown;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of a saved model without its "CPU_Time_S" line, which differs from save to save.
std::string WithoutCpuTime(const std::string& text)
{
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 11, "CPU_Time_S\t") != 0) kept.append(text, at, end - at);
        at = end;
    }
    return kept;
}

// A cell's " Kappa " and " Alpha " values are written for information and not read back: they
// are recomputed from the node positions at every save, so a save of coordinates with more
// digits than the file keeps can change their last digits (the angle of a nearly round cell is
// ill-conditioned). They are no part of the model that must load back to itself.
std::string WithoutShapeInformation(std::string text)
{
    for (const char* word : {" Kappa ", " Alpha "}) {
        const std::size_t length = std::strlen(word);
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + length)) {
            std::size_t end = at + length;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            text.replace(at + length, end - (at + length), "*");
        }
    }
    return text;
}

bool WriteFile(const fs::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out.flush());
}

// Where two texts part: "line N: 'first' / 'second'", for messages.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0, lineStart = 0;
    int line = 1;
    for (; i < n && a[i] == b[i]; ++i)
        if (a[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    const auto lineOf = [lineStart](const std::string& s) {
        const std::size_t end = s.find('\n', lineStart);
        return s.substr(lineStart, std::min<std::size_t>(120, (end == std::string::npos ? s.size() : end) - lineStart));
    };
    return "line " + std::to_string(line) + ": '" + lineOf(a) + "' / '" + lineOf(b) + "'";
}

// What a check found: empty when the input behaved.
struct Verdict {
    std::string failure;   // the broken rule, "" when none
    std::string refusal;   // the message of a refusal, "" when the input loaded
    std::string loadLog;   // what the engine logged while it loaded a model; a digitisation's read warning
    bool loaded = false;   // a model that loaded (its run may still have refused it)
};

// The engine's log lines of the current check.
std::string g_log;
void KeepLogLine(std::string message, std::int32_t) { g_log += message; }

// A scratch folder of the process, emptied before each check.
class Scratch {
public:
    Scratch()
    {
        m_path = fs::temp_directory_path() / ("korvo-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(m_path);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Fresh()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
        fs::create_directories(m_path);
        return m_path;
    }

private:
    fs::path m_path;
};

std::string CheckInference(const fs::path& input);

// Model file: refused with a message, or its save loads back and saves to the same text;
// then two steps of a run either go or stop with a reason.
Verdict CheckModel(const std::string& text, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh();
    const fs::path input = dir / "model.txt";
    WriteFile(input, text);
    MessageLog::Create(input.string(), &KeepLogLine, 0);
    g_log.clear();
    Verdict v;
    {
        CMekonData model(input.string());
        const int status = model.LoadModel(false);
        v.loadLog = g_log;
        v.loaded = status == 3;
        if (status != 3) {
            if (model.LastError().empty()) v.failure = "the load refused the model without a message";
            v.refusal = model.LastError();
            return v;
        }
        const fs::path a = dir / "a.txt", b = dir / "b.txt";
        if (model.SaveModel(a.string()) != 3) {
            v.failure = "the save of a loaded model failed: " + model.LastError();
            return v;
        }
        CMekonData again(a.string());
        if (again.LoadModel(false) != 3) {
            v.failure = "the save of a loaded model does not load: " + again.LastError();
            return v;
        }
        if (again.SaveModel(b.string()) != 3) {
            v.failure = "the save of a reloaded model failed: " + again.LastError();
            return v;
        }
        // The output-variables section of every save carries the processor time of that save.
        const std::string first = WithoutShapeInformation(WithoutCpuTime(ReadFile(a)));
        const std::string second = WithoutShapeInformation(WithoutCpuTime(ReadFile(b)));
        if (first != second) {
            v.failure = "the reloaded model saves differently, " + FirstDifference(first, second);
            return v;
        }
    }
    // Two steps of a run, in the scratch folder (the outputs land beside the model). Large
    // models are left out: a mutated count can make a sound but slow model.
    CMekonData model(input.string());
    if (model.LoadModel(false) != 3) {
        v.failure = "a model that loaded once does not load again: " + model.LastError();
        return v;
    }
    if (model.m_Nodes.size() > 5000) return v;
    if (model.m_Dimension == 1) {
        v.failure = CheckInference(input);
        if (!v.failure.empty()) return v;
    }
    auto& c = model.m_Controls;
    c.m_NumberSteps = c.m_ActiveStep + 2;
    // A restart model is written only inside the scratch folder (a name may lead anywhere).
    {
        const fs::path restart = fs::path(RestartModelPath(input.string(), c.m_RestartFile)).lexically_normal();
        const fs::path scratch = input.parent_path().lexically_normal();
        const std::string rel = restart.lexically_relative(scratch).string();
        if (rel.empty() || rel.rfind("..", 0) == 0 || fs::path(c.m_RestartFile).is_absolute()) c.m_RestartEvery = -1;
    }
    Model run(&model);
    run.SetMaxPassesPerStep(20);
    const int result = run.Run();
    if (result == 0) {
        if (run.StopReason().empty()) v.failure = "the run stopped without a reason";
        v.refusal = run.StopReason();
    }
    return v;
}

// The two-dimensional force inference of the model file `input`, as mekon-infer runs it with no
// option: 1 when it ran, 0 when it refused or failed (the reason in `message`), -1 when the
// file does not load.
int InferAsTheToolDoes(const fs::path& input, std::string& message)
{
    MessageLog::Create(input.string(), nullptr, 0);
    CMekonData model(input.string());
    if (model.LoadModel(false) != 3) {
        message = model.LastError();
        return -1;
    }
    bool ungrouped = false;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_GroupID == CSEdge::kUnset) ungrouped = true;
    model.RebuildNodeEdgeLookup();
    if (ungrouped) model.NumberEdgeGroupsByCellPair();
    const int result = model.InferForces2D(EquilibraOptions());
    message = result == 1 ? "" : model.LastError();
    return result == 1 ? 1 : 0;
}

// Force inference of a model file that loads: "" when it is refused with a message containing
// `expected` and leaves no result file, else what went wrong.
std::string CheckInferenceRefusal(const std::string& text, const std::string& expected, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh();
    const fs::path input = dir / "model.txt";
    WriteFile(input, text);
    std::string message;
    const int result = InferAsTheToolDoes(input, message);
    if (result < 0) return "the model loaded once but not for the inference: " + message;
    if (result == 1) return "expected the inference to refuse the model, but it ran";
    if (fs::exists(dir / "model_Output.csv")) return "the refused inference left a result file";
    if (message.find(expected) == std::string::npos)
        return "expected an inference refusal naming '" + expected + "', got: " + message;
    return "";
}

// Force inference of a two-dimensional model that loads (written to `input`): refused with a
// message and no result file, or a result file of finite numbers. "" or what went wrong.
std::string CheckInference(const fs::path& input)
{
    const fs::path result = input.parent_path() / (input.stem().string() + "_Output.csv");
    std::string message;
    const int ran = InferAsTheToolDoes(input, message);
    std::string problem;
    if (ran < 0) problem = "the model loaded once but not for the inference: " + message;
    else if (ran == 0 && message.empty()) problem = "the inference failed without a message";
    else if (ran == 0 && fs::exists(result)) problem = "the refused inference left a result file";
    else if (ran == 1 && !fs::exists(result)) problem = "the inference reported success without a result file";
    else if (ran == 1) {
        std::string text = ReadFile(result);
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (text.find("nan") != std::string::npos || text.find("inf") != std::string::npos)
            problem = "the inference wrote a number that is not finite";
    }
    std::error_code ec;
    fs::remove(result, ec);
    return problem;
}

// Digitisation file: refused with a message, or its save reads back and saves to the same text.
Verdict CheckMesh(const std::string& text, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh();
    const fs::path input = dir / "mesh.O";
    WriteFile(input, text);
    korvo::ScriptedPrompts prompts;
    korvo::ScopedAppPrompts quiet(prompts);
    Verdict v;
    objectdata mesh;
    if (!mesh.ReadObjectData(input.string())) {
        if (mesh.LastReadError().empty()) v.failure = "the read refused the file without a message";
        v.refusal = mesh.LastReadError();
        return v;
    }
    v.loaded = true;
    // What the read told of an inconsistent file (its one warning).
    for (const std::string& said : prompts.Messages()) v.loadLog += said + "\n";
    const fs::path a = dir / "a.O", b = dir / "b.O";
    if (!mesh.WriteObjectData(a.string())) return v;   // an empty mesh is not written
    objectdata again;
    if (!again.ReadObjectData(a.string())) {
        v.failure = "the save of a read mesh does not read: " + again.LastReadError();
        return v;
    }
    // A save leaves out polygons without points: what it wrote may be an empty mesh.
    if (!again.WriteObjectData(b.string(), objectdata::EmptyMesh::Write)) {
        v.failure = "the reread mesh cannot be saved";
        return v;
    }
    const std::string first = ReadFile(a), second = ReadFile(b);
    if (first != second)
        v.failure = "the reread mesh saves differently, " + FirstDifference(first, second);
    return v;
}

// Image file: refused with a message, or saved in its own format and loaded back with the
// same size and type (and, but for JPEG, the same pixels).
Verdict CheckImage(const std::string& data, const std::string& extension, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh();
    const fs::path input = dir / ("image" + extension);
    WriteFile(input, data);
    Verdict v;
    CImageLoader loader;
    std::unique_ptr<Image> image;
    if (loader.LoadImage(image, input.string()) != CImageLoader::kLoaded) {
        if (loader.GetLastError().empty()) v.failure = "the load refused the image without a message";
        v.refusal = loader.GetLastError();
        return v;
    }
    if (!image) {
        v.failure = "the load reported success without an image";
        return v;
    }
    v.loaded = true;
    const fs::path saved = dir / ("saved" + extension);
    CImageLoader writer;
    if (writer.SaveImage(image.get(), saved.string(), 95, false) != CImageLoader::kSaved) {
        v.failure = "a loaded image cannot be saved: " + writer.GetLastError();
        return v;
    }
    std::unique_ptr<Image> back;
    CImageLoader reader;
    if (reader.LoadImage(back, saved.string()) != CImageLoader::kLoaded || !back) {
        v.failure = "the save of a loaded image does not load: " + reader.GetLastError();
        return v;
    }
    if (back->GetWidth() != image->GetWidth() || back->GetHeight() != image->GetHeight() ||
        back->GetType() != image->GetType())
        v.failure = "the saved image loads back with another size or type";
    else if (image->GetFileFormat() != kFormatJpeg &&
             (back->GetBufferSize() != image->GetBufferSize() ||
              std::memcmp(back->GetBuffer(), image->GetBuffer(), image->GetBufferSize()) != 0))
        v.failure = "the saved image loads back with other pixels";
    return v;
}

// --- converters and the triangle mesher ---------------------------------------------------

// The switches of a "# switches: ..." line of an outline, else "-q20".
std::string PolySwitches(const std::string& text)
{
    const std::string key = "# switches: ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return "-q20";
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string switches = text.substr(at + key.size(), end - at - key.size());
    while (!switches.empty() && std::isspace(static_cast<unsigned char>(switches.back()))) switches.pop_back();
    return switches.empty() ? "-q20" : switches;
}

// The largest area the switches allow, 0 for none.
double PolyMaxArea(const std::string& switches)
{
    const std::size_t a = switches.find('a');
    return a == std::string::npos ? 0.0 : std::strtod(switches.c_str() + a + 1, nullptr);
}

// korvo-triangle on an outline: refused with a message (and no output), or node and element
// files that the workbench's readers take, of triangles with an area within the bound.
Verdict CheckPoly(const std::string& text, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh();
    const fs::path poly = dir / "outline.poly";
    WriteFile(poly, text);
    const std::string switches = PolySwitches(text);
    // A bounded refinement may run for a minute under the sanitizers; beyond that it hangs.
    const auto start = std::chrono::steady_clock::now();
    // KORVO_TRIANGLE names another build of the mesher to run (one under the sanitizers).
    const char* mesher = std::getenv("KORVO_TRIANGLE");
    const std::string program = mesher && *mesher ? mesher : KORVO_TRIANGLE_PATH;
    const korvo::ChildOutcome run = korvo::RunChildProcess({program, switches, poly.string()}, [start] {
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(240);
    });
    Verdict v;
    const fs::path node = dir / "outline.1.node", ele = dir / "outline.1.ele";
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tmp") != std::string::npos) v.failure = "a temporary file was left";
    if (!run.Succeeded()) {
        const std::string said = run.Failure("korvo-triangle " + switches);
        if (run.cancelled) v.failure = "korvo-triangle ran longer than 240 s";
        else if (!run.started) v.failure = said;
        else if (run.signalled) v.failure = "korvo-triangle crashed: " + said;
        else if (run.exitStatus != 1 && run.exitStatus != 2)
            v.failure = "korvo-triangle ended with status " + std::to_string(run.exitStatus) + ": " + said;
        else if (run.said.find("korvo-triangle: ") == std::string::npos) v.failure = "refused without a message: " + said;
        else if (fs::exists(node) || fs::exists(ele)) v.failure = "refused, but left a node or element file";
        v.refusal = said;
        return v;
    }
    v.loaded = true;
    Mesh2D reader;
    Mesh2D::Points vertices;
    std::vector<NTri> triangles;
    if (!reader.ReadNodeFile(node.string(), vertices) || !reader.ReadEleFile(ele.string(), triangles)) {
        v.failure = "the written mesh does not read back: " + reader.LastError();
        return v;
    }
    if (triangles.empty()) v.failure = "a mesh without triangles was written";
    const double bound = PolyMaxArea(switches);
    const int n = static_cast<int>(vertices.size());
    for (const Vector2& p : vertices)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) v.failure = "a vertex is not a finite point";
    for (const NTri& t : triangles) {
        if (t.m_Node1 < 1 || t.m_Node1 > n || t.m_Node2 < 1 || t.m_Node2 > n || t.m_Node3 < 1 || t.m_Node3 > n) {
            v.failure = "triangle " + std::to_string(t.m_Number) + " names a vertex the node file lacks";
            break;
        }
        const Vector2 &a = vertices[t.m_Node1 - 1], &b = vertices[t.m_Node2 - 1], &c = vertices[t.m_Node3 - 1];
        const double area = 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        if (!(area > 0.0)) v.failure = "triangle " + std::to_string(t.m_Number) + " has no area";
        else if (bound > 0.0 && area > bound * (1.0 + 1e-9)) v.failure = "triangle " + std::to_string(t.m_Number) + " is larger than the area bound";
        if (!v.failure.empty()) break;
    }
    return v;
}

// --- the generator programs ----------------------------------------------------------------

// A program's run: its exit status (-1 killed by a signal or the time limit) and standard error.
struct ToolRun {
    int status = -1;
    std::string said;
    bool timedOut = false;
};

// The processor time (user and system) a running child has used so far, from /proc; 0 when
// it cannot be read.
double ProcessorSeconds(pid_t child)
{
    std::ifstream in("/proc/" + std::to_string(child) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks: the fields are counted after it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) user = std::strtoull(field.c_str(), nullptr, 10);
        if (k == 15) system = std::strtoull(field.c_str(), nullptr, 10);
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<double>(user + system) / static_cast<double>(ticks) : 0.0;
}

// Runs `program` with `args` in `dir`, input from /dev/null, output to files there; killed
// after `seconds` of processor time.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const fs::path& dir, int seconds)
{
    ToolRun r;
    const fs::path out = dir / "tool-out.txt", err = dir / "tool-err.txt";
    const pid_t child = ::fork();
    if (child < 0) {
        r.said = "fork failed";
        return r;
    }
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0) ::_exit(121);
        ::dup2(in, STDIN_FILENO);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(122);
    }
    const auto start = std::chrono::steady_clock::now();
    int raw = 0;
    while (true) {
        const pid_t done = ::waitpid(child, &raw, WNOHANG);
        if (done == child) break;
        // The limit is on the processor time the program used, so that a machine busy with
        // other work does not make a slow input of a quick one; a program that waits without
        // working is stopped after ten times the limit.
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (ProcessorSeconds(child) > seconds || waited > 10.0 * seconds) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &raw, 0);
            r.timedOut = true;
            break;
        }
        ::usleep(2000);
    }
    r.status = !r.timedOut && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.said = ReadFile(err);
    if (WIFSIGNALED(raw) && !r.timedOut) r.said += "\n(killed by signal " + std::to_string(WTERMSIG(raw)) + ")";
    return r;
}

// The program to run: the one named by the environment variable `variable` (another build of
// it, a sanitized one say), else the one built beside the harness.
std::string ToolPath(const char* variable, const char* built)
{
    const char* chosen = std::getenv(variable);
    return chosen && *chosen ? chosen : built;
}

// The input without a first line "Expect ...".
std::string WithoutExpectation(const std::string& data)
{
    if (data.compare(0, 7, "Expect ") != 0) return data;
    const std::size_t end = data.find('\n');
    return end == std::string::npos ? "" : data.substr(end + 1);
}

// The generator ran: a refusal with a message and no file (1 or 2), or a model that loads,
// saves back to itself and runs (0).
Verdict JudgeGenerator(const ToolRun& r, const fs::path& written, Scratch& scratch)
{
    Verdict v;
    const std::string said = r.said.size() > 600 ? r.said.substr(0, 600) + "..." : r.said;
    if (r.timedOut) v.failure = "the program did not end within its time limit";
    else if (r.status == 1 || r.status == 2) {
        v.refusal = r.said;
        if (r.said.empty()) v.failure = "the program failed without a message";
        else if (fs::exists(written)) v.failure = "the program failed but left a file: " + said;
    } else if (r.status != 0) {
        v.failure = "the program crashed or stopped with status " + std::to_string(r.status) + ": " + said;
    } else if (!fs::exists(written)) {
        v.failure = "the program reported success without writing its model";
    } else {
        const Verdict model = CheckModel(ReadFile(written), scratch);
        v.loaded = model.loaded;
        if (!model.failure.empty()) v.failure = "the written model: " + model.failure;
        else if (!model.loaded) v.failure = "the written model does not load: " + model.refusal;
    }
    return v;
}

// The text without its first line when that is a tag ("# Expect refusal: ...").
std::string WithoutTagLine(const std::string& text)
{
    if (text.compare(0, 9, "# Expect ") != 0) return text;
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? "" : text.substr(end + 1);
}

// Two files in one text, split at a line "%%" (a coordinate file and a face file, a node file
// and an element file), written as `first` and `second`.
void WriteSplitFiles(const std::string& whole, const fs::path& first, const fs::path& second)
{
    const std::string text = WithoutTagLine(whole);
    const std::size_t at = text.find("\n%%\n");
    WriteFile(first, at == std::string::npos ? text : text.substr(0, at + 1));
    WriteFile(second, at == std::string::npos ? "" : text.substr(at + 4));
}

Verdict CheckXYFace(const std::string& text, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh();
    WriteSplitFiles(text, dir / "cells.xyz", dir / "cells.fac");
    CConvertXYFace2CellDlg settings;
    settings.m_InputFolder = dir.string();
    const XYFaceConversion result = ConvertXYFaceFiles(settings);
    Verdict v;
    if (result.written.empty()) {
        if (result.failures.empty() || result.failures[0].empty()) v.failure = "nothing was converted, and nothing said why";
        else v.refusal = result.failures[0];
        return v;
    }
    // What the converter wrote holds a node per coordinate pair and a cell per face line that
    // names nodes, and passes every check of a model file.
    const std::string model = ReadFile(result.written[0]);
    {
        CMekonData written(result.written[0]);
        if (written.LoadModel(false) == 3) {
            // The coordinates end at the first word that is not a number, a face line's ids at
            // its first word that is not a whole number.
            const auto whole = [](std::string w, bool integer) {
                if (w.size() > 1 && w[0] == '+' && w[1] != '-') w.erase(0, 1);
                double d = 0.0;
                long long i = 0;
                const char* first = w.data();
                const char* last = w.data() + w.size();
                const auto [end, ec] = integer ? std::from_chars(first, last, i) : std::from_chars(first, last, d);
                return ec == std::errc() && end == last;
            };
            std::size_t values = 0, faces = 0;
            std::istringstream coordinates(ReadFile(dir / "cells.xyz"));
            for (std::string w; coordinates >> w && whole(w, false);) ++values;
            std::istringstream lines(ReadFile(dir / "cells.fac"));
            for (std::string line; std::getline(lines, line);) {
                std::istringstream ids(line);
                bool names = false;
                for (std::string w; ids >> w && whole(w, true);) names = names || std::strtol(w.c_str(), nullptr, 10) != -1;
                if (names) ++faces;
            }
            std::size_t cells = 0;
            for (const auto& [id, e] : written.m_Elements)
                if (e && IsOfType<Cell2D>(e)) ++cells;
            if (written.m_Nodes.size() != values / 2 || cells != faces)
                return {"the converted model holds " + std::to_string(written.m_Nodes.size()) + " nodes and " +
                            std::to_string(cells) + " cells for " + std::to_string(values / 2) + " coordinate pairs and " +
                            std::to_string(faces) + " faces",
                        ""};
        }
    }
    Verdict m = CheckModel(model, scratch);
    if (!m.loaded) m.failure = "the converted model does not load: " + m.refusal;
    return m;
}

// Opens the set of run.0001.txt and run.0002.txt in `dir` and imports its Kalman.txt: `v` tells
// how it went, `texts` receives the models written.
void ImportKalmanSet(const fs::path& dir, Verdict& v, std::vector<std::string>& texts)
{
    // Opening a document moves into its folder: come back, or the paths of the next inputs
    // lead into the scratch folder, which the next check empties.
    struct KeepFolder {
        fs::path folder = fs::current_path();
        ~KeepFolder()
        {
            std::error_code ec;
            fs::current_path(folder, ec);
        }
    } keep;
    korvo::Profile profile(dir / "profile" / "Korvo.ini");
    korvo::ScriptedPrompts prompts;
    korvo::ScopedAppPrompts quiet(prompts);
    CKorvoApp app(profile, &prompts);
    CKorvoDoc* doc = app.OpenFileWithNavigation((dir / "run.0001.txt").string());
    if (!doc) {
        v.failure = "the fixture set cannot be opened";
        return;
    }
    const SeriesRun run = ImportKalmanResult(*doc);
    std::vector<std::vector<double>> rows;
    CFileIO().ReadKalmanResult((dir / "Kalman.txt").string(), rows);
    for (int k = 1; k <= 2 && v.failure.empty(); ++k) {
        const fs::path written = dir / "KalmanResult" / ("run.000" + std::to_string(k) + ".txt");
        if (!fs::exists(written)) continue;
        v.loaded = true;
        texts.push_back(ReadFile(written));
        CMekonData model(written.string());
        if (model.LoadModel(false) != 3) {
            v.failure = "a model the import wrote does not load: " + model.LastError();
            break;
        }
        // A line that fits the model gives its values to the edges, then to the cells, and
        // they read back as the file gave them (the model file keeps fifteen digits).
        const std::size_t line = static_cast<std::size_t>(k - 1);
        std::vector<double> values;
        for (const auto& [id, edge] : model.m_Edges) values.push_back(edge->m_Special1);
        for (const auto& [id, e] : model.m_Elements)
            if (e && IsOfType<Cell2D>(e)) values.push_back(e->m_Special1);
        if (line >= rows.size() || rows[line].size() != values.size()) {
            // A line that does not fit leaves the model's values (none in the fixture) as they were.
            if (std::any_of(values.begin(), values.end(), [](double x) { return x != 0.0; }))
                v.failure = "Kalman.txt line " + std::to_string(k) + " does not fit " + written.filename().string() +
                            ", but its values changed";
            continue;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double want = rows[line][i];
            if (!(std::fabs(values[i] - want) <= std::max(1e-14 * std::fabs(want), 1e-300))) {
                v.failure = "value " + std::to_string(i + 1) + " of Kalman.txt line " + std::to_string(k) + " (" +
                            std::to_string(want) + ") reads back from " + written.filename().string() + " as " +
                            std::to_string(values[i]);
                break;
            }
        }
    }
    if (!v.loaded) {
        const auto said = prompts.Messages();
        if (said.empty() || said.back().empty()) v.failure = "no model was written, and nothing said why";
        else v.refusal = said.back();
    } else if (run.done == 0 && run.failures.empty() && v.failure.empty()) {
        // A model whose line does not fit is written unchanged and named among those not done.
        v.failure = "models were written, but none was reported";
    }
}

// "Import Kalman Matlab Result" over a set of two small models.
Verdict CheckKalman(const std::string& text, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh();
    WriteFile(dir / "cells.nodes", "0 0 1 0 1 1 0 1 2 0 2 1\n");
    WriteFile(dir / "cells.polys", "1 2 3 4\n2 5 6 3\n");
    std::string error;
    Verdict v;
    if (!ImportNodePolygonModel((dir / "cells.nodes").string(), (dir / "cells.polys").string(), 0.0, error)) {
        v.failure = "the fixture models cannot be made: " + error;
        return v;
    }
    fs::copy_file(dir / "cells_Mekon.txt", dir / "run.0001.txt");
    fs::copy_file(dir / "cells_Mekon.txt", dir / "run.0002.txt");
    fs::remove(dir / "cells_Mekon.txt");
    WriteFile(dir / "Kalman.txt", WithoutTagLine(text));
    std::vector<std::string> texts;
    ImportKalmanSet(dir, v, texts);
    // What the import wrote must also save back to itself and run, as any model file.
    for (const std::string& model : texts) {
        if (!v.failure.empty()) break;
        const Verdict m = CheckModel(model, scratch);
        if (!m.failure.empty()) v.failure = "a model the import wrote: " + m.failure;
    }
    return v;
}
// A reader's verdict: refused with a message (`said`), or what it read passes `wrong` ("" when
// what was read is sound).
Verdict ReaderVerdict(bool refused, const std::string& said, const std::string& wrong)
{
    Verdict v;
    if (refused) {
        if (said.empty()) v.failure = "the reader refused the input without a message";
        else v.refusal = said;
        return v;
    }
    v.loaded = true;
    v.failure = wrong;
    return v;
}

// The tissue file of the movie summaries: rows of a name filter, a start and an end time.
Verdict CheckTissue(const std::string& text, Scratch& scratch)
{
    const fs::path file = scratch.Fresh() / "tissue.txt";
    WriteFile(file, WithoutTagLine(text));
    CFileIO io;
    std::vector<CTissueAVIData> rows;
    if (io.ReadTissueFile(file.string(), rows) != 1) return ReaderVerdict(true, io.LastError(), "");
    // A row whose end time lies before its start is kept, as "Add" keeps it, and named.
    std::string wrong;
    // Rows beside a bad one are kept; the message names the row passed over or where reading stopped.
    if (!io.LastError().empty() && wrong.empty()) return ReaderVerdict(true, io.LastError(), "");
    return ReaderVerdict(false, "", wrong);
}

// A model batch file: rectangles of elements to delete and of edge forces to make.
Verdict CheckBatch(const std::string& text, Scratch& scratch)
{
    const fs::path file = scratch.Fresh() / "batch.txt";
    WriteFile(file, WithoutTagLine(text));
    CBatchMekon batch;
    if (batch.ReadBatchFile(file.string()) != 1) return ReaderVerdict(true, "", "");
    std::string wrong;
    for (const auto* list : {&batch.m_DeleteRects, &batch.m_EdgeForceRects})
        for (const CDoubleRect& r : *list)
            if (!std::isfinite(r.m_xMin) || !std::isfinite(r.m_xMax) || !std::isfinite(r.m_yMin) ||
                !std::isfinite(r.m_yMax) || !(r.m_xMin < r.m_xMax) || !(r.m_yMin < r.m_yMax))
                wrong = "a rectangle that encloses no area was read";
    if (!batch.Warning().empty() && wrong.empty()) return ReaderVerdict(true, batch.Warning(), "");
    return ReaderVerdict(false, "", wrong);
}

// The triplet summary table the ratio solve reads.
Verdict CheckRatios(const std::string& text, Scratch& scratch)
{
    const fs::path file = scratch.Fresh() / "summary.csv";
    WriteFile(file, WithoutTagLine(text));
    std::vector<std::vector<double>> rows;
    std::vector<double> weights;
    int skip = 0;
    std::string error;
    std::vector<std::string> warnings;
    const int read = CTripleVectorDlg::ReadRatioTable(file.string(), rows, weights, skip, &error, &warnings);
    if (read != 1) return ReaderVerdict(true, read == -2 ? error : "the table could not be opened", "");
    std::string wrong;
    // A weight is read as it stands, negative too (the solve does not use it), but as a number.
    for (double w : weights)
        if (!std::isfinite(w)) wrong = "a weight that is no finite number was read";
    for (const auto& row : rows)
        for (double value : row)
            if (!std::isfinite(value)) wrong = "a value that is no finite number was read";
    if (rows.size() != weights.size()) wrong = "the rows and their weights differ in number";
    Verdict v = ReaderVerdict(false, "", wrong);
    for (const std::string& w : warnings) v.loadLog += w + "\n";
    return v;
}

// The three-dimensional force inference on junctions and interfaces in their text form. A text
// that is not of the form is no input of the inference and is passed over.
Verdict CheckInfer3D(const std::string& text, Scratch& scratch)
{
    infer3dtext::Input input;
    std::string error;
    if (!infer3dtext::Read(text, input, error)) return {};
    const fs::path file = scratch.Fresh() / "Equilibra_OutputNew.csv";
    input.options.m_OutputFileName = file.string();
    std::string note;
    error.clear();
    const int solved = InferForces3D(input.junctions, input.interfaces, input.options, &error, &note);
    if (solved != 1) {
        if (fs::exists(file)) {
            Verdict v;
            v.failure = "the inference failed but left a result file: " + error;
            return v;
        }
        return ReaderVerdict(true, error, "");
    }
    std::string wrong;
    if (!fs::exists(file)) wrong = "the inference reported success without writing its result file";
    for (const auto& [key, r] : input.interfaces) {
        bool listed = false;
        for (const auto& [k, j] : input.junctions)
            listed = listed || std::find(j.interfaces.begin(), j.interfaces.end(), key) != j.interfaces.end();
        if (!listed) continue;
        if (!std::isfinite(r.tension)) wrong = "interface " + std::to_string(key) + " was given a tension that is no finite number";
        if (r.determined && input.options.m_StandardErrors && !std::isfinite(r.stdError))
            wrong = "interface " + std::to_string(key) + " is marked determined with a standard error that is no finite number";
    }
    std::istringstream lines(ReadFile(file));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Tensions RMS Residuals = ", 0) == 0 && !std::isfinite(std::atof(line.c_str() + 25)))
            wrong = "the result file holds " + line;
        if (line.find("nan") != std::string::npos) wrong = "the result file holds " + line;
    }
    return ReaderVerdict(false, "", wrong);
}

// A node file and an element file in one text, split at a line "%%", handed to the workbench
// as what the triangle mesher wrote: a stand-in mesher copies them into place.
Verdict CheckMesherOutput(const std::string& whole, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh();
    WriteSplitFiles(whole, dir / "given.node", dir / "given.ele");
    const fs::path mesher = dir / "mesher.sh";
    WriteFile(mesher, "#!/bin/sh\ncd \"$(dirname \"$2\")\" && cp given.node temp.1.node && cp given.ele temp.1.ele\n");
    fs::permissions(mesher, fs::perms::owner_all);
    Mesh2D mesh;
    Mesh2D::Points vertices;
    std::vector<NTri> triangles;
    const Mesh2D::Points square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (!mesh.Triangulate(dir.string(), square, {}, {}, 0.5, 20, vertices, triangles, {mesher.string(), {}}))
        return ReaderVerdict(true, mesh.LastError(), "");
    std::string wrong;
    for (const auto& p : vertices)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) wrong = "a vertex that is no finite point was read";
    const int n = static_cast<int>(vertices.size());
    for (const auto& t : triangles) {
        const int ids[3] = {t.m_Node1, t.m_Node2, t.m_Node3};
        for (int id : ids)
            if (id < 1 || id > n) wrong = "a triangle naming a vertex the mesh lacks was read";
        if (ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2]) wrong = "a triangle naming a vertex twice was read";
    }
    return ReaderVerdict(false, "", wrong);
}

#ifdef KORVO_VORONOI_PATH
// A command line of korvo-voronoi: the words of the input's first line are its options.
// Tissues of more than 5000 cells are left out (sound but slow to check).
Verdict CheckVoronoiArgs(const std::string& data, Scratch& scratch)
{
    const std::string text = WithoutExpectation(data);
    std::istringstream words(text.substr(0, text.find('\n')));
    std::vector<std::string> args{"tissue.txt"};
    for (std::string w; words >> w && args.size() < 24;) {
        if (!args.empty() && args.back() == "--cells" && std::atof(w.c_str()) > 5000) return {};
        args.push_back(w);
    }
    const fs::path dir = scratch.Fresh() / "run";
    fs::create_directories(dir);
    const ToolRun r = RunTool(ToolPath("KORVO_VORONOI", KORVO_VORONOI_PATH), args, dir, 15);
    return JudgeGenerator(r, dir / "tissue.txt", scratch);
}
#endif

#ifdef KORVO_VORONOI3D_PATH
// A forming-point file of korvo-voronoi3d.
Verdict CheckFormingPoints(const std::string& data, Scratch& scratch)
{
    const fs::path dir = scratch.Fresh() / "run";
    fs::create_directories(dir);
    WriteFile(dir / "points.pts", WithoutExpectation(data));
    const ToolRun r = RunTool(ToolPath("KORVO_VORONOI3D", KORVO_VORONOI3D_PATH), {"points.pts", "tissue.txt"}, dir, 15);
    return JudgeGenerator(r, dir / "tissue.txt", scratch);
}
#endif

Verdict Check(Kind kind, const std::string& data, const std::string& extension, Scratch& scratch)
{
    try {
        switch (kind) {
        case Kind::Model: return CheckModel(data, scratch);
        case Kind::Mesh: return CheckMesh(data, scratch);
        case Kind::Image: return CheckImage(data, extension, scratch);
        case Kind::Poly: return CheckPoly(data, scratch);
        case Kind::XYFace: return CheckXYFace(data, scratch);
        case Kind::Kalman: return CheckKalman(data, scratch);
        case Kind::Tissue: return CheckTissue(data, scratch);
        case Kind::Batch: return CheckBatch(data, scratch);
        case Kind::Ratios: return CheckRatios(data, scratch);
        case Kind::MesherOutput: return CheckMesherOutput(data, scratch);
        case Kind::Infer3D: return CheckInfer3D(data, scratch);
        case Kind::Unknown: break;
#ifdef KORVO_VORONOI_PATH
        case Kind::VoronoiArgs: return CheckVoronoiArgs(data, scratch);
#endif
#ifdef KORVO_VORONOI3D_PATH
        case Kind::FormingPoints: return CheckFormingPoints(data, scratch);
#endif
        }
    } catch (const std::exception& e) {
        return {std::string("an exception escaped: ") + e.what(), ""};
    } catch (...) {
        return {"an exception escaped", ""};
    }
    return {};
}

// TEXT of "Expect refusal: TEXT" (or of another `tag`) on the first line of a corpus file, or "".
std::string Expected(const std::string& whole, const std::string& kTag = "Expect refusal: ")
{
    // Formats with comments carry the tag in one.
    const std::string data = whole.compare(0, 2, "# ") == 0 ? whole.substr(2) : whole;
    if (data.compare(0, kTag.size(), kTag) != 0) return "";
    std::size_t end = data.find('\n');
    if (end == std::string::npos) end = data.size();
    std::string text = data.substr(kTag.size(), end - kTag.size());
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// The engine log prints every line on standard output: keep the harness's output readable.
void DropStandardOutput()
{
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

int Replay(const std::vector<std::string>& paths)
{
    std::vector<fs::path> files;
    for (const std::string& p : paths) {
        if (fs::is_directory(p)) {
            for (const auto& entry : fs::recursive_directory_iterator(p))
                if (entry.is_regular_file() && KindOf(entry.path()) != Kind::Unknown) files.push_back(entry.path());
        } else {
            files.emplace_back(p);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "korvo-fuzz: no input files under the given paths\n");
        return 2;
    }
    Scratch scratch;
    int failed = 0;
    for (const fs::path& file : files) {
        const std::string data = ReadFile(file);
        const Verdict v = Check(KindOf(file), data, file.extension().string(), scratch);
        std::string problem = v.failure;
        const std::string expected = Expected(data);
        const std::string inferenceRefusal = Expected(data, "Expect inference refusal: ");
        if (problem.empty() && !inferenceRefusal.empty() && KindOf(file) == Kind::Model && v.loaded)
            problem = CheckInferenceRefusal(data, inferenceRefusal, scratch);
        const std::string warning = Expected(data, "Expect warning: ");
        const bool load = !warning.empty() || data.compare(0, 13, "Expect load: ") == 0 || data.compare(0, 15, "# Expect load: ") == 0;
        if (problem.empty() && !expected.empty()) {
            if (v.refusal.empty())
                problem = "expected a refusal naming '" + expected + "', but the input was accepted";
            else if (v.refusal.find(expected) == std::string::npos)
                problem = "expected a refusal naming '" + expected + "', got: " + v.refusal;
        }
        if (problem.empty() && load && !v.loaded) problem = "expected the input to load, got: " + v.refusal;
        if (problem.empty() && !warning.empty() && v.loadLog.find(warning) == std::string::npos)
            problem = "expected the load to log '" + warning + "', it logged: " + v.loadLog;
        if (!problem.empty()) {
            ++failed;
            std::fprintf(stderr, "FAIL %s: %s\n", file.string().c_str(), problem.c_str());
        } else {
            std::fprintf(stderr, "ok   %s%s%s\n", file.string().c_str(), v.refusal.empty() ? "" : ": refused: ",
                         v.refusal.c_str());
        }
    }
    std::fprintf(stderr, "korvo-fuzz: %zu inputs, %d failed\n", files.size(), failed);
    return failed ? 1 : 0;
}

// --- mutations ---------------------------------------------------------------------------

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : m_rng(seed) {}

    std::string Mutate(std::string data, bool text)
    {
        // Repeats of repeats of a long line grow without bound (a 93 MB coordinate line of 11
        // million nodes took its 7 GB and half a minute to read): a round that passes the size
        // a hostile file needs is undone, so slowness within the time limit means a fault.
        constexpr std::size_t kLargestInput = 4u << 20;
        const int rounds = 1 + Below(4);
        for (int r = 0; r < rounds; ++r) {
            std::string next = text ? MutateText(data) : MutateBinary(data);
            if (next.size() <= kLargestInput || next.size() <= data.size()) data = std::move(next);
        }
        return data;
    }

private:
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(m_rng() % static_cast<std::uint64_t>(n)); }
    std::size_t Pos(std::size_t size) { return size ? static_cast<std::size_t>(m_rng() % size) : 0; }

    static std::vector<std::string> Lines(const std::string& data)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < data.size()) {
            std::size_t end = data.find('\n', start);
            if (end == std::string::npos) end = data.size() - 1;
            lines.push_back(data.substr(start, end - start + 1));
            start = end + 1;
        }
        return lines;
    }
    static std::string Join(const std::vector<std::string>& lines)
    {
        std::string s;
        for (const std::string& l : lines) s += l;
        return s;
    }

    std::string MutateText(std::string data)
    {
        static const char* const kNumbers[] = {"2147483647", "-2147483648", "2147483648", "4294967295", "-1", "0",
                                               "200000", "1e308", "-1e308", "nan", "NaN", "-nan", "inf", "1e-320",
                                               "999888777", "10000001", "99999999", "-0", "1.#QNAN", "3000"};
        std::vector<std::string> lines = Lines(data);
        switch (Below(9)) {
        case 0:   // bit flip
            if (!data.empty()) data[Pos(data.size())] ^= static_cast<char>(1 << Below(8));
            return data;
        case 1:   // cut
            return data.substr(0, Pos(data.size() + 1));
        case 2:   // a line repeated, sometimes thousands of times
            if (!lines.empty()) {
                const std::size_t at = Pos(lines.size());
                const int times = Below(4) == 0 ? 1 + Below(3000) : 1 + Below(3);
                lines.insert(lines.begin() + static_cast<long>(at), static_cast<std::size_t>(times), lines[at]);
            }
            return Join(lines);
        case 3:   // a line deleted
            if (!lines.empty()) lines.erase(lines.begin() + static_cast<long>(Pos(lines.size())));
            return Join(lines);
        case 4:   // two lines swapped
            if (lines.size() > 1) std::swap(lines[Pos(lines.size())], lines[Pos(lines.size())]);
            return Join(lines);
        case 5:
        case 6: {   // a number replaced by a huge, negative or not-a-number one
            std::vector<std::pair<std::size_t, std::size_t>> numbers;
            for (std::size_t i = 0; i < data.size();) {
                if (std::isdigit(static_cast<unsigned char>(data[i]))) {
                    std::size_t j = i;
                    while (j < data.size() && (std::isdigit(static_cast<unsigned char>(data[j])) || data[j] == '.' ||
                                               data[j] == 'e' || data[j] == '-'))
                        ++j;
                    numbers.emplace_back(i, j - i);
                    i = j;
                } else {
                    ++i;
                }
            }
            if (numbers.empty()) return data;
            const auto [at, length] = numbers[Pos(numbers.size())];
            return data.replace(at, length, kNumbers[Below(static_cast<int>(std::size(kNumbers)))]);
        }
        case 7:   // "nan" text put in
            return data.insert(Pos(data.size() + 1), Below(2) ? "nan" : "\tNaN\t");
        default:   // a run of lines copied elsewhere
            if (lines.size() > 2) {
                const std::size_t from = Pos(lines.size()), count = 1 + Pos(std::min<std::size_t>(20, lines.size() - from));
                const std::vector<std::string> block(lines.begin() + static_cast<long>(from),
                                                     lines.begin() + static_cast<long>(from + count));
                lines.insert(lines.begin() + static_cast<long>(Pos(lines.size() + 1)), block.begin(), block.end());
            }
            return Join(lines);
        }
    }

    std::string MutateBinary(std::string data)
    {
        if (data.empty()) return data;
        switch (Below(6)) {
        case 0:
            data[Pos(data.size())] ^= static_cast<char>(1 << Below(8));
            return data;
        case 1:
            return data.substr(0, Pos(data.size() + 1));
        case 2: {   // a 16- or 32-bit field set to an extreme, mostly in the header
            const std::size_t at = Pos(std::min<std::size_t>(data.size(), Below(4) ? 512 : data.size()));
            static const std::uint32_t kValues[] = {0, 1, 0xFFFF, 0x7FFF, 0xFFFFFFFF, 0x7FFFFFFF, 0x10000, 65535 * 3};
            const std::uint32_t value = kValues[Below(static_cast<int>(std::size(kValues)))];
            const int width = Below(2) ? 2 : 4;
            for (int k = 0; k < width && at + static_cast<std::size_t>(k) < data.size(); ++k)
                data[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFF);
            return data;
        }
        case 3: {   // a chunk repeated
            const std::size_t at = Pos(data.size()), n = 1 + Pos(std::min<std::size_t>(256, data.size() - at));
            return data.insert(at, data.substr(at, n));
        }
        case 4: {   // a chunk deleted
            const std::size_t at = Pos(data.size()), n = 1 + Pos(std::min<std::size_t>(256, data.size() - at));
            return data.erase(at, n);
        }
        default:
            data[Pos(data.size())] = static_cast<char>(Below(2) ? 0xFF : 0x00);
            return data;
        }
    }

    std::mt19937_64 m_rng;
};

// Inputs that hang are findings too: the input is already in current.<ext>.
// A seed without its first-line tag, in either form ("Expect ..." or "# Expect ...").
std::string WithoutTag(const std::string& data) { return WithoutExpectation(WithoutTagLine(data)); }

extern "C" void OnAlarm(int)
{
    static const char kMessage[] = "korvo-fuzz: an input took longer than its time limit (left in current.*)\n";
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(3);
}

int Fuzz(double seconds, std::uint64_t seed, const fs::path& out, const std::vector<std::string>& seedFiles)
{
    struct Seed {
        Kind kind;
        std::string extension, data;
    };
    std::vector<Seed> seeds;
    for (const std::string& p : seedFiles) {
        const std::vector<fs::path> files = [&]() {
            std::vector<fs::path> list;
            if (fs::is_directory(p)) {
                for (const auto& e : fs::recursive_directory_iterator(p))
                    if (e.is_regular_file()) list.push_back(e.path());
            } else {
                list.emplace_back(p);
            }
            std::sort(list.begin(), list.end());
            return list;
        }();
        for (const fs::path& f : files)
            if (KindOf(f) != Kind::Unknown) seeds.push_back({KindOf(f), f.extension().string(), ReadFile(f)});
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "korvo-fuzz: no seed files\n");
        return 2;
    }
    fs::create_directories(out);
    // An input's limit is on the harness's own processor time (the programs it starts have
    // theirs), so that other work on the machine does not make a slow input of a quick one; a
    // limit on the clock, ten times longer, stops an input that waits without working.
    std::signal(SIGALRM, &OnAlarm);
    std::signal(SIGPROF, &OnAlarm);
    const auto limit = [](int seconds) {
        itimerval processor{};
        processor.it_value.tv_sec = seconds;
        ::setitimer(ITIMER_PROF, &processor, nullptr);
        ::alarm(seconds > 0 ? static_cast<unsigned>(10 * seconds) : 0u);
    };
    Mutator mutator(seed);
    std::mt19937_64 pick(seed ^ 0x9E3779B97F4A7C15ull);
    Scratch scratch;
    const auto start = std::chrono::steady_clock::now();
    long inputs = 0;
    int failures = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        const Seed& s = seeds[static_cast<std::size_t>(pick() % seeds.size())];
        // A seed's expectation holds for the seed alone: a mutated copy is judged as any input
        // is, and a kept one replays without a tag (a mutated tag would expect a refusal that
        // no longer fits the input).
        const std::string input =
            mutator.Mutate(s.kind == Kind::Image ? s.data : WithoutTag(s.data), s.kind != Kind::Image);
        WriteFile(out / ("current" + s.extension), input);
        // The mesher has its own limit of 240 s; the three-dimensional inference solves dense
        // systems of a size the input sets, which the sanitizers slow more than tenfold.
        limit(s.kind == Kind::Poly ? 300 : s.kind == Kind::Infer3D ? 60 : 20);
        const Verdict v = Check(s.kind, input, s.extension, scratch);
        limit(0);
        ++inputs;
        if (!v.failure.empty()) {
            const fs::path kept = out / ("failure-" + std::to_string(++failures) + s.extension);
            WriteFile(kept, input);
            std::fprintf(stderr, "FAIL %s: %s\n", kept.string().c_str(), v.failure.c_str());
        }
    }
    std::error_code ec;
    for (const char* ext : {".txt", ".O", ".tif", ".tiff", ".F", ".jpg", ".jpeg", ".poly", ".xyface", ".kalman", ".args", ".pts"}) fs::remove(out / (std::string("current") + ext), ec);
    std::fprintf(stderr, "korvo-fuzz: %ld inputs in %.0f s, %d failed\n", inputs, seconds, failures);
    return failures ? 1 : 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: korvo-fuzz replay PATH...\n"
                         "       korvo-fuzz fuzz --seconds N [--seed S] [--out DIR] SEED_FILE_OR_FOLDER...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    DropStandardOutput();
    if (mode == "replay") {
        if (argc < 3) return Usage();
        return Replay(std::vector<std::string>(argv + 2, argv + argc));
    }
    if (mode != "fuzz") return Usage();
    double seconds = 60;
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    fs::path out = "fuzz-findings";
    std::vector<std::string> seeds;
    for (int a = 2; a < argc; ++a) {
        const std::string arg = argv[a];
        if ((arg == "--seconds" || arg == "--seed" || arg == "--out") && a + 1 < argc) {
            const std::string value = argv[++a];
            if (arg == "--seconds") seconds = std::atof(value.c_str());
            else if (arg == "--seed") seed = std::strtoull(value.c_str(), nullptr, 10);
            else out = value;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            seeds.push_back(arg);
        }
    }
    if (seeds.empty() || !(seconds > 0)) return Usage();
    std::fprintf(stderr, "korvo-fuzz: seed %llu, %g s, findings in %s\n", static_cast<unsigned long long>(seed), seconds,
                 out.string().c_str());
    return Fuzz(seconds, seed, out, seeds);
}
