/*
 * Turns text files of points into a triangle mesh, and the mesh into an engine model placed in the
 * current document. GenerateTriangleMesh drives the sequence: it fills the dialog from the values
 * kept in memory, validates them, reads the inputs, finds the mesher, runs it in a progress
 * session and builds the model. ReadInputs clears the lists before filling them, and BuildModel
 * uses the vertices and triangles the mesher left in the same dialog object, so that order must
 * hold. The document is changed only once mesh and model are complete, which is why a refusal can
 * say the old model was kept.
 */
#include "app/CGenerateTriangleDlg.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ModelTransform.h"
#include "app/ProgressState.h"
#include "app/ViewCommands.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/ECTri.h"
#include "engine/elements/Elastic.h"
#include "engine/elements/SMaterial.h"
#include "engine/elements/Tri.h"
#include "engine/model/CMekonData.h"
#include "engine/model/RandomColorSettings.h"
#include "platform/ChildProcess.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {

// The words of a text file, each with its line, read one at a time.
class Words {
public:
    // Keeps a reference to the stream, which must outlive this object.
    explicit Words(std::istream& in) : m_in(in) {}
    bool Next(std::string& word) {
        for (;;) {
            if (m_at < m_words.size()) {
                word = m_words[m_at++];
                return true;
            }
            std::string line;
            if (!std::getline(m_in, line)) return false;
            ++m_line;
            m_words.clear();
            m_at = 0;
            std::istringstream split(line);
            for (std::string w; split >> w;) m_words.push_back(w);
        }
    }
    int Line() const { return m_line; }

private:
    std::istream& m_in;
    std::vector<std::string> m_words;
    std::size_t m_at = 0;
    int m_line = 0;
};

// A word as a coordinate: 1 a finite number, 0 no number (the reading ends there), -1 a
// number the mesher cannot place ("nan", "inf", 1e999), with `error` naming file and line.
int Coordinate(const std::string& word, double& value, const std::string& path, int line, std::string& error)
{
    char* end = nullptr;
    // An overflowing word such as 1e999 comes back as infinity and is caught by the finite test
    // below, while "12abc" stops before the "a" and counts as no number. `value` is written in
    // each case, so it may be used only when the result is 1.
    value = std::strtod(word.c_str(), &end);
    // The number is the whole word: one that stops at a NUL byte inside it is none.
    if (end == word.c_str() || end != word.c_str() + word.size()) return 0;
    if (std::isfinite(value)) return 1;
    error = korvo::Format("%s line %d: '%s' is not a finite number", path.c_str(), line, word.c_str());
    return -1;
}

// The reading of a point file ends early at a word that is no number, or leaves out a last
// number without a partner: what the file held past there is told, not dropped unsaid.
void NoteStop(std::vector<std::string>* notes, const std::string& path, int line, const std::string& word)
{
    if (notes)
        notes->push_back(korvo::Format("%s line %d: the reading stops at '%s', which is no number; what follows it "
                                       "is left out",
                                       path.c_str(), line, korvo::ShownWord(word).c_str()));
}

void NoteUnpaired(std::vector<std::string>* notes, const std::string& path, int line, const std::string& word)
{
    if (notes)
        notes->push_back(korvo::Format("%s line %d: the last number, %s, has no second coordinate beside it and is "
                                       "left out",
                                       path.c_str(), line, word.c_str()));
}

// The pair of coordinates that starts with the word `wx`: 1 read into x and y, 0 the reading
// ends here (a word that is no number, or a last number without its partner: noted), -1 a
// number the mesher cannot place (`error` says which).
int CoordinatePair(Words& words, std::string wx, double& x, double& y, const std::string& path, std::string& error,
                   std::vector<std::string>* notes)
{
    // The partner may stand on a later line, because Words reads across line ends; "1" and "2" on
    // two lines make one point.
    std::string wy;
    int got = Coordinate(wx, x, path, words.Line(), error);
    if (got == 1 && words.Next(wy)) {
        got = Coordinate(wy, y, path, words.Line(), error);
        // The note below should quote the word that stopped the reading, which is here the second
        // of the pair.
        if (got == 0) wx = wy;
    } else if (got == 1) {
        NoteUnpaired(notes, path, words.Line(), wx);
        // The first number was good, so `got` is still 1; returning it would make the caller store
        // a point without a y.
        return 0;
    }
    if (got == 0) NoteStop(notes, path, words.Line(), wx);
    return got;
}

