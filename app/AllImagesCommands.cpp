#include "app/AllImagesCommands.h"
#include "app/AskBeforeReplacing.h"
#include "app/CGenerateTriangleDlg.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/NothingDone.h"
#include "app/ProgressState.h"
#include "conversion/CCheckFixMesh.h"
#include "conversion/CWatershedToModel.h"
#include "digitizing/CFileIO.h"
#include "engine/elements/Element.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CMekonData.h"
#include "foundation/DerivedNames.h"
#include "foundation/EngineUtil.h"
#include "images/CSmartNavigate.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Cell2D.h"

bool IsStackOutputName(const std::string& fileName) {
    // The fixed names the stack commands write beside the slices: the grouping's log, the 3-D
    // views, the forming points and the 3-D model (and snapshots of those, "SlicesView3D.000000.0000.txt").
    static const char* const kNames[] = {"slicesview3d", "slicesexplodeview3d", "formpts", "voronoi3d",
                                         "cellgroupinglog"};
    std::string name;
    for (char c : fileName) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view kTxt = ".txt";
    if (name.size() <= kTxt.size() || name.compare(name.size() - kTxt.size(), kTxt.size(), kTxt) != 0) return false;
    name.resize(name.size() - kTxt.size());
    const std::size_t dot = std::min(name.find('.'), name.size());
    if (std::find(std::begin(kNames), std::end(kNames), name.substr(0, dot)) == std::end(kNames)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dot), name.end(), [](char c) {
        return c == '.' || c == '-' || std::isdigit(static_cast<unsigned char>(c));
    });
}

std::vector<std::string> AllImageFiles(const CKorvoDoc& doc, std::vector<std::string>* passedOver) {
    std::vector<std::string> files;
    if (doc.m_navigationOn && doc.m_navigator) {
        doc.m_navigator->ListAllNames(files);
        // The navigator lists every file of the folder whose name holds the set's name ("p"
        // of p.0000.txt is in "formpts.txt"; "Slices" of Slices.0001.txt in "SlicesView3D.txt"):
        // the outputs of the stack commands were then read as more slices, a second run in the
        // folder converting five slices of three or refusing the point file as a model. A file
        // the document shows is the user's choice and stays.
        std::set<std::string> shown;
        for (const auto& entry : doc.m_entries)
            if (entry) shown.insert(entry->m_strPath);
        std::erase_if(files, [&](const std::string& file) {
            if (shown.count(file) || !IsStackOutputName(korvo::PathFileName(file))) return false;
            if (passedOver) passedOver->push_back(file);
            return true;
        });
    } else {
        for (const auto& entry : doc.m_entries)
            if (entry) files.push_back(entry->m_strPath);
    }
    return files;
}

namespace {

// A path as the file it names, for comparing paths written differently.
std::string PlainPath(const std::string& path) {
    return std::filesystem::path(korvo::ToForwardSlashes(path)).lexically_normal().generic_string();
}

std::string LowerExtension(const std::string& path) {
    std::string extension = korvo::PathExtension(path);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The files a watershed conversion is run on: the images the window opens.
bool IsImageFileName(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == "tif" || extension == "tiff" || extension == "jpg" || extension == "jpeg" || extension == "png";
}

}  // namespace

ConvertedModelNames::ConvertedModelNames(const CKorvoDoc& doc) {
    const std::vector<std::string> set = AllImageFiles(doc);
    std::set<std::string> own;
    std::set<std::string> folders;
    for (const std::string& file : set) {
        own.insert(PlainPath(file));
        folders.insert(korvo::PathFolder(file));
        m_claims.push_back({file, ConvertedModelFileName(file, {})});
        if (!doc.IsMultiChannel()) continue;
        for (int channel = 1; channel <= 5; ++channel)
            if (const std::string other = CKorvoDoc::ChannelPath(file, channel); !other.empty()) own.insert(PlainPath(other));
        if (const std::string model = CKorvoDoc::ChannelModelPath(file); !model.empty()) own.insert(PlainPath(model));
    }
    // The other documents' files beside the set's: images, whose conversion names a model
    // after them, and models, whose repair writes under their own name.
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::vector<std::string> names;
        std::filesystem::directory_iterator it(korvo::ToForwardSlashes(folder), ec), end;
        for (; !ec && it != end; it.increment(ec))
            if (std::error_code kind; it->is_regular_file(kind)) names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + name;
            if (own.count(PlainPath(path))) continue;
            if (IsImageFileName(path)) m_claims.push_back({path, ConvertedModelFileName(path, {})});
            else if (LowerExtension(path) == "txt") m_claims.push_back({path, path});
        }
    }
    // The whole names too: an image given its whole name whose "C1" would turn into another
    // image's whole name keeps its own.
    for (const Claim& claim : m_claims) {
        m_commandModels.push_back(claim.model);
        if (claim.model != claim.file) m_commandModels.push_back(claim.file + ".txt");
    }
}

std::string ConvertedModelNames::NameFor(const std::string& image, const std::string& current, std::string& note,
                                         std::string& why) const {
    note.clear();
    why.clear();
    const std::string plain = ConvertedModelFileName(image, current);
    const std::string whole = image + ".txt";
    const auto written = [this](const std::string& model) {
        return CCheckFixMesh::WrittenPaths({model}, m_commandModels).front();
    };
    // The repaired models' files of the other files are theirs; the image takes its plain
    // name's file when it is free, else its whole name's.
    DerivedNames names;
    for (const Claim& claim : m_claims)
        if (PlainPath(claim.file) != PlainPath(image)) names.Take({written(claim.model)}, claim.file);
    const std::string first = written(plain);
    const std::string second = written(whole);
    const std::string taken = names.WhyTaken(first);
    const std::string got = names.Take({first, second}, image);
    if (got == first) return plain;
    if (got.empty()) {
        why = image + ": its repaired model would be written to " + first + " (" + taken + ") or to " + second + " (" +
              names.WhyTaken(second) + "); nothing was converted";
        return {};
    }
    note = image + ": its repaired model would be written to " + first + " (" + taken + "); it is written to " + second +
           " instead";
    return whole;
}

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Loading a file of the set into a scratch entry sets the document's drawing size and kind
// as for a current image; the document keeps its own.
class KeepDocumentShape {
public:
    explicit KeepDocumentShape(CKorvoDoc& doc)
        : m_doc(doc), m_width(doc.m_drawWidth), m_height(doc.m_drawHeight), m_model(doc.m_isModelDocument) {}
    ~KeepDocumentShape() {
        m_doc.m_drawWidth = m_width;
        m_doc.m_drawHeight = m_height;
        m_doc.m_isModelDocument = m_model;
    }
    KeepDocumentShape(const KeepDocumentShape&) = delete;
    KeepDocumentShape& operator=(const KeepDocumentShape&) = delete;

private:
    CKorvoDoc& m_doc;
    int m_width, m_height, m_model;
};

// `lost`: a table was not written, an error (work that failed); otherwise a warning (rows
// left out of tables that were written).
void Report(CKorvoDoc& doc, const std::string& title, const std::vector<std::string>& failures, bool lost) {
    std::string text = title;
    for (const std::string& f : failures) text += "\n" + f;
    doc.App().WriteOutput(text + "\n");
    if (lost) doc.Prompts().Error(text);
    else doc.Prompts().Warn(text);
}

}  // namespace