// A polygon written closed, its first point repeated at the end, is the same polygon.
void DropClosingPoint(Mesh2D::Points& points)
{
    // The comparison is exact and removes one point at most: a square written with five points
    // becomes four. A list of one point is left alone, since its front and back are the same
    // element.
    if (points.size() > 1 && points.front().x == points.back().x && points.front().y == points.back().y) points.pop_back();
}

}  // namespace

std::string CGenerateTriangleDlg::Validate() const
{
    if (m_BoundaryFile.empty()) return kNoBoundary;
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // refused as well.
    if (!(m_MaxArea > 0.0f) || !std::isfinite(m_MaxArea)) return std::string(kAreaLabel) + " must be above 0";
    // The mesher is given the area with six decimals: a smaller one would reach it as 0.
    if (std::strtod(korvo::Format("%f", m_MaxArea).c_str(), nullptr) <= 0.0)
        return std::string(kAreaLabel) + " must be at least 0.000001";
    // NaN fails both comparisons and is refused here too; 0 and 50 themselves are accepted.
    if (!(m_MinAngle >= 0.0f) || !(m_MinAngle <= 50.0f)) return std::string(kAngleLabel) + " must lie between 0 and 50";
    return {};
}

bool CGenerateTriangleDlg::ReadPointsFile(const std::string& path, Mesh2D::Points& points, std::string& error,
                                          std::vector<std::string>* notes)
{
    // An empty `error` together with false means the file could not be opened, and ReadInputs
    // relies on that to supply its own message, so text from an earlier call must not survive.
    error.clear();
    // A named pipe would hold the window until some writer came.
    if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "point file"); !refused.empty()) {
        error = refused;
        return false;
    }
    std::ifstream in(path);
    if (!in) return false;
    Words words(in);
    // Collected apart from the caller's list, so that a bad number halfway through leaves that
    // list as it was.
    Mesh2D::Points read;
    std::string wx;
    while (words.Next(wx)) {
        double x = 0.0, y = 0.0;
        const int got = CoordinatePair(words, wx, x, y, path, error, notes);
        if (got < 0) return false;
        // Stopping early still counts as success: the points before the stop are kept and the note
        // tells where it happened.
        if (got == 0) break;
        read.push_back({x, y});
    }
    points.insert(points.end(), read.begin(), read.end());
    return true;
}

bool CGenerateTriangleDlg::ReadHolesFile(const std::string& path, Mesh2D::Holes& holes, std::string& error,
                                         std::vector<std::string>* notes)
{
    error.clear();
    if (std::string refused = korvo::InputFileRefusal(path, korvo::kLargestTextFile, "point file"); !refused.empty()) {
        error = refused;
        return false;
    }
    std::ifstream in(path);
    if (!in) return false;
    Words words(in);
    Mesh2D::Holes read;
    Mesh2D::Points hole;
    // Ends the hole being read. The repeated closing point goes first, and a hole without points,
    // as between two "*" in a row, is not stored.
    auto close = [&] {
        DropClosingPoint(hole);
        if (!hole.empty()) read.push_back(hole);
        hole.clear();
    };
    std::string wx;
    while (words.Next(wx)) {
        // Looked for only where an x is expected. A "*" right after a lone x is taken as its
        // partner, is no number, and so ends the reading.
        if (wx == "*") {
            close();
            continue;
        }
        double x = 0.0, y = 0.0;
        const int got = CoordinatePair(words, wx, x, y, path, error, notes);
        if (got < 0) return false;
        if (got == 0) break;
        hole.push_back({x, y});
    }
    // Stores the last hole, which needs no "*" after it, and also the points gathered before an
    // early stop.
    close();
    holes.insert(holes.end(), read.begin(), read.end());
    return true;
}