bool ExportCsvAllImages(CKorvoDoc& doc) {
    if (!doc.HasCurrentIndex()) return false;
    const std::vector<std::string> files = AllImageFiles(doc);
    std::vector<CCSVOData> records;
    std::vector<std::string> failures;
    std::vector<std::string> notes;   // sequence numbers the file names cannot give
    std::string folder;
    bool cancelled = false;
    {
        // The tables need each image's digitisation and sequence number, not its pixels: the
        // ".O" files are read on a worker under the progress window.
        ProgressSession session(doc.App(), "Progress");
        session.State().SetRange(0, static_cast<int>(files.size()), 1);
        session.State().SetText("Export to CSV (All Images)...");
        records.reserve(files.size());   // the records are not moved once read
        session.Run([&](korvo::Progress& progress) {
            // A malformed file is named in the report; no message box from the worker.
            korvo::ScriptedPrompts quiet;
            for (const std::string& file : files) {
                if (progress.Cancelled()) {
                    cancelled = true;
                    return;
                }
                CImageEntry scratch;
                scratch.m_strPath = file;
                scratch.m_strName = korvo::PathFileName(file);
                scratch.ReadFileSetKeys();
                if (!scratch.m_strKeyNote.empty()) notes.push_back(scratch.m_strKeyNote);
                const std::string objectPath = doc.GetObjectDataPath(file, scratch.m_strName);
                // Read in place: a record's mesh is large and copies are dear.
                CCSVOData& record = records.emplace_back();
                record.time = scratch.m_nSequenceNumber;
                objectdata& mesh = record.mesh;
                mesh.m_prompts = &quiet;
                // An image not digitised yet has a row of its time alone.
                if (Exists(objectPath) && !mesh.ReadObjectData(objectPath)) {
                    failures.push_back((mesh.LastReadError().empty() ? objectPath + ": cannot be read"
                                                                     : mesh.LastReadError()) +
                                       " (no row for " + scratch.m_strName + ")");
                    records.pop_back();
                } else if (folder.empty()) {
                    folder = korvo::PathFolder(objectPath);
                }
                mesh.m_prompts = nullptr;
                progress.Step();
            }
        });
    }
    for (const std::string& note : notes) doc.App().WriteOutput("Export to CSV (All Images): " + note + "\n");
    if (cancelled) {
        doc.App().WriteOutput("Export to CSV (All Images) cancelled: no table was written.\n");
        return false;
    }
    if (records.empty()) {
        // No digitisation could be read: the tables are lost. A set of no image has none to write.
        const bool lost = !failures.empty();
        if (failures.empty()) failures.push_back("The set holds no image.");
        Report(doc, "Export to CSV (All Images): nothing was written.", failures, lost);
        return false;
    }
    // The tables' names are fixed: tables there are an earlier export (or the user's own),
    // replaced only when the user says so.
    const std::vector<std::string> tables = {
        korvo::JoinPath(folder, "Points.csv"), korvo::JoinPath(folder, "Polygons.csv"),
        korvo::JoinPath(folder, "ApicalNodes.csv"), korvo::JoinPath(folder, "BasalNodes.csv"),
        korvo::JoinPath(folder, "Edges.csv")};
    if (!OutputsKeptApart(doc.Prompts(), "Export to CSV (All Images)", tables)) return false;
    if (!AskBeforeReplacing(doc.Prompts(), "Export to CSV (All Images)", ExistingPaths(tables),
                            "writes no table")) {
        doc.App().WriteOutput("Export to CSV (All Images): the tables in " + folder +
                              " were kept; no table was written.\n");
        return false;
    }
    CFileIO io;
    bool lost = false;
    const auto table = [&](bool written) {
        if (written) return;
        failures.push_back(io.LastError());
        lost = true;
    };
    table(io.WritePointsCSVAllImages(tables[0], records));
    table(io.WritePolygonsCSVAllImages(tables[1], records));
    table(io.WriteApicalBasalNodesCSVAllImages(tables[2], records, true));
    table(io.WriteApicalBasalNodesCSVAllImages(tables[3], records, false));
    table(io.WriteEdgesCSVAllImages(tables[4], records));
    if (!failures.empty()) {
        Report(doc, "Export to CSV (All Images) did not complete:", failures, lost);
        return false;
    }
    doc.App().WriteOutput(korvo::Format("Export to CSV (All Images): %zu images written to %s\n", records.size(),
                                        folder.c_str()));
    if (doc.App().m_beep) doc.App().m_beep();
    return true;
}

bool ExportSelectedPointsToExcel(CKorvoDoc& doc) {
    CImageEntry* current = doc.GetCurrentEntry();
    if (!current) return false;
    auto path = doc.Prompts().SaveFile("Export Selected Points to Excel", {}, "Excel Files (*.xls)");
    if (!path) return false;
    if (!path->has_extension()) path->replace_extension(".xls");
    std::vector<int> ids;
    current->m_ObjectData.GetSelectedPoints(ids);
    std::vector<CExcelTrackData> records;
    for (const auto& entry : doc.m_entries) {
        if (!entry) continue;
        CExcelTrackData record;
        record.name = entry->m_strName;
        record.time = entry->m_nSequenceNumber;
        for (int id : ids) {
            const ZPoint* p = entry->m_ObjectData.FindPoint(id);
            ZPoint copy = p ? *p : ZPoint();
            if (!p) copy.iden = id;   // a default point at 0, 0 keeps the column of the id
            record.points.push_back(copy);
        }
        records.push_back(std::move(record));
    }
    CFileIO io;
    if (!io.WriteTrackedPointsTable(path->string(), records)) {
        Report(doc, "Export Selected Points to Excel: nothing was written.", {io.LastError()}, true);
        return false;
    }
    return true;
}

std::vector<std::string> PlanSetSnapshot(const CMekonData& model, DerivedNames& names, const std::string& owner) {
    const std::string from = owner.empty() ? model.m_FileName : owner;
    std::vector<std::string> step{SnapshotFileName(model, model.m_Controls.m_ActiveTime)};
    const std::vector<std::string> tables = StepTableNames(model);
    step.insert(step.end(), tables.begin(), tables.end());
    if (names.TakeAll(step, from)) return step;
    const std::string own = korvo::PathBeforeLastDot(model.m_FileName) +
                            SnapshotTimeSuffix(model.m_Controls, model.m_Controls.m_ActiveTime);
    if (names.Take({own}, from).empty()) return {};
    return {own};
}

std::string WriteSetSnapshot(CMekonData& model, DerivedNames& names, std::vector<std::string>& notes,
                             const std::string& owner) {
    const std::string from = owner.empty() ? model.m_FileName : owner;
    const std::string shared =
        SnapshotFileName(model, model.m_Controls.m_ActiveTime);
    std::vector<std::string> step{shared};
    const std::vector<std::string> tables = StepTableNames(model);
    step.insert(step.end(), tables.begin(), tables.end());
    std::string error;
    if (names.TakeAll(step, from)) {
        std::vector<std::string> lost;
        if (WriteLoadableTimeStep(model, &error, &lost) != 1) return error;
        if (lost.empty()) return {};
        // The snapshot stays; the step is not what a step of its run writes.
        std::string why = "its snapshot " + model.m_SnapshotName + " was written, but not its tables:";
        for (const std::string& l : lost) why += " " + l + ";";
        why.pop_back();
        return why;
    }
    // A name of the step is an input of the command or another model's output: the snapshot
    // alone goes under a name of its own, made of the whole model name.
    std::string clash, taken;
    for (const std::string& name : step)
        if (taken = names.WhyTaken(name); !taken.empty()) {
            clash = name;
            break;
        }
    const std::string own = korvo::PathBeforeLastDot(model.m_FileName) +
                            SnapshotTimeSuffix(model.m_Controls, model.m_Controls.m_ActiveTime);
    if (names.Take({own}, from).empty())
        return "its snapshot would be written over " + clash + " (" + taken + "), and its own name " + own + " is taken as well (" +
               names.WhyTaken(own) + "); nothing was written";
    const std::string without = tables.empty() ? std::string(")")
                                               : std::string(", without the step's other files, whose names it "
                                                             "shares as well)");
    if (taken.rfind("it is the input ", 0) == 0)
        notes.push_back(from + ": its step would be written over " + clash + ", an input of this command; its snapshot "
                        "is " + own + " (written beside it" + without);
    else
        notes.push_back(from + (clash == shared ? " shares the snapshot name " : " shares its step's file ") + clash +
                        " with another model of the set; its snapshot is " + own + " (" + taken + without);
    if (WriteLoadableModelFile(model, own, true, &error) != 1) return error;
    model.m_SnapshotName = own;
    return {};
}

SetSnapshots WriteSetSnapshots(const std::vector<CMekonData*>& models,
                               const std::function<std::string(CMekonData&)>& writeUnshared) {
    SetSnapshots result;
    auto sharedName = [](const CMekonData& model) {
        return SnapshotFileName(model, model.m_Controls.m_ActiveTime);
    };
    std::map<std::string, int> sharing;
    for (const CMekonData* model : models) ++sharing[sharedName(*model)];
    for (CMekonData* model : models) {
        const std::string shared = sharedName(*model);
        if (sharing[shared] < 2) {
            if (std::string why = writeUnshared(*model); !why.empty()) result.failed.push_back(why);
            continue;
        }
        const std::string own =
            korvo::PathBeforeLastDot(model->m_FileName) + SnapshotTimeSuffix(model->m_Controls, model->m_Controls.m_ActiveTime);
        std::string error;
        if (WriteLoadableModelFile(*model, own, false, &error) == 1) {
            model->m_SnapshotName = own;
            result.notes.push_back(model->m_FileName + " shares the snapshot name " + shared +
                                   " with another model of the set; its snapshot is " + own);
        } else {
            // The writer's reason names the file already (or says what the reader refused in it).
            result.failed.push_back(error.empty() ? own : error.find(own) != std::string::npos ? error : own + ": " + error);
        }
    }
    return result;
}