bool CGenerateTriangleDlg::ReadInputs(std::string& error)
{
    // The mesh results are cleared along with the inputs, so triangles of an earlier run cannot be
    // paired with new points.
    m_Boundary.clear();
    m_Interior.clear();
    m_Holes.clear();
    m_Vertices.clear();
    m_Triangles.clear();
    m_ReadNotes.clear();
    if (!ReadPointsFile(m_BoundaryFile, m_Boundary, error, &m_ReadNotes)) {
        // The reader has already explained a refused file or a bad number; only a failed open
        // leaves the text empty.
        if (error.empty()) error = "Cannot open the boundary points file " + m_BoundaryFile;
        return false;
    }
    DropClosingPoint(m_Boundary);
    // Counted after the closing point is dropped: an outline written A, B, A has two points and is
    // refused.
    if (m_Boundary.size() < 3) {
        error = korvo::Format("%s holds %zu boundary point%s; an outline needs at least 3", m_BoundaryFile.c_str(),
                              m_Boundary.size(), m_Boundary.size() == 1 ? "" : "s");
        return false;
    }
    // An empty name means the optional file was not given, and its list stays empty.
    if (!m_InteriorFile.empty() && !ReadPointsFile(m_InteriorFile, m_Interior, error, &m_ReadNotes)) {
        if (error.empty()) error = "Cannot open the interior points file " + m_InteriorFile;
        return false;
    }
    if (!m_HoleFile.empty() && !ReadHolesFile(m_HoleFile, m_Holes, error, &m_ReadNotes)) {
        if (error.empty()) error = "Cannot open the hole boundary points file " + m_HoleFile;
        return false;
    }
    return true;
}

std::string CGenerateTriangleDlg::ExchangeFolder() const
{
    // A current folder that cannot be read leaves the name as given: the mesher is then run
    // beside it as named.
    std::error_code ec;
    // Made absolute first because a bare name such as "outline.txt" has an empty parent path; this
    // way it yields the current folder.
    const std::filesystem::path whole = std::filesystem::absolute(m_BoundaryFile, ec);
    return (ec ? std::filesystem::path(m_BoundaryFile) : whole).parent_path().string();
}

std::string CGenerateTriangleDlg::FindMesher(const korvo::Profile* profile)
{
    // The regular file test is needed beside the execute permission, because a folder can carry
    // that permission too.
    auto runnable = [](const std::string& path) {
        std::error_code ec;
        return !path.empty() && std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
    };
    if (profile) {
        // A program the user named: only by a full path, so never from the current folder.
        const std::string chosen = profile->GetString(kProfileSection, kProfileKey, "");
        // A profile entry that is relative or cannot be run is passed over without a message, and
        // the search goes on beside the program and then on PATH.
        if (!chosen.empty() && chosen[0] == '/' && runnable(chosen)) return chosen;
    }
    std::string folder;
    // The two strings are joined as they are, so the folder has to end in its own separator.
    if (CKorvoApp::GetExecutableDir(folder) && runnable(folder + kMesherName)) return folder + kMesherName;
    return korvo::FindOnPath(kMesherName);
}

void CGenerateTriangleDlg::BuildModel(CMekonData& model) const
{
    model.m_Dimension = 1;
    model.m_DofsPerNode = 2;
    model.m_InitialConfiguration = true;
    model.m_Version = 2.0;
    // Node ids start at 1: vertex 0 becomes node 1. The triangles' node numbers are copied
    // unchanged further down, so they must count from 1 in the same order.
    for (std::size_t k = 0; k < m_Vertices.size(); ++k)
        model.AddNodeXYZ(static_cast<int>(k) + 1, m_Vertices[k].x, m_Vertices[k].y, 0.0);
    model.CalculateBoundingBox();
    // Continues after the elements already present, which gives 1 for the new, empty model
    // expected here.
    int id = static_cast<int>(model.m_Elements.size()) + 1;
    for (const NTri& t : m_Triangles) {
        model.AddElement(Tri::kTypeCode, id);
        if (auto* tri = dynamic_cast<Tri*>(model.FindElement(id))) {
            tri->m_NodeIDs = {t.m_Node1, t.m_Node2, t.m_Node3};
            // The material and control are referred to by name; "EL1" and "ECTri1" must match the
            // names added to the model below.
            tri->m_MaterialName = "EL1";
            tri->m_MaterialType = MaterialTypeFromName("EL1");
            tri->m_ControlName = "ECTri1";
            tri->m_Thickness = 1.0;
        }
        ++id;
    }
    RandomColorSettings colours;
    colours.m_Seed = 679;   // the same colours on every generation
    model.SetRandomColors(colours);
    model.AddMaterial(2, "EL1", 200.0, 0.9);
    model.AddElementControl(1, "ECTri1");
    if (auto* control = dynamic_cast<ECTri*>(model.m_ElementControls["ECTri1"].get())) {
        control->m_PlaneState = 0;
        control->m_PlaneValue = 0.0;
        control->m_AreaConstraint = -1.0;
    }
    model.AddBoundaryCondition(BoundaryCondition::kNode, "1");
    // The "1" is the name of the condition, while m_NodeID is the node it holds, the first vertex.
    // Both axes get a displacement of 0.
    if (auto* bc = dynamic_cast<BCNode*>(model.m_BoundaryConditions["1"].get())) {
        bc->m_NodeID = 1;
        bc->m_Axes[0] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
        bc->m_Axes[1] = {BCNode::kDisplacement, 0.0, BCNode::kUnsetReference};
    }
    ControlParameters& c = model.m_Controls;
    // Five steps of 0.1 add up to 0.5.
    c.m_StepSize = 0.1;
    c.m_NumberSteps = 5;
    c.m_OutputEvery = 1;
}