std::vector<std::string> EarlierTimeStepFiles(CMekonData& model, const std::string& placed) {
    const std::string name = model.m_FileName;
    if (!placed.empty()) model.m_FileName = placed;
    std::vector<std::string> files = StepTableNames(model);
    files.push_back(SnapshotFileName(model, model.m_Controls.m_ActiveTime));
    files.push_back(korvo::PathBeforeLastDot(model.m_FileName) +
                    SnapshotTimeSuffix(model.m_Controls, model.m_Controls.m_ActiveTime));
    const std::string own = korvo::ToForwardSlashes(model.m_FileName);
    model.m_FileName = name;
    std::vector<std::string> earlier;
    for (const std::string& file : ExistingPaths(files)) {
        const std::string f = korvo::ToForwardSlashes(file);
        if (f == own || f == korvo::ToForwardSlashes(name) || f == korvo::ToForwardSlashes(model.m_SnapshotName) ||
            std::find(earlier.begin(), earlier.end(), file) != earlier.end())
            continue;
        earlier.push_back(file);
    }
    return earlier;
}

int CKorvoDoc::ReplaceCellIdAllImages(int fromId, int toId) {
    // Ids from 10000001 up are the outside's and cells below 0 are refused by the model
    // reader: no model of the set would open again.
    if (toId < 0 || toId >= CSEdge::kNoCell) {
        const std::string text = korvo::Format("Replace cell id: the id %d is no cell id (cells take 0 to %d); "
                                               "no model was changed.",
                                               toId, CSEdge::kNoCell - 1);
        m_app.WriteOutput(text + "\n");
        m_app.Prompts().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
        return 0;
    }
    // The models to change: the document's own entries in list mode; in navigation mode
    // scratch entries loaded here, which are the only ones freed afterwards.
    std::vector<std::unique_ptr<CImageEntry>> loaded;
    std::vector<CImageEntry*> slots;
    if (m_navigationOn && m_navigator) {
        KeepDocumentShape keep(*this);
        for (const std::string& file : AllImageFiles(*this)) {
            auto entry = std::make_unique<CImageEntry>();
            if (LoadImageSet(file, entry.get()) != 1) {
                m_app.WriteOutput("Replace cell id: " + file + " cannot be loaded; its model is unchanged.\n");
                continue;
            }
            slots.push_back(entry.get());
            loaded.push_back(std::move(entry));
        }
    } else {
        for (const auto& entry : m_entries)
            if (entry) slots.push_back(entry.get());
    }
    int colour[3] = {-1, -1, -1};
    for (CImageEntry* entry : slots) {
        if (!entry->m_pModel) continue;
        const Element* existing = entry->m_pModel->FindElement(toId);
        if (existing && IsOfType<Cell2D>(existing)) {
            for (int k = 0; k < 3; ++k) colour[k] = existing->m_Color[k];
            break;
        }
    }
    if (colour[0] < 0) {
        const EngineUtil util;
        for (int& c : colour) c = static_cast<int>(util.RandomUniform(0, 255));
    }
    std::vector<CMekonData*> changed;
    std::vector<std::string> refused;   // models that hold the new id already keep theirs
    std::map<const CMekonData*, std::string> names;   // the names the changed models had
    // A model's step may land on files there already (a run's own snapshot at the model's
    // time, or a step written before): one question for the set before any model changes; No
    // leaves those models as they were.
    std::map<const CImageEntry*, std::vector<std::string>> earlier;
    std::vector<std::string> allEarlier;
    for (CImageEntry* entry : slots) {
        if (!entry->m_pModel || !entry->m_pModel->FindElement(fromId) || entry->m_pModel->FindElement(toId)) continue;
        auto files = EarlierTimeStepFiles(*entry->m_pModel, ModelOutputFile(*entry));
        allEarlier.insert(allEarlier.end(), files.begin(), files.end());
        if (!files.empty()) earlier[entry] = std::move(files);
    }
    const bool replaceEarlier =
        AskBeforeReplacing(m_app.Prompts(), "Replace Cell IDs", allEarlier,
                           korvo::Format("keeps what is there, and cell %d keeps its id in the models that would write there", fromId));
    for (CImageEntry* entry : slots) {
        if (!entry->m_pModel) continue;
        CMekonData& model = *entry->m_pModel;
        if (!replaceEarlier && earlier.count(entry)) {
            refused.push_back((model.m_FileName.empty() ? entry->m_strPath : model.m_FileName) +
                              ": its snapshot would replace " + earlier[entry].front() + ", which is kept");
            continue;
        }
        // A generated model's snapshot is named after its image: a file of that name is not
        // replaced by it.
        if (const std::string clash = ImageNamedSnapshotClash(*entry); !clash.empty()) {
            refused.push_back(entry->m_strPath + ": the model shown has no file of its own, and its snapshot would "
                                                 "replace " + clash + "; save the model first (Save As)");
            continue;
        }
        const int replaced = model.ReplaceCellID(fromId, toId, colour[0], colour[1], colour[2]);
        if (replaced == -1)
            refused.push_back((model.m_FileName.empty() ? entry->m_strPath : model.m_FileName) + ": " + model.LastError());
        if (replaced != 1) continue;
        changed.push_back(&model);
        // A generated model has no folder: its step goes beside its image, named after it.
        names[&model] = model.m_FileName;
        if (const std::string placed = ModelOutputFile(*entry); !placed.empty()) model.m_FileName = placed;
    }
    // Each changed model writes its step outputs; in a navigated set the loaded models are
    // dropped afterwards, so each change must reach a file of its own.
    const SetSnapshots written = WriteSetSnapshots(changed, [](CMekonData& model) -> std::string {
        std::string error;
        if (WriteLoadableTimeStep(model, &error) != 1)
            return error.empty() ? SnapshotFileName(model, model.m_Controls.m_ActiveTime) : error;
        return {};
    });
    for (CMekonData* model : changed) model->m_FileName = names[model];
    for (const std::string& note : written.notes) m_app.WriteOutput("Replace cell id: " + note + "\n");
    const std::vector<std::string>& failed = written.failed;
    // Each model's new snapshot by name: named after the model's time, it is not the file
    // the model was read from.
    if (changed.size() > failed.size()) {
        std::string text = korvo::Format("Replace cell id: cell %d became %d; written to:", fromId, toId);
        for (const CMekonData* model : changed)
            if (!model->m_SnapshotName.empty() && std::find_if(failed.begin(), failed.end(), [&](const std::string& f) {
                    return f.find(model->m_SnapshotName) != std::string::npos;
                }) == failed.end())
                text += "\n" + model->m_SnapshotName + " (from " + names[model] + ")";
        m_app.WriteOutput(text + "\n");
    }
    if (!failed.empty()) {
        std::string text = "Replace cell id: these snapshots could not be written:";
        for (const std::string& f : failed) text += "\n" + f;
        m_app.WriteOutput(text + "\n");
        m_app.Prompts().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
    }
    if (!refused.empty()) {
        std::string text = korvo::Format("Replace cell id: %d of the models were left as they were:",
                                         static_cast<int>(refused.size()));
        for (const std::string& r : refused) text += "\n" + r;
        m_app.WriteOutput(text + "\n");
        m_app.Prompts().Message(text, korvo::PromptButtons::Ok,
                                changed.empty() ? korvo::PromptIcon::Error : korvo::PromptIcon::Warning, "Korvo");
    }
    // Nothing refused and nothing renumbered: no model holds the cell.
    if (changed.empty() && refused.empty() && failed.empty()) {
        const std::string text = NothingDoneText(
            "Replace cell id", korvo::Format("no model of the document's images holds a Cell2D %d", fromId));
        m_app.WriteOutput(text + "\n");
        m_app.Prompts().Warn(text);
    }
    UpdateAllViews();
    return static_cast<int>(changed.size());
}

namespace {

KorvoCommand Command(int id, const char* text, CommandOwner owner) {
    KorvoCommand command;
    command.id = id;
    command.menuText = text;
    command.owner = owner;
    return command;
}

}  // namespace

void BindAllImagesCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    const CommandOwner doc = CommandOwner::Document;
    registry.Add(Command(kExportSelectedPointsToExcel, "Export Selected Points to Excel", doc));
    registry.Add(Command(kExportCsvAllImages, "Export to CSV (All Images)", doc));
    registry.Add(Command(kGroupCellsAcrossSlices, "Group Cells Across Slices (All Images)", doc));
    registry.Add(Command(kGenerateTriangleMesh, "Generate Triangle Mesh", doc));
    const auto hasCurrent = [](const CommandContext& c) { return c.doc && c.doc->HasCurrentIndex(); };
    registry.Bind(kExportSelectedPointsToExcel, [](CommandContext& c) { ExportSelectedPointsToExcel(*c.doc); },
                  [](const CommandContext& c) { return c.doc && c.doc->GetCurrentEntry(); });
    registry.Bind(kExportCsvAllImages, [](CommandContext& c) { ExportCsvAllImages(*c.doc); }, hasCurrent);
    // "Group Cells Across Slices (All Images)" is bound with the other set-wide commands.
    registry.Bind(kGenerateTriangleMesh, [](CommandContext& c) { GenerateTriangleMesh(c); },
                  [](const CommandContext& c) { return c.doc != nullptr; });
}