namespace {

// The dialog's values kept while the program runs.
struct KeptValues {
    std::string boundary, interior, holes;
    float maxArea = 1000.0f, minAngle = 24.0f;
};

KeptValues& Kept()
{
    // Created on the first call and kept until the program ends, so the next opening of the dialog
    // starts from the last accepted entries.
    static KeptValues values;
    return values;
}

}  // namespace

bool GenerateTriangleMesh(CommandContext& context)
{
    CKorvoApp& app = *context.app;
    CKorvoDoc* doc = context.doc;
    if (!doc) return false;
    korvo::Prompts& prompts = doc->Prompts();
    CGenerateTriangleDlg dialog;
    KeptValues& kept = Kept();
    dialog.m_BoundaryFile = kept.boundary;
    dialog.m_InteriorFile = kept.interior;
    dialog.m_HoleFile = kept.holes;
    dialog.m_MaxArea = kept.maxArea;
    dialog.m_MinAngle = kept.minAngle;
    if (!app.Dialogs().RunGenerateTriangle(dialog)) return false;
    // Stored before validation, so that entries refused below are offered again for correction.
    // The values are listed in the order of the fields of KeptValues.
    kept = {dialog.m_BoundaryFile, dialog.m_InteriorFile, dialog.m_HoleFile, dialog.m_MaxArea, dialog.m_MinAngle};

    // Returns false itself, so each failing step can tell the user and leave in one statement.
    auto refuse = [&](const std::string& why) {
        prompts.Message("Generate Triangle Mesh: " + why + "\nThe model shown was kept.", korvo::PromptButtons::Ok,
                        korvo::PromptIcon::Error, "Korvo");
        return false;
    };
    if (const std::string why = dialog.Validate(); !why.empty()) return refuse(why);
    // The mesher's exchange files lie beside the boundary file under fixed names: an input of
    // one of those names would be written over (and an earlier mesh is removed first).
    for (const std::string* input : {&dialog.m_BoundaryFile, &dialog.m_InteriorFile, &dialog.m_HoleFile}) {
        if (input->empty()) continue;
        std::error_code ec;
        // Resolves links and ".." and also accepts names that do not exist yet, so two spellings
        // of one file compare equal. On an error the path comes back empty and the test below
        // skips it.
        const std::filesystem::path in = std::filesystem::weakly_canonical(*input, ec);
        for (const char* name : {"temp.poly", "temp.1.node", "temp.1.ele"}) {
            const std::filesystem::path exchange =
                std::filesystem::weakly_canonical(std::filesystem::path(dialog.ExchangeFolder()) / name, ec);
            if (!in.empty() && in == exchange)
                return refuse(*input + " has the name of a file the mesher writes in its folder (temp.poly, "
                              "temp.1.node, temp.1.ele): it would be written over; rename it");
        }
    }
    std::string error;
    if (!dialog.ReadInputs(error)) return refuse(error);
    Mesh2D::Mesher mesher;
    mesher.program = CGenerateTriangleDlg::FindMesher(&app.Profile());
    if (mesher.program.empty())
        return refuse(std::string("the triangle mesher ") + CGenerateTriangleDlg::kMesherName +
                      " was found neither beside korvo, nor on PATH, nor under [" + CGenerateTriangleDlg::kProfileSection +
                      "] " + CGenerateTriangleDlg::kProfileKey + " in the profile");

    Mesh2D exchange;
    bool meshed = false, cancelled = false;
    {
        // The inner block ends the progress session before any message is shown.
        ProgressSession session(app, "Generate Triangle Mesh");
        session.Run([&](korvo::Progress& progress) {
            progress.SetRange(0, 1, 1);
            progress.SetText("Meshing " + dialog.m_BoundaryFile);
            // Refers to the progress object of this run, so the mesher must not be used again
            // after the run.
            mesher.cancelled = [&progress] { return progress.Cancelled(); };
            meshed = exchange.Triangulate(dialog.ExchangeFolder(), dialog.m_Boundary, dialog.m_Interior, dialog.m_Holes,
                                          dialog.m_MaxArea, dialog.m_MinAngle, dialog.m_Vertices, dialog.m_Triangles,
                                          mesher);
            cancelled = progress.Cancelled();
            progress.Step();
        });
    }
    // Tested before `meshed`, so a cancel is reported as such and not as a mesher error. A cancel
    // that arrives just as the mesh is finished still discards it.
    if (cancelled) return refuse("cancelled");
    if (!meshed) return refuse(exchange.LastError());

    auto model = std::make_unique<CMekonData>("Generate");
    dialog.BuildModel(*model);

    // An empty document first gets an entry to hold the model; the active layer ids and the layer
    // maps gain one item each with it.
    if (doc->GetEntryCount() == 0) {
        doc->m_entries.push_back(std::make_unique<CImageEntry>());
        doc->m_currentIndex = 0;
        doc->m_drawWidth = ZoomCommands::kModelDrawWidth;
        doc->m_drawHeight = ZoomCommands::kModelDrawHeight;
        doc->m_isModelDocument = 1;
        doc->m_settings.m_nSelectionKind = 2;
        doc->m_activeLayerIds.push_back(-1);
        doc->m_layerMaps.emplace_back();
    }
    CImageEntry* entry = doc->GetCurrentEntry();
    if (!entry) return refuse("the document has no current image to hold the model");
    // Ownership passes to the entry here, so `model` is empty from now on. The transform update
    // below has to follow, as it works on the document that now holds the new model.
    CKorvoDoc::PutGeneratedModel(*entry, std::move(model));
    doc->m_isModelDocument = 1;
    doc->m_modelOptions.m_ElementLineThickness = 0;
    UpdateModelTransform(*doc);
    doc->SetModifiedFlag();
    app.UpdateAllDocuments();
    app.WriteOutput(korvo::Format("Generate Triangle Mesh: %zu nodes and %zu Tri elements made. %s\n",
                                  dialog.m_Vertices.size(), dialog.m_Triangles.size(), CGenerateTriangleDlg::kHoldNote));
    // The mesher drops an interior point that lies outside the outline or in a hole: each
    // should be a vertex of the mesh, so those missing are named.
    std::vector<std::string> dropped;
    for (const Vector2& p : dialog.m_Interior) {
        // The tolerance grows with the coordinates but never falls below 1e-5: for the point
        // (2000, 5) it is 0.02. An exact comparison could miss a point whose coordinates were
        // rounded on the way through the exchange files.
        const double near = 1e-5 * std::max({1.0, std::fabs(p.x), std::fabs(p.y)});
        // This `kept` hides the outer one, which holds the dialog's values.
        const bool kept = std::any_of(dialog.m_Vertices.begin(), dialog.m_Vertices.end(), [&](const Vector2& v) {
            return std::fabs(v.x - p.x) <= near && std::fabs(v.y - p.y) <= near;
        });
        if (!kept) dropped.push_back(korvo::Format("(%g, %g)", p.x, p.y));
    }
    if (!dropped.empty()) {
        std::string text = korvo::Format("Generate Triangle Mesh: %zu interior point%s of %s lie%s outside the boundary "
                                         "or in a hole and %s not in the mesh:",
                                         dropped.size(), dropped.size() == 1 ? "" : "s", dialog.m_InteriorFile.c_str(),
                                         dropped.size() == 1 ? "s" : "", dropped.size() == 1 ? "is" : "are");
        // Lists ten points at most: with 12 dropped, ten are shown, followed by "and 2 more".
        for (std::size_t k = 0; k < dropped.size() && k < 10; ++k) text += " " + dropped[k];
        if (dropped.size() > 10) text += korvo::Format(" and %zu more", dropped.size() - 10);
        app.WriteOutput(text + "\n");
        prompts.Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
    }
    // These notes come from files that were read only in part. The model is already in place, so
    // they are a warning and the command still returns true.
    if (!dialog.m_ReadNotes.empty()) {
        std::string text = "Generate Triangle Mesh: the model was made from the points read up to these places:";
        for (const std::string& note : dialog.m_ReadNotes) text += "\n" + note;
        app.WriteOutput(text + "\n");
        prompts.Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
    }
    return true;
}
