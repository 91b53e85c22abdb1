#include "app/SeriesCommands.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "app/AllImagesCommands.h"
#include "app/AskBeforeReplacing.h"
#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/DoublePromptDialog.h"
#include "app/MekonBatchProcessing.h"
#include "app/NothingDone.h"
#include "app/OutputCellReferences.h"
#include "app/ProgressState.h"
#include "conversion/CCellGroupingAlg.h"
#include "conversion/CCheckFixMesh.h"
#include "conversion/CMekon2Object.h"
#include "conversion/CWatershedToModel.h"
#include "conversion/EdgeAngleProfile.h"
#include "conversion/EdgePixelIntensities.h"
#include "conversion/CSliceTo3DModel.h"
#include "digitizing/CFileIO.h"
#include "digitizing/SavedBeside.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/Element.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge2DA.h"
#include "foundation/DerivedNames.h"
#include "foundation/EngineUtil.h"
#include "images/CImageLoader.h"
#include "images/CSmartNavMultiChan.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/InputFile.h"
#include "platform/Prompts.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Cell2D.h"

namespace {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(korvo::ToForwardSlashes(path), ec);
}

// The closing sentence on the models after the first that were written without conditions.
std::string OthersHoldNone(std::size_t others) {
    if (others == 1) return "The other model it wrote holds none either.";
    return korvo::Format("The other %d models it wrote hold none either.", static_cast<int>(others));
}

// A file is there to be read, or something the reader refuses and tells stands in its place
// (a named pipe, a folder): that is not passed over as if no file were there.
bool NameTaken(const std::string& path) {
    return FileExists(path) || (!path.empty() && !korvo::InputFileRefusal(korvo::ToForwardSlashes(path)).empty());
}

// The digitisation path without its ".O" ending, split into its folder part (with the
// separator) and its file name.
std::pair<std::string, std::string> SplitBase(const std::string& objectDataPath) {
    std::string base = objectDataPath;
    if (base.size() >= 2) base.resize(base.size() - 2);
    std::size_t cut = base.size();
    while (cut > 0 && !korvo::IsPathSeparator(base[cut - 1])) --cut;
    return {base.substr(0, cut), base.substr(cut)};
}

void Tell(CKorvoDoc& doc, const std::string& text, bool warn) {
    doc.App().WriteOutput(text + "\n");
    if (warn) doc.Prompts().Warn(text);
}

void Beep(CKorvoDoc& doc) {
    if (doc.App().m_beep) doc.App().m_beep();
}

// Tells how a run over a set went; the beep only when every file went through. Files not done
// are work that failed: told as an error (a script run then ends non-zero).
// `lost`: what the work left out of the files it wrote (cells a repair dropped, say); told in
// the message, never only in the output window, and the run then does not beep as a success.
void Finish(CKorvoDoc& doc, const std::string& title, const SeriesRun& run, const std::string& success,
            const std::vector<std::string>& lost = {}) {
    for (const std::string& note : run.notes) doc.App().WriteOutput(title + ": " + note + "\n");
    std::string lostText;
    if (!lost.empty()) {
        lostText = "\nLeft out of the files written:";
        for (const std::string& l : lost) lostText += "\n" + l;
    }
    if (run.cancelled) {
        std::string text = korvo::Format("%s cancelled after %d of %d files (%d done); the files done are kept.",
                                         title.c_str(), run.reached, run.total, run.done);
        for (const std::string& f : run.failures) text += "\n" + f;
        Tell(doc, text + lostText, !lost.empty());
        return;
    }
    if (!run.failures.empty()) {
        std::string text = korvo::Format("%s: %d of %d files done; not done:", title.c_str(), run.done, run.total);
        for (const std::string& f : run.failures) text += "\n" + f;
        text += lostText;
        doc.App().WriteOutput(text + "\n");
        doc.Prompts().Error(text);
        return;
    }
    if (run.total == 0) {
        Tell(doc, title + ": the set holds no file.", true);
        return;
    }
    if (!lost.empty()) {
        Tell(doc, title + ": " + success + lostText, true);
        return;
    }
    doc.App().WriteOutput(title + ": " + success + "\n");
    // Nothing written (every earlier result kept, say) is no run to beep for.
    if (run.done > 0) Beep(doc);
}

// Runs `work` on every file of the set, one scratch entry at a time, on a worker under the
// progress window. `work` returns "" when the file went through, else why not (naming it).
// Whether a command may write its results (`targets`, files in `folder`): files of those
// names there are the results of an earlier run, replaced only when the user says so; No
// writes nothing. True when none is there.
bool MayReplaceEarlierResults(CKorvoDoc& doc, const std::string& title, const std::string& folder,
                              const std::vector<std::string>& targets) {
    std::vector<std::string> there;
    for (const std::string& target : targets) {
        std::error_code ec;
        // A folder at the name is no earlier result: the write fails on it and says so.
        if (fs::exists(korvo::ToForwardSlashes(target), ec) && !fs::is_directory(korvo::ToForwardSlashes(target), ec))
            there.push_back(korvo::PathFileName(target));
    }
    if (there.empty()) return true;
    std::string names;
    for (std::size_t k = 0; k < there.size() && k < 3; ++k) names += (k == 0 ? "" : ", ") + there[k];
    if (there.size() > 3) names += korvo::Format(" and %zu more", there.size() - 3);
    return doc.Prompts().AskYesNo(korvo::Format(
        "%s: %s already holds %zu of the %zu files this writes (%s), results of an earlier run. Replace them?\n"
        "Yes writes over them; No writes nothing and keeps them as they are.",
        title.c_str(), folder.c_str(), there.size(), targets.size(), names.c_str()));
}

// The current image's digitisation as it is shown, with what was added and not yet saved
// (its file may hold less): a command over every file takes it in place of the file's. One
// without unsaved work is its file's, which the command reads. A model document's digitisation
// is saved under the model's name: it is taken when it was read from there, or when there is no
// such file yet.
struct ShownDigitisation {
    explicit ShownDigitisation(CKorvoDoc& doc) {
        const CImageEntry* current = doc.HasCurrentIndex() ? doc.GetCurrentEntry() : nullptr;
        if (!current || !current->m_ObjectData.HasUnsavedChanges()) return;
        path = korvo::ToForwardSlashes(current->m_strObjectDataPath);
        if (path.empty()) {
            path = korvo::ToForwardSlashes(doc.ModelDigitisationFile(*current));
            if (!path.empty() && !current->m_ObjectData.HoldsFile(path) && NameTaken(path)) path.clear();
        }
        if (!path.empty()) mesh = current->m_ObjectData;
    }
    // Whether `file` is the current image's digitisation file.
    bool Covers(const std::string& file) const { return !path.empty() && korvo::ToForwardSlashes(file) == path; }
    // Puts the shown digitisation in `target` when `file` is the current image's; true then.
    bool TakeInto(const std::string& file, objectdata& target) const {
        if (!Covers(file)) return false;
        target = mesh;
        return true;
    }
    std::string path;
    objectdata mesh;
};

// The document's own entries of the files a command wrote read them again: an entry of an
// "Open File Set" document holds its digitisation in memory, and stepping to it would show the
// old one, and save it back over the file just written. A model document's entry saves its
// digitisation under the model's name: it reads it again when it holds that file, or when the
// command took it as shown.
void ReadWrittenBack(CKorvoDoc& doc, const std::set<std::string>& written, const ShownDigitisation* shown = nullptr) {
    for (int k = 0; k < doc.GetEntryCount(); ++k) {
        CImageEntry* e = doc.GetEntry(k);
        if (!e) continue;
        std::string path = korvo::ToForwardSlashes(e->m_strObjectDataPath);
        if (path.empty()) {
            path = korvo::ToForwardSlashes(doc.ModelDigitisationFile(*e));
            if (path.empty() || !(e->m_ObjectData.HoldsFile(path) || (shown && shown->Covers(path) && e == doc.GetCurrentEntry())))
                continue;
        }
        if (written.count(path)) e->m_ObjectData.ReadObjectData(path);
    }
    doc.UpdateAllViews();
}

SeriesRun ForEachFile(CKorvoDoc& doc, const std::string& title, bool pixels,
                      const std::function<std::string(CImageEntry&, int index)>& work,
                      const std::vector<std::string>* fileList = nullptr) {
    SeriesRun run;
    const std::vector<std::string> files = fileList ? *fileList : AllImageFiles(doc);
    run.total = static_cast<int>(files.size());
    if (files.empty()) return run;
    ProgressSession session(doc.App(), "Progress");
    session.State().SetRange(0, run.total, 1);
    session.State().SetText(title + "...");
    session.Run([&](korvo::Progress& progress) {
        for (int i = 0; i < run.total; ++i) {
            if (progress.Cancelled()) {
                run.cancelled = true;
                return;
            }
            std::string error;
            auto entry = LoadSeriesEntry(doc, files[static_cast<std::size_t>(i)], pixels, error);
            if (entry && !entry->m_strKeyNote.empty()) run.notes.push_back(entry->m_strKeyNote);
            if (!entry) run.failures.push_back(error);
            else if (std::string why = work(*entry, i); !why.empty()) run.failures.push_back(why);
            else ++run.done;
            ++run.reached;
            progress.Step();
        }
    });
    return run;
}

// Loads the whole set (for jobs that need every file at once); the files that cannot be
// loaded, or have no model when `needModel`, are named in the run and left out.
std::vector<std::unique_ptr<CImageEntry>> LoadAll(CKorvoDoc& doc, bool needModel, SeriesRun& run,
                                                  korvo::Progress& progress, const std::vector<std::string>& files) {
    std::vector<std::unique_ptr<CImageEntry>> entries;
    for (const std::string& file : files) {
        if (progress.Cancelled()) {
            run.cancelled = true;
            return entries;
        }
        std::string error;
        auto entry = LoadSeriesEntry(doc, file, false, error);
        if (entry && !entry->m_strKeyNote.empty()) run.notes.push_back(entry->m_strKeyNote);
        if (!entry) run.failures.push_back(error);
        else if (needModel && !entry->m_pModel) run.failures.push_back(file + ": no engine model");
        else entries.push_back(std::move(entry));
        ++run.reached;
        progress.Step();
    }
    return entries;
}

// The name a model's snapshot has before its time: "stack.0002" of "stack.0002.000000.0000.txt"
// (a time written as "%011.4f", or with more decimals, then ".txt"); nullopt for a name of any
// other form.
std::optional<std::string> SnapshotStem(const std::string& fileName) {
    constexpr std::string_view kTxt = ".txt";
    if (fileName.size() < kTxt.size() || strcasecmp(fileName.c_str() + fileName.size() - kTxt.size(), kTxt.data()) != 0)
        return std::nullopt;
    const std::string_view rest(fileName.data(), fileName.size() - kTxt.size());
    // ".dddd" (four decimals or more) of the fraction, then ".d..." (a '-' allowed) of the
    // whole part.
    const std::size_t fraction = rest.rfind('.');
    if (fraction == std::string_view::npos || rest.size() - fraction < 5) return std::nullopt;
    for (std::size_t i = fraction + 1; i < rest.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return std::nullopt;
    std::size_t i = fraction;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(rest[i - 1]))) --i;
    if (i == fraction) return std::nullopt;
    if (i > 0 && rest[i - 1] == '-') --i;
    if (i < 2 || rest[i - 1] != '.') return std::nullopt;
    return std::string(rest.substr(0, i - 1));
}

// A stack's slices are its numbered model files; the snapshots an earlier command wrote of
// those slices (stack.0002.000000.0000.txt beside stack.0002.txt, or stack.000000.0000.txt of
// the whole set) share the stack's name, so a later listing of the folder takes them in as
// more slices. Splits the set into its slices and those snapshots, in list order. A list of
// fewer than two other files (a run's snapshots beside its model) is a series of states, not a
// stack, and stays whole.
void SplitSliceSnapshots(const std::vector<std::string>& files, std::vector<std::string>& slices,
                         std::vector<std::string>& snapshots) {
    slices.clear();
    snapshots.clear();
    std::set<std::string> stems;   // the whole and first-dot stems of the slices
    std::size_t count = 0;
    for (const std::string& file : files) {
        const std::string name = korvo::PathFileName(file);
        if (SnapshotStem(name)) continue;
        ++count;
        const std::string whole = korvo::PathBeforeLastDot(name);
        if (whole.find('.') == std::string::npos) continue;   // its snapshots do not collide
        stems.insert(whole);
        stems.insert(whole.substr(0, whole.find('.')));
    }
    if (count < 2) {
        slices = files;
        return;
    }
    for (const std::string& file : files) {
        const auto stem = SnapshotStem(korvo::PathFileName(file));
        (stem && stems.count(*stem) ? snapshots : slices).push_back(file);
    }
}

// The user is asked whether the snapshots of the stack's own slices that the set lists are
// slices too; unless told so, they are left out and named. Returns the files of the stack.
std::vector<std::string> AskAboutSliceSnapshots(CKorvoDoc& doc, const std::string& title,
                                                const std::vector<std::string>& files,
                                                const std::vector<std::string>& left, std::size_t kept) {
    if (left.empty()) return files;
    std::string names;
    for (const std::string& f : left) names += "\n" + korvo::PathFileName(f);
    const std::string question = korvo::Format(
        "%s: the set holds %zu snapshots of its own slices, written by an earlier command:%s\n\n"
        "Take them as slices of the stack too (%zu slices)? No leaves them out (%zu slices).",
        title.c_str(), left.size(), names.c_str(), kept + left.size(), kept);
    if (doc.Prompts().AskYesNo(question)) return files;
    doc.App().WriteOutput(korvo::Format("%s: %zu snapshots of the slices left out of the stack:%s\n", title.c_str(),
                                        left.size(), names.c_str()));
    std::vector<std::string> stack;
    for (const std::string& f : files)
        if (std::find(left.begin(), left.end(), f) == left.end()) stack.push_back(f);
    return stack;
}

std::vector<std::string> WithoutSliceSnapshots(CKorvoDoc& doc, const std::string& title,
                                               const std::vector<std::string>& files) {
    std::vector<std::string> slices, snapshots;
    SplitSliceSnapshots(files, slices, snapshots);
    return AskAboutSliceSnapshots(doc, title, files, snapshots, slices.size());
}

// Names the stack commands' own outputs the set's listing held and the series passed over
// (AllImageFiles); "" when there were none.
std::string PassedOverNote(const std::vector<std::string>& passedOver) {
    if (passedOver.empty()) return {};
    std::string note = "passed over, written by the stack commands and not files of the set:";
    for (const std::string& f : passedOver) note += " " + korvo::PathFileName(f);
    return note;
}

// A set-wide job over the models of every file at once: loads under the progress window, then
// hands the loaded models to `job`, which returns "" or why it failed. With `wholeStack` the
// files are the slices of one stack.
SeriesRun ForAllModels(CKorvoDoc& doc, const std::string& title,
                       const std::function<std::string(std::vector<std::unique_ptr<CImageEntry>>&)>& job,
                       const std::vector<std::string>* fileList = nullptr, bool needModel = true,
                       bool wholeStack = false) {
    SeriesRun run;
    std::vector<std::string> passedOver;
    std::vector<std::string> files = fileList ? *fileList : AllImageFiles(doc, &passedOver);
    if (std::string note = PassedOverNote(passedOver); !note.empty()) run.notes.push_back(note);
    if (wholeStack) files = WithoutSliceSnapshots(doc, title, files);
    run.total = static_cast<int>(files.size());
    if (files.empty()) return run;
    ProgressSession session(doc.App(), "Progress");
    session.State().SetRange(0, run.total + 1, 1);
    session.State().SetText(title + "...");
    session.Run([&](korvo::Progress& progress) {
        auto entries = LoadAll(doc, needModel, run, progress, files);
        if (run.cancelled) {
            run.failures.insert(run.failures.begin(), "Nothing was written: the files are handled together.");
            return;
        }
        if (entries.empty()) return;
        // A stack of slices is handled as one: a slice left out would shift the others.
        if (wholeStack && !run.failures.empty()) {
            run.failures.push_back("Nothing was done: the slices of a stack are handled together.");
            return;
        }
        if (std::string why = job(entries); !why.empty()) run.failures.push_back(why);
        else run.done = static_cast<int>(entries.size());
        progress.Step();
    });
    return run;
}

// The snapshot "Group Cells Across Slices" wrote of each loaded slice, named as it names them
// (WriteSetSnapshots): "" for a slice without a model or without such a file. A snapshot older
// than its slice was written from an earlier slice: unless `stale` is null it is not taken but
// named there.
std::vector<std::string> GroupedSnapshotsOf(const std::vector<std::unique_ptr<CImageEntry>>& entries,
                                            std::vector<std::string>* stale) {
    std::vector<std::string> found(entries.size());
    std::map<std::string, int> sharing;
    auto sharedName = [](const CMekonData& model) {
        return SnapshotFileName(model, model.m_Controls.m_ActiveTime);
    };
    for (const auto& e : entries)
        if (e && e->m_pModel) ++sharing[sharedName(*e->m_pModel)];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CMekonData* model = entries[i] ? entries[i]->m_pModel.get() : nullptr;
        if (!model) continue;
        std::string name = sharedName(*model);
        if (sharing[name] > 1)
            name = korvo::PathBeforeLastDot(model->m_FileName) +
                   SnapshotTimeSuffix(model->m_Controls, model->m_Controls.m_ActiveTime);
        std::error_code ec;
        if (!fs::is_regular_file(name, ec) || fs::equivalent(name, model->m_FileName, ec)) continue;
        if (stale) {
            const auto written = fs::last_write_time(name, ec);
            const auto slice = fs::last_write_time(model->m_FileName, ec);
            if (ec) continue;
            if (written < slice) {
                stale->push_back(name + " is older than " + model->m_FileName);
                continue;
            }
        }
        found[i] = name;
    }
    return found;
}

// How a stack command takes the snapshots "Group Cells Across Slices" wrote of the slices.
enum class GroupedSlices {
    InPlace,   // read in place of the slices they were written from: their ids follow the cells
    LeftOut,   // left out of the stack: the grouping's own earlier results, which it writes anew
};

// The stack a stack command works on: the set's slices, each loaded, and the plan of what is
// read in their place or beside them.
struct Stack {
    std::vector<std::unique_ptr<CImageEntry>> slices;   // the set's slices, in list order
    std::vector<std::string> second;                    // files read in place of slices or taken as slices
    std::vector<std::pair<int, int>> order;             // (0, index into slices) or (1, index into second)
    std::vector<std::unique_ptr<CImageEntry>> more;     // `second`, once loaded

    std::vector<CImageEntry*> List() const {
        std::vector<CImageEntry*> list;
        for (const auto& [which, index] : order)
            list.push_back(which == 0 ? slices[static_cast<std::size_t>(index)].get()
                                      : more[static_cast<std::size_t>(index)].get());
        return list;
    }
};

// Loads `paths` in order into `into`, moving the bar from `from` to `to`; false when the user
// cancelled. The files that cannot be loaded, or hold no model when `needModel`, are named in
// the run (their places hold null).
bool LoadStackFiles(CKorvoDoc& doc, SeriesRun& run, ProgressState& state, const std::vector<std::string>& paths,
                    bool needModel, std::vector<std::unique_ptr<CImageEntry>>& into, int from, int to) {
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (state.Cancelled()) {
            run.cancelled = true;
            return false;
        }
        std::string error;
        auto entry = LoadSeriesEntry(doc, paths[k], false, error);
        if (entry && !entry->m_strKeyNote.empty()) run.notes.push_back(entry->m_strKeyNote);
        if (!entry) run.failures.push_back(error);
        else if (needModel && !entry->m_pModel) run.failures.push_back(paths[k] + ": no engine model");
        into.push_back(std::move(entry));
        state.SetPos(from + static_cast<int>((to - from) * static_cast<double>(k + 1) / static_cast<double>(paths.size())));
    }
    return true;
}

// Every stack command takes the same files of a set: its slices, and where "Group Cells Across
// Slices" wrote a snapshot of every slice, those grouped snapshots in place of the slices (for
// the grouping itself they are its earlier results and are left out); it says which in the
// output window. The set's other snapshots of its slices are asked about. Loads the slices
// (the bar from `from` to `to` of `range`, under a window of its own) and plans the rest; false
// when the command stops here (cancelled, or a slice not loaded: the run says so).
bool PlanStack(CKorvoDoc& doc, const std::string& title, const std::vector<std::string>& files, GroupedSlices mode,
               bool needModel, SeriesRun& run, Stack& stack, int range, int to) {
    std::vector<std::string> slices, listed;
    SplitSliceSnapshots(files, slices, listed);
    run.total = static_cast<int>(slices.size());
    if (slices.empty()) return false;
    {
        ProgressSession session(doc.App(), "Progress");
        session.State().SetRange(0, range, 1);
        session.State().SetText(title + ": loading the slices...");
        session.Run([&](korvo::Progress&) {
            LoadStackFiles(doc, run, session.State(), slices, needModel, stack.slices, 0, to);
            run.reached = static_cast<int>(stack.slices.size());
        });
    }
    if (run.cancelled || !run.failures.empty()) return false;

    std::vector<std::string> stale;
    const std::vector<std::string> grouped =
        GroupedSnapshotsOf(stack.slices, mode == GroupedSlices::InPlace ? &stale : nullptr);
    int models = 0, groupedCount = 0;
    for (std::size_t i = 0; i < stack.slices.size(); ++i) {
        models += stack.slices[i]->m_pModel ? 1 : 0;
        groupedCount += grouped[i].empty() ? 0 : 1;
    }
    std::vector<std::string> replaced(stack.slices.size());   // the file each slice is read from instead
    std::vector<std::string> own;                              // grouped snapshots left out
    std::string list;
    for (std::size_t i = 0; i < stack.slices.size(); ++i)
        if (!grouped[i].empty()) list += "\n  " + grouped[i] + " (of " + korvo::PathFileName(slices[i]) + ")";
    if (mode == GroupedSlices::LeftOut) {
        for (const std::string& g : grouped)
            if (!g.empty()) own.push_back(g);
        if (!own.empty())
            doc.App().WriteOutput(title + ": it groups the slices themselves; the grouped slices an earlier "
                                          "grouping wrote of them are left out of the stack:" + list + "\n");
    } else if (models > 0 && groupedCount == models) {
        replaced = grouped;
        doc.App().WriteOutput(title + ": the slices' cells were grouped across the slices; it reads the grouped "
                                      "slices that Group Cells Across Slices wrote, in place of the slices they were "
                                      "written from:" + list + "\n");
    } else if (groupedCount > 0) {
        doc.App().WriteOutput(korvo::Format("%s: only %d of the %d slices have a grouped snapshot written by Group "
                                            "Cells Across Slices; the slices are read as they are.\n",
                                            title.c_str(), groupedCount, models));
    }
    for (const std::string& s : stale)
        doc.App().WriteOutput(title + ": " + s + ", so it is not taken as the slice's grouped snapshot.\n");
    // The set's other snapshots of the slices: asked about as for every stack command.
    std::vector<std::string> others;
    for (const std::string& f : listed)
        if (std::find(replaced.begin(), replaced.end(), f) == replaced.end() &&
            std::find(own.begin(), own.end(), f) == own.end())
            others.push_back(f);
    const std::vector<std::string> taken = AskAboutSliceSnapshots(doc, title, files, others, slices.size());

    // The stack in list order: each slice (or its grouped snapshot), and the other snapshots
    // when the user took them as slices.
    for (const std::string& f : taken) {
        const auto slice = std::find(slices.begin(), slices.end(), f);
        if (slice != slices.end()) {
            const std::size_t i = static_cast<std::size_t>(slice - slices.begin());
            if (replaced[i].empty()) {
                stack.order.emplace_back(0, static_cast<int>(i));
                continue;
            }
            stack.second.push_back(replaced[i]);
        } else if (std::find(others.begin(), others.end(), f) != others.end()) {
            stack.second.push_back(f);
        } else {
            continue;   // a grouped snapshot the set lists: read in its slice's place, or left out
        }
        stack.order.emplace_back(1, static_cast<int>(stack.second.size()) - 1);
    }
    run.total = static_cast<int>(stack.order.size());
    return true;
}

// A stack command's job on the stack as PlanStack takes it, under the progress window; `job`
// returns "" or why it failed. A stack is handled as one: a slice left out would shift the
// others. With `keep`, the loaded stack is handed to it.
SeriesRun ForStack(CKorvoDoc& doc, const std::string& title, GroupedSlices mode,
                   const std::function<std::string(const std::vector<CImageEntry*>&)>& job, Stack* keep = nullptr) {
    SeriesRun run;
    std::vector<std::string> passedOver;
    const std::vector<std::string> files = AllImageFiles(doc, &passedOver);
    if (std::string note = PassedOverNote(passedOver); !note.empty()) run.notes.push_back(note);
    Stack stack;
    constexpr int kBar = 1000, kSlicesLoaded = 100, kStackLoaded = 150;
    const bool planned = PlanStack(doc, title, files, mode, true, run, stack, kBar, kSlicesLoaded);
    if (planned) {
        ProgressSession session(doc.App(), "Progress");
        session.State().SetRange(0, kBar, 1);
        session.State().SetPos(kSlicesLoaded);
        session.State().SetText(title + "...");
        session.Run([&](korvo::Progress&) {
            if (!LoadStackFiles(doc, run, session.State(), stack.second, true, stack.more, kSlicesLoaded, kStackLoaded))
                return;
            if (!run.failures.empty()) {
                run.failures.push_back("Nothing was done: the slices of a stack are handled together.");
                return;
            }
            const std::vector<CImageEntry*> list = stack.List();
            run.reached = static_cast<int>(list.size());
            if (std::string why = job(list); !why.empty()) run.failures.push_back(why);
            else run.done = static_cast<int>(list.size());
            session.State().SetPos(kBar);
        });
    } else if (!run.cancelled && !run.failures.empty()) {
        run.failures.push_back("Nothing was done: the slices of a stack are handled together.");
    }
    if (run.cancelled) run.failures.insert(run.failures.begin(), "Nothing was written: the files are handled together.");
    if (keep) *keep = std::move(stack);
    return run;
}

std::string ReadSourceDigitisation(CImageEntry& entry, const CMekonData& model, korvo::Prompts& quiet,
                                   std::string& target, const std::string& modelFile = {}) {
    target = DigitisationPathOfModel(model, modelFile);
    if (!model.m_Controls.m_OutputVectorsToObjectData) return {};
    entry.m_ObjectData.m_prompts = &quiet;
    const bool read = !NameTaken(target) || entry.m_ObjectData.ReadObjectData(korvo::ToForwardSlashes(target));
    entry.m_ObjectData.m_prompts = nullptr;
    if (!read)
        return entry.m_ObjectData.LastReadError().empty() ? target + ": cannot be read" : entry.m_ObjectData.LastReadError();
    return {};
}

KorvoCommand Command(int id, const char* text) {
    KorvoCommand command;
    command.id = id;
    command.menuText = text;
    command.owner = CommandOwner::Document;
    return command;
}

}  // namespace

std::string ModelNameForCell2D(const std::string& objectDataPath) {
    auto [folder, name] = SplitBase(objectDataPath);
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) name[dot] = '_';
    return folder + name;
}

std::string ModelNameForExport(const std::string& objectDataPath) {
    auto [folder, name] = SplitBase(objectDataPath);
    // A leading dot (".hidden") is part of the name, not an extension.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return folder + name;
}

std::string DigitisationPathOfModel(const CMekonData& model, const std::string& modelFile) {
    const std::string& file = modelFile.empty() ? model.m_FileName : modelFile;
    const std::string folder = korvo::PathFolder(file);
    if (model.m_Controls.m_OutputVectorsToObjectData && !model.m_Controls.m_OutputVectorsText.empty()) {
        const std::string given = korvo::ToForwardSlashes(model.m_Controls.m_OutputVectorsText);
        if (fs::path(given).is_absolute()) return given;
        return korvo::JoinPath(folder, given);
    }
    return korvo::JoinPath(korvo::JoinPath(folder, "ObjectData"), korvo::PathStemLastDot(file) + ".O");
}

std::unique_ptr<CImageEntry> LoadSeriesEntry(const CKorvoDoc& doc, const std::string& path, bool pixels,
                                             std::string& error) {
    auto entry = std::make_unique<CImageEntry>();
    entry->m_strPath = path;
    entry->m_strName = korvo::PathFileName(path);
    entry->m_ObjectData.m_imagePath = path;
    if (const std::string refused = korvo::InputFileRefusal(korvo::ToForwardSlashes(path)); !refused.empty()) {
        error = refused;
        return nullptr;
    }
    if (!FileExists(path)) {
        error = path + ": no such file";
        return nullptr;
    }
    const auto loadModel = [&](const std::string& file) -> bool {
        auto model = std::make_unique<CMekonData>(korvo::ToForwardSlashes(file));
        model->m_HistoryRow = false;
        if (model->LoadModel(false) != 3) {
            error = file + ": not a model file that can be read" +
                    (model->LastError().empty() ? std::string() : " (" + model->LastError() + ")");
            return false;
        }
        entry->m_pModel = std::move(model);
        return true;
    };
    if (CKorvoDoc::IsModelFile(path)) {
        if (!loadModel(path)) return nullptr;
        entry->ReadFileSetKeys();
        // Where digitisations made from the model go (not read: a model file opens alone).
        entry->m_strObjectDataPath = DigitisationPathOfModel(*entry->m_pModel);
        return entry;
    }
    const GlobalSettings& g = doc.App().m_GlobalSettings;
    if (pixels) {
        CImageLoader loader;
        if (loader.LoadImage(entry->m_pImage, korvo::ToForwardSlashes(path)) != CImageLoader::kLoaded) {
            error = path + ": " + loader.GetLastError();
            return nullptr;
        }
        // A multi-channel set keeps its labels in channel 4, as an opened document does. Until a
        // watershed has run there is no channel-4 file (an imported set holds channels 1 and 2):
        // the entry then has no label image, as the document's own load leaves it, and only
        // the commands that need labels say so. A label file that is there but cannot be read
        // is told.
        if (doc.IsMultiChannel()) {
            const std::string labels = CKorvoDoc::ChannelPath(path, 4);
            if (labels.empty()) {
                error = path + ": not a file of a multi-channel set (no channel digit after the last \"_\" of its name)";
                return nullptr;
            }
            if (!NameTaken(labels)) {
                entry->m_pLabelImage.reset();
            } else if (loader.LoadImage(entry->m_pLabelImage, korvo::ToForwardSlashes(labels)) != CImageLoader::kLoaded) {
                entry->m_pLabelImage.reset();
                error = labels + ": the label image (channel 4) cannot be loaded: " + loader.GetLastError();
                return nullptr;
            }
        }
    }
    entry->m_strObjectDataPath = doc.GetObjectDataPath(path, entry->m_strName);
    entry->ReadFileSetKeys();
    if (NameTaken(entry->m_strObjectDataPath)) {
        korvo::ScriptedPrompts quiet;
        entry->m_ObjectData.m_prompts = &quiet;
        const bool read = entry->m_ObjectData.ReadObjectData(korvo::ToForwardSlashes(entry->m_strObjectDataPath));
        entry->m_ObjectData.m_prompts = nullptr;
        if (!read) {
            error = entry->m_ObjectData.LastReadError().empty() ? entry->m_strObjectDataPath + ": cannot be read"
                                                                : entry->m_ObjectData.LastReadError();
            return nullptr;
        }
    }
    // The image's model as the document's loading finds it: a channel set's model (its
    // channel-2 file's name with ".txt"), replaced by the image's model from the folder of the
    // images' models where that folder holds one.
    if (doc.IsMultiChannel())
        if (const std::string modelPath = CKorvoDoc::ChannelModelPath(path); NameTaken(modelPath) && !loadModel(modelPath))
            return nullptr;
    if (const std::string modelPath = CKorvoDoc::ImageModelPath(g, entry->m_strName);
        NameTaken(modelPath) && !loadModel(modelPath))
        return nullptr;
    return entry;
}

bool ConvertCell2DToObjectData(CKorvoDoc& doc) {
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry || !entry->m_pModel) return false;
    CMekonData& model = *entry->m_pModel;
    // A model without plane cells (a 3-D tissue) would replace the digitisation with an empty one.
    if (!std::any_of(model.m_Elements.begin(), model.m_Elements.end(),
                     [](const auto& e) { return IsOfType<Cell2D>(e.second.get()); })) {
        Tell(doc, "Convert Cell2D to ObjectData: the model has no Cell2D elements; nothing was converted.", true);
        return false;
    }
    std::string target;
    korvo::ScriptedPrompts quiet;
    // The digitisation becomes the model's: polygons added to what it held would stand twice
    // under the same ids once it is the model's own.
    objectdata before = entry->m_ObjectData;
    entry->m_ObjectData.m_points.clear();
    entry->m_ObjectData.m_polygons.clear();
    entry->m_ObjectData.m_edges.clear();
    entry->m_ObjectData.m_multiEdges.clear();
    entry->m_ObjectData.m_triplets.clear();
    entry->m_ObjectData.m_pointPolygons.clear();
    // A model made in the window has no file of its own: its digitisation is named after the
    // image, whose own digitisation that file may hold.
    const std::string modelFile = CKorvoDoc::ModelOutputFile(*entry);
    const bool namedAfterImage = korvo::ToForwardSlashes(modelFile) != korvo::ToForwardSlashes(model.m_FileName);
    if (std::string why = ReadSourceDigitisation(*entry, model, quiet, target, modelFile); !why.empty()) {
        entry->m_ObjectData = before;
        Tell(doc, "Convert Cell2D to ObjectData: " + why + "; nothing was converted.", true);
        return false;
    }
    if (model.m_Controls.m_OutputVectorsToObjectData)
        doc.App().WriteOutput("Convert Cell2D to ObjectData: the model names the digitisation " + target + "\n");
    CMekon2Object converter(&doc.m_modelOptions);
    converter.Cell2DToObjectData(&model, &entry->m_ObjectData);
    entry->m_strObjectDataPath = target;
    std::error_code ec;
    fs::create_directories(fs::path(korvo::ToForwardSlashes(target)).parent_path(), ec);
    entry->m_ObjectData.m_prompts = &doc.Prompts();
    // A digitisation file the conversion did not read (the image's own, or one the user saved
    // or edited under the model's name, which a model document never reads) is replaced only
    // when the user says so, as "Save ObjectData" asks; No keeps it and writes beside it.
    if (FileExists(target) && !model.m_Controls.m_OutputVectorsToObjectData &&
        (namedAfterImage || !before.HoldsFile(korvo::ToForwardSlashes(target))))
        entry->m_ObjectData.MarkUnreadFile(
            korvo::ToForwardSlashes(target),
            namedAfterImage ? " holds the digitisation of " + entry->m_strName +
                                  ", and the model converted is one made in the window (no file of its "
                                  "own), whose digitisation is named after the image."
                            : " was not read when the model opened (a model's digitisation file is read only by "
                              "\"Load Object Data\" or \"ReLoad Object Data\").",
            namedAfterImage ? "Digitisation of the image" : "Digitisation file not read");
    // Named before the write, as the write names it: No to the question writes beside the
    // file, which the message names.
    const std::string beside = SavedBesidePath(korvo::ToForwardSlashes(target));
    const int written = entry->m_ObjectData.WriteObjectData(korvo::ToForwardSlashes(target));
    if (written && !entry->m_ObjectData.HoldsFile(korvo::ToForwardSlashes(target))) target = beside;
    doc.m_settings.m_bShowMekonData = false;
    doc.UpdateAllViews();
    if (!written) {
        Tell(doc, "Convert Cell2D to ObjectData: " + target + " could not be written.", false);
        return false;
    }
    // Cells the digitisation cannot give back are said with the file written.
    std::string text = "Convert Cell2D to ObjectData: " + target;
    for (const std::string& note : converter.Notes()) text += "\n" + note;
    if (converter.Notes().empty()) doc.App().WriteOutput(text + "\n");
    else Tell(doc, text, true);
    return true;
}

namespace {

// A model made from a digitisation holds no boundary condition: nothing keeps it in place, so
// its run stops at its first step. Said with the file written, as the label-image conversions
// say it of theirs.
std::string UnheldDigitisedModelNote(const CMekonData& model) {
    if (!model.m_BoundaryConditions.empty()) return {};
    return model.m_SnapshotName +
           " was written without boundary conditions, as a model made from a digitisation is: nothing holds the "
           "tissue in place, so a run of it stops at its first step on a singular system; give it conditions that "
           "hold it before running it.";
}

bool ObjectDataToModel(CKorvoDoc& doc, const std::string& title, const std::string& name, bool yolk,
                       const std::string& snapshot = {}) {
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry) return false;
    // An empty digitisation (the conversion of a label image empties it) would replace the
    // image's model by one without nodes and write that.
    if (entry->m_ObjectData.m_points.empty()) {
        Tell(doc,
             title + ": the digitisation of " + entry->m_strName +
                 " holds no point, so there is no model to make; nothing was written and the image's model stays.",
             true);
        return false;
    }
    // A model written before under this name was handed to the user to edit (it needs its
    // boundary conditions before it runs): it is replaced only when the user says so.
    const std::string target = snapshot.empty() ? SnapshotFileName(name, entry->m_nSequenceNumber, false) : snapshot;
    if (!AskBeforeReplacing(doc.Prompts(), title, ExistingPaths({target}), "keeps it as it was and writes no model")) {
        doc.Prompts().Inform(title + ": nothing was written; " + target +
                             " is kept as it was, and the image's model stays.");
        return false;
    }
    CMekon2Object converter(&doc.m_modelOptions);
    const int done = converter.ObjectDataToCell2D(&entry->m_ObjectData, &entry->m_pModel, name,
                                                  entry->m_nSequenceNumber, yolk, snapshot);
    if (!done) {
        Tell(doc, title + ": " + converter.LastError(), true);
        return false;
    }
    // What the model lacks of the digitisation is said with the file written.
    std::string text = title + ": " + entry->m_pModel->m_SnapshotName + " written";
    for (const std::string& note : converter.Notes()) text += "\n" + note;
    Tell(doc, text, !converter.Notes().empty());
    if (const std::string unheld = UnheldDigitisedModelNote(*entry->m_pModel); !unheld.empty())
        doc.App().WriteOutput(title + ": " + unheld + "\n");
    return true;
}

}  // namespace

namespace {

// The model's name comes from the digitisation's file name: without one there is none.
bool HasDigitisationPath(CKorvoDoc& doc, const CImageEntry& entry, const std::string& title) {
    if (!entry.m_strObjectDataPath.empty()) return true;
    Tell(doc, title + ": " + entry.m_strName + " has no digitisation file to name the model after; nothing was converted.",
         true);
    return false;
}

}  // namespace

bool ConvertObjectDataToCell2D(CKorvoDoc& doc) {
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry || !HasDigitisationPath(doc, *entry, "Convert ObjectData to Cell2D")) return false;
    const bool done = ObjectDataToModel(doc, "Convert ObjectData to Cell2D",
                                        ModelNameForCell2D(entry->m_strObjectDataPath), true);
    doc.m_settings.m_bShowMekonData = true;
    doc.UpdateAllViews();
    return done;
}

namespace {

// The names the export of one image's digitisation gives its model: the model's snapshot name
// (`plain`) or, where that is taken, one made of the whole digitisation name (`own`); the one
// taken among `names` for the image is `snapshot` ("" when both are taken).
struct ExportNames {
    std::string model, plain, own, snapshot;
};

ExportNames TakeExportNames(DerivedNames& names, const CImageEntry& entry) {
    ExportNames n;
    n.model = ModelNameForExport(entry.m_strObjectDataPath);
    n.plain = SnapshotFileName(n.model, entry.m_nSequenceNumber, false);
    n.own = korvo::PathBeforeLastDot(entry.m_strObjectDataPath) +
            korvo::Format(".%011.4f.txt", static_cast<double>(entry.m_nSequenceNumber));
    n.snapshot = names.Take({n.plain, n.own}, entry.m_strPath);
    return n;
}

// Two paths written alike up to "." and ".." parts and the kind of slash.
bool SamePath(const std::string& a, const std::string& b) {
    return fs::path(korvo::ToForwardSlashes(a)).lexically_normal() == fs::path(korvo::ToForwardSlashes(b)).lexically_normal();
}

}  // namespace

bool ExportToMekonDataThisImage(CKorvoDoc& doc) {
    const std::string title = "Export to MekonData (This Image)";
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry || !HasDigitisationPath(doc, *entry, title)) return false;
    // Named as the export of all the images names it: exported one at a time, images of the
    // set whose names agree up to their first "." (p.a.tif, p.b.tif) keep apart, the second no
    // longer written over the first's model. An image before this one in the set whose
    // digitisation has points takes the shared name first.
    const std::string model = ModelNameForExport(entry->m_strObjectDataPath);
    const std::string plain = SnapshotFileName(model, entry->m_nSequenceNumber, false);
    DerivedNames names(AllImageFiles(doc));
    for (const std::string& file : AllImageFiles(doc)) {
        if (SamePath(file, entry->m_strPath)) break;
        CImageEntry other;
        other.m_strPath = file;
        other.ReadFileSetKeys();
        const std::string digitisation = doc.GetObjectDataFileName(file);
        const std::string theirs =
            SnapshotFileName(ModelNameForExport(digitisation), other.m_nSequenceNumber, false);
        if (!SamePath(theirs, plain)) continue;
        objectdata read;
        korvo::ScriptedPrompts quiet;
        read.m_prompts = &quiet;
        if (!FileExists(digitisation) || !read.ReadObjectData(korvo::ToForwardSlashes(digitisation)) ||
            read.m_points.empty())
            continue;
        names.AddInput(digitisation);
        names.Take({plain}, file);
        break;
    }
    names.AddInput(entry->m_strObjectDataPath);
    const ExportNames taken = TakeExportNames(names, *entry);
    if (taken.snapshot.empty()) {
        Tell(doc,
             title + ": " + entry->m_strPath + ": its model would be written over " + plain + " (" +
                 names.WhyTaken(plain) + ") or " + taken.own + " (" + names.WhyTaken(taken.own) + "); it was not written.",
             true);
        return false;
    }
    if (taken.snapshot != plain)
        Tell(doc,
             title + ": " + entry->m_strPath + ": the model name " + plain + " is taken (" + names.WhyTaken(plain) +
                 ", as the export of all the images names it); its model is " + taken.own,
             true);
    return ObjectDataToModel(doc, title, model, false, taken.snapshot);
}

SeriesRun ExportToMekonDataAll(CKorvoDoc& doc, const std::set<std::string>& passOver) {
    const std::string title = "Export to MekonData (All Images)";
    SeriesRun run;
    if (!doc.HasCurrentIndex()) return run;
    CMekon2Object converter(&doc.m_modelOptions);
    std::vector<std::string> notes;   // polygons left out, with their files
    std::vector<std::string> passed;  // the slices kept empty on purpose
    std::vector<std::string> unheld;  // what is said of the models written without conditions
    // Images whose names agree up to their first "." (p.a.tif, p.b.tif) at one time would
    // share a snapshot name: the model of each after the first is named after its whole
    // digitisation name, never written over another model or over a file of the set.
    DerivedNames names(AllImageFiles(doc));
    std::vector<std::string> renamed;
    // Models written before (and perhaps edited since, to give them their conditions) are
    // replaced only when the user says so: one question for the set, before the run.
    std::vector<std::string> earlier;
    for (const std::string& file : AllImageFiles(doc)) {
        CImageEntry scratch;
        scratch.m_strPath = file;
        scratch.ReadFileSetKeys();
        scratch.m_strObjectDataPath = doc.GetObjectDataFileName(file);
        if (scratch.m_strObjectDataPath.empty()) continue;
        const std::string model = ModelNameForExport(scratch.m_strObjectDataPath);
        earlier.push_back(SnapshotFileName(model, scratch.m_nSequenceNumber, false));
        earlier.push_back(korvo::PathBeforeLastDot(scratch.m_strObjectDataPath) +
                          korvo::Format(".%011.4f.txt", static_cast<double>(scratch.m_nSequenceNumber)));
    }
    ReplaceOnceForRun replacing(doc.Prompts(), title, earlier, "keeps them as they were and writes no model in their place");
    std::vector<std::string> kept;   // the images whose earlier model stays
    run = ForEachFile(doc, title, false, [&](CImageEntry& entry, int) -> std::string {
        if (entry.m_ObjectData.m_polygons.empty() && passOver.count(entry.m_strPath)) {
            passed.push_back(entry.m_strPath);
            return {};
        }
        // A model file's entry does not read its digitisation (a model opens alone): the
        // command exports the digitisations of an image document's images.
        if (entry.m_ObjectData.m_points.empty() && CKorvoDoc::IsModelFile(entry.m_strPath))
            return entry.m_strPath + ": a model file, whose digitisation (" + entry.m_strObjectDataPath +
                   ") this command does not read; it exports the digitisations of the images of an image document";
        if (entry.m_ObjectData.m_points.empty())
            return entry.m_strPath + ": its digitisation has no point (" + entry.m_strObjectDataPath + ")";
        names.AddInput(entry.m_strObjectDataPath);
        const auto [model, plain, own, snapshot] = TakeExportNames(names, entry);
        if (snapshot.empty())
            return entry.m_strPath + ": its model would be written over " + plain + " (" + names.WhyTaken(plain) +
                   ") or " + own + " (" + names.WhyTaken(own) + "); it was not written";
        if (!replacing.MayWrite(snapshot)) {
            kept.push_back(entry.m_strPath);
            return {};
        }
        if (snapshot != plain)
            renamed.push_back(entry.m_strPath + ": the model name " + plain + " is taken (" + names.WhyTaken(plain) +
                              "); its model is " + own);
        if (!converter.ObjectDataToCell2D(&entry.m_ObjectData, &entry.m_pModel, model, entry.m_nSequenceNumber, false,
                                          snapshot))
            return entry.m_strObjectDataPath + ": " + converter.LastError();
        for (const std::string& note : converter.Notes()) notes.push_back(entry.m_strObjectDataPath + ": " + note);
        if (std::string note = UnheldDigitisedModelNote(*entry.m_pModel); !note.empty()) unheld.push_back(std::move(note));
        return {};
    });
    if (!passed.empty()) {
        std::string text = korvo::Format("%s: %zu slice%s without a polygon passed over (no model written):",
                                         title.c_str(), passed.size(), passed.size() == 1 ? "" : "s");
        for (const std::string& p : passed) text += " " + p;
        doc.App().WriteOutput(text + "\n");
        run.done -= static_cast<int>(passed.size());
    }
    if (!kept.empty()) {
        std::string text = korvo::Format("%s: %zu earlier model%s kept as %s, no model written in %s place:",
                                         title.c_str(), kept.size(), kept.size() == 1 ? "" : "s",
                                         kept.size() == 1 ? "it was" : "they were", kept.size() == 1 ? "its" : "their");
        for (const std::string& k : replacing.Kept()) text += "\n" + k;
        doc.App().WriteOutput(text + "\n");
        run.done -= static_cast<int>(kept.size());
    }
    Finish(doc, title, run, korvo::Format("%d models written.", run.done));
    if (!renamed.empty()) {
        std::string text = title + ": models named after their whole digitisation name, their snapshot names being "
                                   "taken:";
        for (const std::string& r : renamed) text += "\n" + r;
        Tell(doc, text, true);
    }
    // In the output window, as for one image: the export of a slice stack is meant to be read
    // by the triplets and the inference, which need no conditions.
    if (!unheld.empty() && !run.cancelled) {
        std::string text = title + ": " + unheld.front();
        if (unheld.size() > 1)
            text += " " + OthersHoldNone(unheld.size() - 1);
        doc.App().WriteOutput(text + "\n");
    }
    if (!notes.empty()) {
        std::string text = title + ": polygons that make no cell were left out of the models:";
        for (const std::string& n : notes) text += "\n" + n;
        Tell(doc, text, true);
    }
    return run;
}

SeriesRun ConvertCell2DToObjectDataAll(CKorvoDoc& doc) {
    const std::string title = "Convert Cell2D to ObjectData (All Images)";
    SeriesRun run;
    if (!doc.HasCurrentIndex()) return run;
    CMekon2Object converter(&doc.m_modelOptions);
    std::vector<std::string> named;   // the digitisations the models name themselves
    std::vector<std::string> lost;    // cells a digitisation cannot give back, per image
    // Models that name one digitisation file (the snapshots of one run, say) would write it
    // each over the last: the first in the set's order writes it, the others are named.
    DerivedNames names(AllImageFiles(doc));
    std::set<std::string> files;   // the digitisations written
    // A digitisation file the conversion does not read (one made by hand, or the image's own)
    // would be lost: the files there are asked about once, before the run. A model that names
    // its digitisation reads it and adds to it, as the one-image command does.
    std::vector<std::string> earlier;
    for (const std::string& file : AllImageFiles(doc)) {
        // A model file whose default digitisation is not there writes none that exists (one it
        // names elsewhere it reads): it need not be read twice to know.
        if (CKorvoDoc::IsModelFile(file) &&
            !NameTaken(korvo::JoinPath(korvo::JoinPath(korvo::PathFolder(file), "ObjectData"),
                                       korvo::PathStemLastDot(file) + ".O")))
            continue;
        std::string error;
        const auto scratch = LoadSeriesEntry(doc, file, false, error);
        if (!scratch || !scratch->m_pModel || scratch->m_pModel->m_Controls.m_OutputVectorsToObjectData) continue;
        earlier.push_back(DigitisationPathOfModel(*scratch->m_pModel));
    }
    ReplaceOnceForRun replacing(doc.Prompts(), title, earlier, "keeps them as they were and writes none in their place");
    std::vector<std::string> kept;   // the images whose digitisation file stays
    run = ForEachFile(doc, title, false, [&](CImageEntry& entry, int) -> std::string {
        if (!entry.m_pModel) return entry.m_strPath + ": no engine model";
        CMekonData& model = *entry.m_pModel;
        if (!model.m_Controls.m_OutputVectorsToObjectData && !replacing.MayWrite(DigitisationPathOfModel(model))) {
            kept.push_back(entry.m_strPath);
            return {};
        }
        // The record is filled from the model alone (or from the model's own digitisation):
        // whatever the image's ".O" held would give every polygon twice.
        entry.m_ObjectData = objectdata();
        korvo::ScriptedPrompts quiet;
        std::string target;
        if (names.WhyTaken(DigitisationPathOfModel(model)).rfind("the result of ", 0) == 0)
            return entry.m_strPath + ": its digitisation would be written to " + DigitisationPathOfModel(model) +
                   ", where " + names.WhyTaken(DigitisationPathOfModel(model)) + "; it was not written";
        if (std::string why = ReadSourceDigitisation(entry, model, quiet, target); !why.empty()) return why;
        if (names.Take({target}, entry.m_strPath).empty())
            return entry.m_strPath + ": its digitisation would be written to " + target + ", where " +
                   names.WhyTaken(target) + "; it was not written";
        if (model.m_Controls.m_OutputVectorsToObjectData) named.push_back(model.m_FileName + " names " + target);
        converter.Cell2DToObjectData(&model, &entry.m_ObjectData);
        for (const std::string& note : converter.Notes()) lost.push_back(entry.m_strPath + ": " + note);
        std::error_code ec;
        fs::create_directories(fs::path(korvo::ToForwardSlashes(target)).parent_path(), ec);
        entry.m_ObjectData.m_prompts = &quiet;
        const int written = entry.m_ObjectData.WriteObjectData(korvo::ToForwardSlashes(target));
        entry.m_ObjectData.m_prompts = nullptr;
        if (!written) return target + ": could not be written";
        if (entry.m_ObjectData.HoldsFile(korvo::ToForwardSlashes(target))) files.insert(korvo::ToForwardSlashes(target));
        return {};
    });
    ReadWrittenBack(doc, files);
    for (const std::string& n : named) doc.App().WriteOutput(title + ": " + n + "\n");
    if (!kept.empty()) {
        std::string text = korvo::Format("%s: %zu digitisation%s kept as %s, none written in %s place:", title.c_str(),
                                         kept.size(), kept.size() == 1 ? "" : "s", kept.size() == 1 ? "it was" : "they were",
                                         kept.size() == 1 ? "its" : "their");
        for (const std::string& k : replacing.Kept()) text += "\n" + k;
        doc.App().WriteOutput(text + "\n");
        run.done -= static_cast<int>(kept.size());
    }
    Finish(doc, title, run, korvo::Format("%d digitisations written.", run.done), lost);
    return run;
}

SeriesRun ExportCsvAllFiles(CKorvoDoc& doc) {
    const std::string title = "Export to CSV (All Files)";
    SeriesRun run;
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument != 1) return run;
    std::string folder;
    std::string failed;   // the tables not written, each with its cause
    int tables = 0;       // the tables written
    run = ForAllModels(doc, title, [&](std::vector<std::unique_ptr<CImageEntry>>& entries) -> std::string {
        std::vector<CImageEntry*> list;
        for (auto& e : entries) list.push_back(e.get());
        folder = korvo::PathFolder(list.front()->m_strPath);
        const std::span<CImageEntry* const> all(list);
        CFileIO io;
        const auto table = [&](bool written) {
            if (written) ++tables;
            else failed += "\n" + io.LastError();
        };
        table(io.WritePointsCSVAllFiles(korvo::JoinPath(folder, "Points.csv"), all));
        table(io.WritePolygonsCSVAllFiles(korvo::JoinPath(folder, "Polygons.csv"), all));
        table(io.WriteApicalBasalNodesCSVAllFiles(korvo::JoinPath(folder, "ApicalNodes.csv"), all, true));
        table(io.WriteApicalBasalNodesCSVAllFiles(korvo::JoinPath(folder, "BasalNodes.csv"), all, false));
        table(io.WriteEdgesCSVAllFiles(korvo::JoinPath(folder, "Edges.csv"), all));
        table(io.WriteNetTensionMomentCSVAllFiles(korvo::JoinPath(folder, "Net_TensionMoment.csv"), all));
        table(io.WriteCellLengthsCSVAllFiles(korvo::JoinPath(folder, "CellLengths.csv"), all));
        return {};
    });
    // Every model was read; what failed is a table: the count is of the tables.
    if (!failed.empty() && run.failures.empty() && !run.cancelled) {
        // Tables lost: an error, not a warning.
        const std::string text = korvo::Format("%s: %d of 7 tables (of %d models) written to %s; not written:",
                                               title.c_str(), tables, run.done, folder.c_str()) +
                                 failed;
        doc.App().WriteOutput(text + "\n");
        doc.Prompts().Error(text);
        run.failures.push_back(failed.substr(1));
        return run;
    }
    Finish(doc, title, run, korvo::Format("seven tables of %d models written to %s.", run.done, folder.c_str()));
    return run;
}

SeriesRun CheckAndFixMeshesAll(CKorvoDoc& doc, bool shapeNodesOnMediumEdgesOnly) {
    const std::string title = "Check And Fix Meshes";
    SeriesRun run;
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument != 1) return run;
    CCheckFixMesh fixer;
    // The repaired models written before (and perhaps edited since) are replaced only when
    // the user says so: one question for the set, before the run; No leaves those models out.
    const std::vector<std::string> files = AllImageFiles(doc);
    ReplaceOnceForRun replacing(doc.Prompts(), title, CCheckFixMesh::WrittenPaths(files, files),
                                "keeps them as they were and leaves those models unrepaired");
    std::vector<std::string> kept;
    run = ForAllModels(doc, title, [&](std::vector<std::unique_ptr<CImageEntry>>& entries) -> std::string {
        std::vector<std::string> names;
        for (auto& e : entries)
            if (e->m_pModel) names.push_back(e->m_pModel->m_FileName);
        const std::vector<std::string> paths = CCheckFixMesh::WrittenPaths(names, names);
        // Every model of the set still names the others' repaired files, so those left out
        // change no name.
        fixer.SetCommandModels(names);
        // Every model is repaired, the first the reference of the others' topology, whether
        // or not its earlier repaired file is kept: the models written share one topology.
        std::vector<CMekonData*> models;
        std::vector<const CMekonData*> notWritten;
        std::size_t k = 0;
        for (auto& e : entries) {
            if (!e->m_pModel) continue;
            models.push_back(e->m_pModel.get());
            if (!replacing.MayWrite(paths[k++])) {
                kept.push_back(e->m_pModel->m_FileName);
                notWritten.push_back(e->m_pModel.get());
            }
        }
        if (notWritten.size() == models.size()) return {};
        fixer.SetNotWritten(notWritten);
        if (fixer.CheckAndFixMeshes(models, shapeNodesOnMediumEdgesOnly, false) != 1) return fixer.LastError();
        return {};
    });
    if (!kept.empty()) {
        std::string text = korvo::Format("%s: %zu earlier repaired model%s kept as %s, not repaired again:", title.c_str(),
                                         kept.size(), kept.size() == 1 ? "" : "s",
                                         kept.size() == 1 ? "it was" : "they were");
        for (const std::string& k : replacing.Kept()) text += "\n" + k;
        doc.App().WriteOutput(text + "\n");
    }
    // The count is of the models written: those whose earlier repaired files were kept are not,
    // and models written before another was refused are on disk (it said "0 of 2 files done"
    // beside a repaired model it had written).
    if (!run.cancelled)
        run.done = static_cast<int>(std::count_if(fixer.WrittenFiles().begin(), fixer.WrittenFiles().end(),
                                                  [](const std::string& f) { return !f.empty(); }));
    Finish(doc, title, run, korvo::Format("%d repaired models written to the folder \"MekonSlices\".", run.done),
           fixer.Messages());
    return run;
}

namespace {

// The first condition of `model` among `earlier` (those it had before its run was made) that
// holds a node the run also gives a displacement, said as "the condition "EdgeLeft" holds
// node 5, which the run moves by its displacement"; "" when there is none.
std::string EarlierConditionOnAMovedNode(const CMekonData& model, const std::set<std::string>& earlier) {
    std::set<int> moved;
    for (const auto& [name, bc] : model.m_BoundaryConditions) {
        const auto* node = dynamic_cast<const BCNode*>(bc.get());
        if (node && name == std::to_string(node->m_NodeID)) moved.insert(node->m_NodeID);
    }
    for (const auto& [name, bc] : model.m_BoundaryConditions) {
        if (!earlier.count(name) || !bc) continue;
        const auto* node = dynamic_cast<const BCNode*>(bc.get());
        if (node && name == std::to_string(node->m_NodeID)) continue;   // a displacement of an earlier run
        std::vector<int> ids;
        bc->AddNamedNodes(ids);
        for (int id : ids)
            if (moved.count(id))
                return korvo::Format("the condition \"%s\" holds node %d, which the run moves by its displacement",
                                     name.c_str(), id);
    }
    return {};
}

}  // namespace

SeriesRun MeshToTractionAll(CKorvoDoc& doc) {
    const std::string title = "Mesh to Traction (All Files)";
    SeriesRun run;
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument != 1) return run;
    CCheckFixMesh fixer;
    int written = 0;
    // The runs written before into "Tractions" (each named after its model) are replaced only
    // when the user says so; No writes nothing.
    const std::vector<std::string> files = AllImageFiles(doc);
    if (files.size() > 1) {
        const std::string tractions = korvo::JoinPath(korvo::PathFolder(files.front()), "Tractions");
        std::vector<std::string> targets;
        for (std::size_t k = 0; k + 1 < files.size(); ++k)
            targets.push_back(korvo::JoinPath(tractions, korvo::PathFileName(files[k])));
        if (!MayReplaceEarlierResults(doc, title, tractions, targets)) return run;
    }
    std::string held;   // a run that keeps an earlier condition on a node it moves, named
    int heldRuns = 0;
    run = ForAllModels(doc, title, [&](std::vector<std::unique_ptr<CImageEntry>>& entries) -> std::string {
        std::vector<CMekonData*> models;
        for (auto& e : entries) models.push_back(e->m_pModel.get());
        std::map<CMekonData*, std::set<std::string>> earlier;
        for (CMekonData* model : models)
            if (model)
                for (const auto& [name, bc] : model->m_BoundaryConditions) earlier[model].insert(name);
        const int result = fixer.MeshToTraction(models);
        // Every model but the last becomes a run towards the next one; the last is not written.
        if (result == 1) written = static_cast<int>(models.size()) - 1;
        if (result == 1) {
            for (std::size_t j = 0; j + 1 < models.size(); ++j)
                if (models[j]) {
                    const std::string found = EarlierConditionOnAMovedNode(*models[j], earlier[models[j]]);
                    if (found.empty()) continue;
                    if (held.empty())
                        held = korvo::JoinPath(korvo::JoinPath(korvo::PathFolder(models[j]->m_FileName), "Tractions"),
                                               korvo::PathFileName(models[j]->m_FileName)) + ": " + found;
                    ++heldRuns;
                }
            return {};
        }
        if (!fixer.LastError().empty()) return fixer.LastError();
        return korvo::Format("the models could not be turned into traction runs (result %d)", result);
    });
    Finish(doc, title, run,
           korvo::Format("%d models written to the folder \"Tractions\" (the last of the %d files is where the runs "
                         "end, so it is not written).",
                         written, run.done),
           fixer.Messages());   // the nodes left without a displacement, and why
    // The runs keep the conditions their models had: where one holds a node the run also
    // moves, the engine refuses the run (redundant constraints), which is told here, before
    // a run is tried.
    if (heldRuns > 0 && !run.cancelled)
        Tell(doc,
             korvo::Format("%s: %d of the runs written keep boundary conditions of their models on nodes the runs also "
                           "move, which conflict with the displacements: mekon-run refuses such a run (redundant "
                           "constraints). %s. Remove those conditions from the runs before running them (the models "
                           "of \"Convert Watershed To Cell2D (All Images)\" hold none).",
                           title.c_str(), heldRuns, held.c_str()),
             true);
    return run;
}

SeriesRun EdgePixelIntensitiesAll(CKorvoDoc& doc, double span, double reduction) {
    const std::string title = "Get Edge Pixel Intensities";
    SeriesRun run;
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument == 1) return run;
    const std::vector<std::string> files = AllImageFiles(doc);
    run.total = static_cast<int>(files.size());
    if (files.empty()) {
        Finish(doc, title, run, "");
        return run;
    }
    // The tables of an earlier run (another span, say, or a table the user added to) are
    // replaced only when the user says so.
    if (!OutputsKeptApart(doc.Prompts(), title, EdgePixelIntensityTableFiles(files.front()))) return run;
    if (!AskBeforeReplacing(doc.Prompts(), title, ExistingPaths(EdgePixelIntensityTableFiles(files.front())),
                            "keeps them and measures nothing")) {
        doc.App().WriteOutput(title + ": the earlier tables were kept; nothing was measured.\n");
        return run;
    }
    std::string written;
    const GlobalSettings& g = doc.App().m_GlobalSettings;
    std::vector<std::string> skipped;   // pre-processing steps whose values cannot work
    {
        ProgressSession session(doc.App(), "Progress");
        session.State().SetRange(0, run.total + 1, 1);
        session.State().SetText(title + "...");
        session.Run([&](korvo::Progress& progress) {
            std::vector<std::unique_ptr<CImageEntry>> entries;
            for (const std::string& file : files) {
                if (progress.Cancelled()) {
                    run.cancelled = true;
                    run.failures.insert(run.failures.begin(), "Nothing was written: the tables need every image.");
                    return;
                }
                std::string error;
                auto entry = LoadSeriesEntry(doc, file, true, error);
                if (!entry) {
                    run.failures.push_back(error);
                } else {
                    if (!entry->m_strKeyNote.empty()) run.notes.push_back(entry->m_strKeyNote);
                    // The edges were digitised on the image as the window shows it: measured
                    // on the file as it is on disk, a resize or a turn of the pre-processing
                    // would put every box on other pixels.
                    if (!doc.IsMultiChannel()) CKorvoDoc::PreProcessLoadedImage(g, entry->m_pImage, &skipped);
                    // Each image is measured as it comes and its pixels let go: a set of large
                    // images need not fit in memory at once.
                    MeasureEdgePixelIntensities(*entry, span, reduction);
                    entry->m_pImage.reset();
                    entries.push_back(std::move(entry));
                }
                ++run.reached;
                progress.Step();
            }
            if (entries.empty()) return;
            std::vector<CImageEntry*> list;
            for (auto& e : entries) list.push_back(e.get());
            std::string error;
            if (WriteEdgePixelIntensityTables(list, span, &error) != 1) run.failures.push_back(error);
            else run.done = static_cast<int>(list.size());
            written = korvo::PathBeforeLastDot(list.front()->m_strPath) + "_PixIntensityAll.csv";
            progress.Step();
        });
    }
    std::sort(skipped.begin(), skipped.end());   // each image names the same steps
    skipped.erase(std::unique(skipped.begin(), skipped.end()), skipped.end());
    doc.App().TellSkippedPreProcessing(skipped);
    Finish(doc, title, run, korvo::Format("%d images measured; the tables begin with %s.", run.done, written.c_str()));
    return run;
}

namespace {

// Loads the models of one or two sets under one progress window; a file that cannot be loaded
// or has no model is named in the run. False when cancelled.
bool LoadModelSets(CKorvoDoc& doc, const std::string& title, const std::vector<std::vector<std::string>>& sets,
                   std::vector<std::vector<std::unique_ptr<CImageEntry>>>& loaded, SeriesRun& run) {
    run.total = 0;
    for (const auto& files : sets) run.total += static_cast<int>(files.size());
    loaded.clear();
    loaded.resize(sets.size());
    ProgressSession session(doc.App(), "Progress");
    session.State().SetRange(0, run.total, 1);
    session.State().SetText(title + "...");
    session.Run([&](korvo::Progress& progress) {
        for (std::size_t k = 0; k < sets.size() && !run.cancelled; ++k)
            loaded[k] = LoadAll(doc, true, run, progress, sets[k]);
    });
    return !run.cancelled;
}

std::vector<const CMekonData*> ModelsOf(const std::vector<std::unique_ptr<CImageEntry>>& entries) {
    std::vector<const CMekonData*> models;
    for (const auto& e : entries) models.push_back(e->m_pModel.get());
    return models;
}

// The comparison's line in the output window; "no data to compare" when nothing was.
void TellComparison(CKorvoDoc& doc, const std::string& title, const char* format, SeriesRun& run,
                    const EdgeAngleComparison& result) {
    if (!run.failures.empty() || run.cancelled) {
        Finish(doc, title, run, "");
        return;
    }
    if (result.compared == 0) {
        Tell(doc, title + ": no data to compare (no edge of the models gave a value to compare).", true);
        return;
    }
    doc.App().WriteOutput(korvo::Format(format, result.ratio));
}

}  // namespace

SeriesRun CompareLeftRightAll(CKorvoDoc& doc, double angleDegrees, double* ratio) {
    const std::string title = "Compare Left-Right (All Files)";
    SeriesRun run;
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument != 1) return run;
    std::vector<std::vector<std::unique_ptr<CImageEntry>>> loaded;
    if (!LoadModelSets(doc, title, {AllImageFiles(doc)}, loaded, run)) {
        Finish(doc, title, run, "");
        return run;
    }
    const double r = angleDegrees * 3.14159265359 / 180.0;
    const EdgeAngleComparison result = CompareLeftRight(ModelsOf(loaded[0]), std::cos(r), std::sin(r));
    run.done = static_cast<int>(loaded[0].size());
    if (ratio) *ratio = result.ratio;
    TellComparison(doc, title, "RMS Left-Right Difference/RMS Left = %f\n", run, result);
    return run;
}

SeriesRun CompareMesh1Mesh2All(CKorvoDoc& doc, double angleDegrees, double* ratio) {
    const std::string title = "Compare Mesh1-Mesh2 (All Files)";
    SeriesRun run;
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument != 1) return run;
    const CKorvoDoc* other = nullptr;
    for (const CKorvoDoc* d : doc.App().Documents())
        if (d && d != &doc) {
            other = d;
            break;
        }
    if (!other) {
        Tell(doc, title + ": open the second series of models in another window first.", true);
        return run;
    }
    const std::vector<std::string> first = AllImageFiles(doc), second = AllImageFiles(*other);
    if (second.size() < first.size()) {
        Tell(doc, korvo::Format("%s: the second series holds %zu files, fewer than the %zu of the first; nothing was "
                                "compared.",
                                title.c_str(), second.size(), first.size()),
             true);
        return run;
    }
    std::vector<std::vector<std::unique_ptr<CImageEntry>>> loaded;
    if (!LoadModelSets(doc, title, {first, second}, loaded, run)) {
        Finish(doc, title, run, "");
        return run;
    }
    const EdgeAngleComparison result =
        CompareMesh1Mesh2(ModelsOf(loaded[0]), ModelsOf(loaded[1]), std::cos(angleDegrees * 3.14159265359 / 180.0),
                          std::sin(angleDegrees * 3.14159265359 / 180.0));
    run.done = static_cast<int>(loaded[0].size() + loaded[1].size());
    if (ratio) *ratio = result.ratio;
    TellComparison(doc, title, "RMS Mesh1-Mesh2 Difference/RMS mesh1 = %f\n", run, result);
    return run;
}

namespace {

// Runs a digitisation operation with its messages collected instead of shown (the work runs
// off the window's thread). When the operation fails its messages, named by the file, are that
// file's failure. When it went through (its file written) they are warnings about a file that
// was done: they go to `warnings`, named by the file, and the file counts as done.
std::string Quietly(CImageEntry& entry, const std::function<bool(objectdata&)>& operation,
                    std::vector<std::string>& warnings) {
    korvo::ScriptedPrompts quiet;
    entry.m_ObjectData.m_prompts = &quiet;
    const bool ok = operation(entry.m_ObjectData);
    entry.m_ObjectData.m_prompts = nullptr;
    std::string why;
    for (const std::string& m : quiet.Messages()) why += (why.empty() ? "" : " ") + m;
    if (ok) {
        if (!why.empty()) warnings.push_back(entry.m_strPath + " (written): " + why);
        return {};
    }
    return entry.m_strPath + ": " + (why.empty() ? "not done" : why);
}

}  // namespace

void DefineSelectedNodes(CKorvoDoc& doc, int label) {
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry) return;
    int defined = 0;
    for (auto& [id, point] : entry->m_ObjectData.m_points)
        if (point.selected) {
            point.home = label;
            ++defined;
        }
    if (defined == 0)
        SayNothingDone(doc.Prompts(), label == 5 ? "Define Selected Nodes As Apical" : "Define Selected Nodes As Basal",
                                  "no point of the digitisation is selected");
}


SeriesRun SyncToThisObjectDataAll(CKorvoDoc& doc) {
    const std::string title = "Sync to this ObjectData (All Images)";
    SeriesRun run;
    CImageEntry* current = doc.GetCurrentEntry();
    if (!current) return run;
    const objectdata& templateMesh = current->m_ObjectData;
    const std::string own = current->m_strObjectDataPath;
    int synced = 0;   // the files written; the template is passed over
    std::set<std::string> written;
    std::vector<std::string> warnings;   // files written, with what their sync said
    run = ForEachFile(doc, title, false, [&](CImageEntry& entry, int) -> std::string {
        // The current image's own file is the template: it is left as it is. So is an image
        // without points: one never digitised has nothing to sync, and one the user emptied
        // was emptied on purpose (its file is kept so that the deleted points stay away).
        if (entry.m_strObjectDataPath == own) return {};
        if (entry.m_ObjectData.m_points.empty()) return {};
        const std::string path = korvo::ToForwardSlashes(entry.m_strObjectDataPath);
        std::string why = Quietly(entry, [&](objectdata& mesh) {
            return mesh.SyncToObjectData(templateMesh) == 1 && mesh.WriteObjectData(path) == 1;
        }, warnings);
        if (why.empty()) {
            ++synced;
            written.insert(path);
        }
        return why;
    });
    ReadWrittenBack(doc, written);
    Finish(doc, title, run,
           korvo::Format("%d digitisations synchronised; %d left as they were (the current image's own, and those "
                         "without points).",
                         synced, run.done - synced),
           warnings);
    return run;
}

namespace {

// Equi-spacing and the area adjustment: each file's digitisation changed and written, then the
// current image's digitisation read again from its file.
SeriesRun EditEveryDigitisation(CKorvoDoc& doc, const std::string& title,
                                const std::function<bool(const objectdata&)>& applies,
                                const std::function<void(objectdata&)>& edit) {
    SeriesRun run;
    if (!doc.HasCurrentIndex()) return run;
    // The current image's digitisation is taken as it is shown, with what was added and not
    // yet saved (its file may hold less): the edit is made on it and written.
    const CImageEntry* current = doc.GetCurrentEntry();
    const std::string currentPath = current ? korvo::ToForwardSlashes(current->m_strObjectDataPath) : std::string();
    const objectdata shown = current ? current->m_ObjectData : objectdata();
    int written = 0;   // a file the edit does not apply to is passed over, not written
    std::set<std::string> files;
    std::vector<std::string> warnings;   // files written, with what the edit said of them
    run = ForEachFile(doc, title, false, [&](CImageEntry& entry, int) -> std::string {
        const std::string path = korvo::ToForwardSlashes(entry.m_strObjectDataPath);
        if (current && path == currentPath) entry.m_ObjectData = shown;
        if (!applies(entry.m_ObjectData)) return {};
        std::string why = Quietly(entry, [&](objectdata& mesh) {
            edit(mesh);
            return mesh.WriteObjectData(path) == 1;
        }, warnings);
        if (why.empty()) {
            ++written;
            files.insert(path);
        }
        return why;
    });
    // Every entry of a written file shows what was written; the others, the current one among
    // them when the edit did not apply to it, stay as they are.
    ReadWrittenBack(doc, files);
    Finish(doc, title, run,
           written == run.done ? korvo::Format("%d digitisations written.", written)
                               : korvo::Format("%d digitisations written; %d had nothing to change.", written,
                                               run.done - written),
           warnings);
    return run;
}

}  // namespace

SeriesRun EquiSpaceMultiEdgesAll(CKorvoDoc& doc) {
    return EditEveryDigitisation(doc, "Equi-Space MultiEdges (All Images)",
                                 [](const objectdata& m) { return !m.m_multiEdges.empty(); },
                                 [](objectdata& m) { m.EquiSpaceMultiEdges(); });
}

SeriesRun AdjustPolygonsToArea0All(CKorvoDoc& doc) {
    // A digitisation with nothing in it has nothing to change.
    return EditEveryDigitisation(doc, "Adjust Polygons to Area0 (Basal, Quads Only)  (All Images)",
                                 [](const objectdata& m) { return !m.m_points.empty() || !m.m_polygons.empty(); },
                                 [](objectdata& m) { m.AdjustAreasToArea0(); });
}

SeriesRun AdjustAllTangents(CKorvoDoc& doc) {
    const std::string title = "Adjust All Tangents";
    GlobalSettings& g = doc.App().m_GlobalSettings;
    g.m_nEdgeFitParameter = 3;
    g.m_nTripletDirectionSet = 2;
    // Loading a file whose model exists rebuilds the junctions in multi-channel mode, from the
    // model beside its channel 2 file, as opening the file does; a file that has none keeps the
    // list the previous file left.
    std::vector<TripleJunction> junctions = doc.m_tripletCandidates;
    const bool rebuild = doc.IsMultiChannel();
    int empty = 0;   // files without a digitised point: nothing to align, nothing written
    const bool modelDocument = doc.m_isModelDocument == 1;
    const ShownDigitisation shown(doc);
    std::set<std::string> files;   // the digitisations written
    std::vector<std::string> warnings;   // files written, with what the alignment said of them
    SeriesRun run = ForEachFile(doc, title, false, [&](CImageEntry& entry, int) -> std::string {
        if (modelDocument) {
            // A model document's digitisation (its triplets) lies on its own model, saved under
            // the model's name: each file's triplets are aligned to that file's junctions.
            if (!entry.m_pModel) return {};
            const std::string file = korvo::ToForwardSlashes(doc.ModelDigitisationFile(entry));
            if (file.empty() || (!shown.Covers(file) && !NameTaken(file))) {
                ++empty;
                return {};
            }
            if (g.m_bCentreModel) {
                // Drawn centred, its triplets were placed on the centred junctions.
                auto centred = std::make_unique<CMekonData>(korvo::ToForwardSlashes(entry.m_strPath));
                centred->m_HistoryRow = false;
                if (centred->LoadModel(true) != 3) return entry.m_strPath + ": not a model file that can be read";
                entry.m_pModel = std::move(centred);
            }
            CMekonData& model = *entry.m_pModel;
            model.FillMissingNodeEdgeLookup();
            std::vector<TripleJunction> own;
            model.BuildTripleJunctions(own, g.m_nEdgeFitParameter);
            return Quietly(entry, [&](objectdata& mesh) {
                if (!shown.TakeInto(file, mesh) && !mesh.ReadObjectData(file)) return false;
                if (mesh.m_points.empty()) {
                    ++empty;
                    return true;
                }
                for (const TripleJunction& j : own) mesh.AlignTripletNearJunction(j);
                if (mesh.WriteObjectData(file) != 1) return false;
                // Saved beside a file it was not read from whole ("No" to the question).
                if (mesh.HoldsFile(file)) files.insert(file);
                return true;
            }, warnings);
        }
        if (rebuild) {
            const std::string modelPath = CKorvoDoc::ChannelModelPath(entry.m_strPath);
            if (NameTaken(modelPath)) {
                CMekonData model(korvo::ToForwardSlashes(modelPath));
                model.m_HistoryRow = false;
                // Aligned to the junctions of the file before, the triplets would be placed
                // on another slice's junctions.
                if (model.LoadModel(false) != 3)
                    return modelPath + ": its junctions cannot be read (" +
                           (model.LastError().empty() ? "not a model file that can be read" : model.LastError()) +
                           "); " + entry.m_strObjectDataPath + " was left as it was";
                // As when the file is opened: a model never run has its junctions only once
                // its nodes know their edges.
                model.FillMissingNodeEdgeLookup();
                model.BuildTripleJunctions(junctions, g.m_nEdgeFitParameter);
            }
        }
        shown.TakeInto(entry.m_strObjectDataPath, entry.m_ObjectData);
        if (entry.m_ObjectData.m_points.empty()) {
            ++empty;
            return {};
        }
        return Quietly(entry, [&](objectdata& mesh) {
            for (const TripleJunction& j : junctions) mesh.AlignTripletNearJunction(j);
            const std::string path = korvo::ToForwardSlashes(entry.m_strObjectDataPath);
            if (mesh.WriteObjectData(path) != 1) return false;
            if (mesh.HoldsFile(path)) files.insert(path);
            return true;
        }, warnings);
    });
    doc.m_tripletCandidates = junctions;
    // The open entries of the files written show what was written, and save it at the next step.
    ReadWrittenBack(doc, files, &shown);
    Finish(doc, title, run,
           empty == 0 ? korvo::Format("%d digitisations written.", run.done)
                      : korvo::Format("%d digitisations written; %d files had no digitised point to align.",
                                      run.done - empty, empty),
           warnings);
    return run;
}

SeriesRun DeleteSelectedElementsAll(CKorvoDoc& doc) {
    const std::string title = "Delete Selected Elements (All)";
    SeriesRun run;
    CImageEntry* current = doc.GetCurrentEntry();
    if (!current || !current->m_pModel || doc.m_isModelDocument != 1) return run;
    doc.Prompts().Inform("Modifed Meshes will be saved in SubFolder 'DeletedElements'");
    const std::vector<int> ids = current->m_pModel->GetSelectedElementIDs();
    // Beside the model's file (beside its image for a generated model, which has no folder).
    const std::string folder = korvo::JoinPath(korvo::PathFolder(CKorvoDoc::ModelOutputFile(*current)), "DeletedElements");
    std::vector<std::string> targets;
    for (const std::string& file : AllImageFiles(doc)) targets.push_back(korvo::JoinPath(folder, korvo::PathFileName(file)));
    if (!MayReplaceEarlierResults(doc, title, folder, targets)) return run;
    std::error_code ec;
    fs::create_directories(korvo::ToForwardSlashes(folder), ec);
    // Per file: output items that named a deleted element, and what went with the elements.
    std::vector<std::string> dropped;
    run = ForEachFile(doc, title, false, [&](CImageEntry& entry, int) -> std::string {
        if (!entry.m_pModel) return entry.m_strPath + ": no engine model";
        CMekonData& model = *entry.m_pModel;
        // An id of the selection that this model lacks is passed over. A model with none of
        // them is written unchanged: the clean-up after a deletion would otherwise still drop
        // the nodes no element lists.
        bool any = false;
        for (int id : ids)
            if (Element* e = model.FindElement(id)) any = e->m_Selected = true;
        if (any) {
            // An output item left naming a deleted element would write placeholders in every run.
            const std::set<int> named = ElementsNamedByOutputs(model);
            std::vector<std::string> along;
            model.DeleteSelectedElements(&along);
            if (const std::string outputs = DropOutputsOfDeletedElements(model, named); !outputs.empty())
                dropped.push_back(korvo::PathFileName(model.m_FileName) + ": " + outputs);
            if (const std::string went = DescribeDroppedWithElements(along); !went.empty())
                dropped.push_back(korvo::PathFileName(model.m_FileName) + ": " + went);
        }
        const std::string target = korvo::JoinPath(folder, korvo::PathFileName(model.m_FileName));
        std::string error;
        if (WriteLoadableModelFile(model, korvo::ToForwardSlashes(target), false, &error) != 1) return error;
        return {};
    });
    doc.UpdateAllViews();
    Finish(doc, title, run,
           korvo::Format("%d models written to %s%s.", run.done, folder.c_str(),
                         ids.empty() ? ", unchanged: no element is selected" : ""),
           dropped);
    return run;
}

// Whether a file holds a model: the word "BEGIN_FILE" opens a model's records (free text may
// stand above it); a file without it gives no model. Reads no further than that word.
bool HoldsModelRecords(const std::string& path) {
    std::ifstream in(korvo::ToForwardSlashes(path), std::ios::binary);
    for (std::string word; in >> word;)
        if (word == "BEGIN_FILE") return true;
    return false;
}

// The models a Kalman result numbers, in the set's order. The set's listing takes in every
// file of the folder whose name holds the set's name, and "Kalman.txt" holds "m", "a" or
// "man": the result file itself, and any other file that holds no model, are left out (each
// named in `left`), so that line i of the result goes to the set's model i.
std::vector<std::string> KalmanModels(const CKorvoDoc& doc, const std::string& resultFile,
                                      std::vector<std::string>& left) {
    std::vector<std::string> models;
    for (const std::string& file : AllImageFiles(doc)) {
        std::error_code ec;
        if (fs::equivalent(korvo::ToForwardSlashes(file), korvo::ToForwardSlashes(resultFile), ec) && !ec)
            left.push_back(file + ": the result file itself, left out of the set");
        else if (!CKorvoDoc::IsModelFile(file) || (FileExists(file) && !HoldsModelRecords(file)))
            left.push_back(file + ": holds no model, so it is left out of the set and takes no line");
        else
            models.push_back(file);
    }
    return models;
}

SeriesRun ImportKalmanResult(CKorvoDoc& doc) {
    const std::string title = "Import Kalman Matlab Result";
    SeriesRun run;
    CImageEntry* current = doc.GetCurrentEntry();
    if (!current || !current->m_pModel || doc.m_isModelDocument != 1) return run;
    const std::string folder = korvo::PathFolder(CKorvoDoc::ModelOutputFile(*current));
    const std::string resultFile = korvo::JoinPath(folder, "Kalman.txt");
    std::vector<std::vector<double>> rows;
    if (CFileIO io; !io.ReadKalmanResult(korvo::ToForwardSlashes(resultFile), rows)) {
        Tell(doc, title + ": " + io.LastError() + "; no model was changed.", true);
        return run;
    }
    // A value that is not a number would make every model of the set one that does not open.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t k = 0; k < rows[r].size(); ++k)
            if (!std::isfinite(rows[r][k])) {
                Tell(doc,
                     korvo::Format("%s: %s line %zu: value %zu is not a finite number (%g); no model was written.",
                                   title.c_str(), resultFile.c_str(), r + 1, k + 1, rows[r][k]),
                     true);
                return run;
            }
    const std::string output = korvo::JoinPath(folder, "KalmanResult");
    std::vector<std::string> left;
    const std::vector<std::string> models = KalmanModels(doc, resultFile, left);
    std::vector<std::string> targets;
    for (const std::string& file : models) targets.push_back(korvo::JoinPath(output, korvo::PathFileName(file)));
    if (!MayReplaceEarlierResults(doc, title, output, targets)) return run;
    std::error_code ec;
    fs::create_directories(korvo::ToForwardSlashes(output), ec);
    run = ForEachFile(doc, title, false, [&](CImageEntry& entry, int i) -> std::string {
        if (!entry.m_pModel) return entry.m_strPath + ": no engine model";
        if (static_cast<std::size_t>(i) >= rows.size())
            return entry.m_strPath + ": " + resultFile + korvo::Format(" has no line %d; the model is unchanged", i + 1);
        CMekonData& model = *entry.m_pModel;
        const std::vector<double>& line = rows[static_cast<std::size_t>(i)];
        std::vector<Element*> cells;
        for (auto& [id, e] : model.m_Elements)
            if (e && IsOfType<Cell2D>(e)) cells.push_back(e.get());
        std::string note;
        if (line.size() == model.m_Edges.size() + cells.size()) {
            std::size_t k = 0;
            for (auto& [id, e] : model.m_Edges) e->m_Special1 = line[k++];
            for (Element* c : cells) c->m_Special1 = line[k++];
        } else {
            note = korvo::Format(": line %d holds %zu values, the model %zu edges and %zu cells; its values are "
                                 "unchanged",
                                 i + 1, line.size(), model.m_Edges.size(), cells.size());
        }
        const std::string target = korvo::JoinPath(output, korvo::PathFileName(model.m_FileName));
        std::string error;
        if (WriteLoadableModelFile(model, korvo::ToForwardSlashes(target), false, &error) != 1) return error;
        return note.empty() ? std::string() : entry.m_strPath + note;
    }, &models);
    run.notes.insert(run.notes.end(), left.begin(), left.end());
    doc.UpdateAllViews();
    Finish(doc, title, run, korvo::Format("%d models written to %s.", run.done, output.c_str()));
    return run;
}

SeriesRun ConvertWatershedToCell2DAll(CKorvoDoc& doc, double maxSegmentLength) {
    const std::string title = "Convert Watershed To Cell2D (All Images)";
    SeriesRun run;
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument == 1) return run;
    const bool multiChannel = doc.IsMultiChannel();
    std::vector<std::string> notes;   // the repair's warnings, logged once the run is over
    std::vector<std::string> unheld;  // the models written, none with boundary conditions
    // One repair names every model of the set, among every file of the set's folders: images
    // whose names differ only by "C1"/"C4" keep apart, none is written where another was, and
    // one whose file another document of the folder writes as well takes its image's whole name.
    const ConvertedModelNames names(doc);
    CCheckFixMesh repair;
    repair.SetCommandModels(names.CommandModels());
    // The repaired models written before (and perhaps edited since) are replaced only when
    // the user says so: one question for the set, before the run.
    const auto writtenPath = [&](const std::string& modelName) {
        std::vector<std::string> all = names.CommandModels();
        all.push_back(modelName);
        return CCheckFixMesh::WrittenPaths({modelName}, all).front();
    };
    std::vector<std::string> expected;
    for (const std::string& file : AllImageFiles(doc)) {
        std::string note, why;
        if (const std::string name = names.NameFor(file, {}, note, why); !name.empty()) expected.push_back(writtenPath(name));
    }
    ReplaceOnceForRun replacing(doc.Prompts(), title, expected, "keeps them as they were and leaves those images unconverted");
    std::vector<std::string> kept;
    run = ForEachFile(doc, title, true, [&](CImageEntry& entry, int) -> std::string {
        // In a multi-channel set the segmentation is the label image (channel 4).
        Image* source = multiChannel ? entry.m_pLabelImage.get() : entry.m_pImage.get();
        if (!source)
            return multiChannel ? CKorvoDoc::ChannelPath(entry.m_strPath, 4) + ": the label image (channel 4) of " +
                                      entry.m_strName + " is not there: no watershed has run on it"
                                : entry.m_strPath + ": no image";
        std::string renamed, refused;
        const std::string modelName =
            names.NameFor(entry.m_strPath, entry.m_pModel ? entry.m_pModel->m_FileName : std::string(), renamed, refused);
        if (modelName.empty()) return refused;
        if (!replacing.MayWrite(writtenPath(modelName))) {
            kept.push_back(entry.m_strPath);
            return {};
        }
        if (!renamed.empty()) notes.push_back(renamed);
        korvo::ScriptedPrompts quiet;
        CWatershedToModel conversion;
        conversion.SetPrompts(&quiet);
        if (conversion.ConvertToModel(source, &entry.m_ObjectData, entry.m_pModel, maxSegmentLength,
                                      static_cast<double>(entry.m_nSequenceNumber)) != 1 ||
            !entry.m_pModel) {
            std::string why;
            for (const std::string& m : quiet.Messages()) why += (why.empty() ? "" : " ") + m;
            return entry.m_strPath + ": " + (why.empty() ? "not converted" : why);
        }
        // The model is named after its image, so the repaired copy lands beside it.
        entry.m_pModel->m_FileName = modelName;
        const std::size_t said = repair.Messages().size();   // the warnings of the earlier images
        const int repaired = repair.CheckAndFixMeshes({entry.m_pModel.get()}, false, false);
        notes.insert(notes.end(), repair.Messages().begin() + static_cast<std::ptrdiff_t>(said), repair.Messages().end());
        if (repaired != 1) return repair.LastError();
        unheld.push_back(repair.WrittenFiles().front());
        return {};
    });
    if (!kept.empty()) {
        std::string text = korvo::Format("%s: %zu earlier model%s kept as %s, %zu image%s not converted:", title.c_str(),
                                         kept.size(), kept.size() == 1 ? "" : "s",
                                         kept.size() == 1 ? "it was" : "they were", kept.size(),
                                         kept.size() == 1 ? "" : "s");
        for (const std::string& k : replacing.Kept()) text += "\n" + k;
        doc.App().WriteOutput(text + "\n");
        run.done -= static_cast<int>(kept.size());
    }
    Finish(doc, title, run, korvo::Format("%d models written to the folder \"MekonSlices\".", run.done), notes);
    // The series is converted without classifying its boundaries: its models cannot run as
    // they are, which nothing else would tell.
    if (!unheld.empty() && !run.cancelled) {
        std::string text = title + ": " + UnheldModelNote(unheld.front());
        if (unheld.size() > 1)
            text += "\n" + OthersHoldNone(unheld.size() - 1);
        Tell(doc, text, true);
    }
    return run;
}

namespace {

// Runs a batch job under the progress window and tells how it went.
void RunBatch(CKorvoDoc& doc, const std::string& title,
              const std::function<BatchResult(const std::function<bool(int, int)>&)>& job) {
    BatchResult result;
    {
        ProgressSession session(doc.App(), "Progress");
        session.State().SetText(title + "...");
        session.Run([&](korvo::Progress& progress) {
            result = job([&](int done, int total) {
                if (done == 0) progress.SetRange(0, total, 1);
                else progress.Step();
                return !progress.Cancelled();
            });
        });
    }
    std::string text = korvo::Format("%s: %zu models written.", title.c_str(), result.written.size());
    if (result.cancelled) text += " Cancelled; the models written are kept.";
    for (const std::string& n : result.notes) text += "\n" + n;
    if (!result.failures.empty()) {
        text += "\nNot written:";
        for (const std::string& f : result.failures) text += "\n" + f;
    }
    const bool bad = result.cancelled || !result.failures.empty();
    // Models not written are work that failed: an error, as for the files of a series; a
    // smaller tissue than asked for is told as a warning.
    doc.App().WriteOutput(text + "\n");
    if (!result.failures.empty()) doc.Prompts().Error(text);
    else if (!result.notes.empty()) doc.Prompts().Warn(text);
    if (!bad && !result.written.empty()) Beep(doc);
}

}  // namespace

void OpenBatchProcessing(CKorvoDoc& doc) {
    CMekonBatchProcessing batch(doc.m_voronoiParameters);
    CKorvoDoc* on = &doc;
    batch.m_onBrowse = [on](CMekonBatchProcessing& b) {
        if (const auto folder = on->Prompts().ChooseFolder("Select Save Directory", {}); folder && !folder->empty())
            b.m_SaveFolder = folder->string();
    };
    batch.m_onApply = [on](CMekonBatchProcessing& b) {
        // A second Apply into the save folder would write over the series of the first.
        std::vector<std::string> targets;
        if (!b.m_SaveFolder.empty())
            for (int k = 0; k < b.m_NumberOfModels; ++k) targets.push_back(b.SeriesFileName(k));
        if (!MayReplaceEarlierResults(*on, "Batch Processing (Voronoi series)", b.m_SaveFolder, targets)) return;
        RunBatch(*on, "Batch Processing (Voronoi series)", [&](const std::function<bool(int, int)>& progress) {
            return GenerateVoronoiSeries(b, on->m_voronoiParameters, progress);
        });
    };
    batch.m_onBrowseAndApply = [on](CMekonBatchProcessing& b) {
        const auto chosen = on->Prompts().OpenFiles("Browse and Apply", on->App().GetCurrentDir(), "Mekon Files (*.txt)");
        if (chosen.empty()) return;
        std::vector<std::string> files;
        for (const auto& f : chosen) files.push_back(f.string());
        const unsigned seed = static_cast<unsigned>(std::time(nullptr));
        RunBatch(*on, "Batch Processing (model files)", [&](const std::function<bool(int, int)>& progress) {
            return ProcessModelFiles(b, files, seed, progress);
        });
    };
    doc.App().Dialogs().RunMekonBatchProcessing(batch);
}

SeriesRun ApplyRadialDivisionFactorAll(CKorvoDoc& doc) {
    const std::string title = "Apply Radial Division Factor (All Files)";
    SeriesRun run;
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument != 1) return run;
    // The snapshots an earlier run wrote beside the models (m.000010.0000.txt of m.0001.txt,
    // m.0002.000010.0000.txt of m.0002.txt) are named after the set's models: they are this
    // command's results, not models of the set (the first of them would give its factors to
    // the others, and each run would add snapshots of snapshots).
    std::vector<std::string> files, earlier;
    SplitSliceSnapshots(AllImageFiles(doc), files, earlier);
    if (!earlier.empty()) {
        std::string names;
        for (const std::string& f : earlier) names += "\n" + f;
        doc.App().WriteOutput(korvo::Format("%s: %zu snapshots named after the set's models (results of an earlier "
                                            "run) are not models of the set and were passed over:%s\n",
                                            title.c_str(), earlier.size(), names.c_str()));
    }
    // What the run writes, asked about once before anything is written: a snapshot of an
    // earlier run, or a model that is itself the snapshot of its time (a run's own snapshot),
    // is replaced only when the user says so; No writes nothing.
    {
        DerivedNames planned;
        std::vector<std::string> targets;
        const SeriesRun plan = ForEachFile(doc, title, false, [&](CImageEntry& entry, int) -> std::string {
            if (!entry.m_pModel) return {};
            const std::vector<std::string> step = PlanSetSnapshot(*entry.m_pModel, planned);
            targets.insert(targets.end(), step.begin(), step.end());
            return {};
        }, &files);
        if (plan.cancelled) return plan;
        const std::vector<std::string> there = ExistingPaths(targets);
        if (!AskBeforeReplacing(doc.Prompts(), title, there, "keeps them as they are and writes nothing")) {
            Tell(doc, korvo::Format("%s: nothing was written; the %zu files there are kept as they were.", title.c_str(),
                                    there.size()),
                 true);
            run.total = static_cast<int>(files.size());
            return run;
        }
    }
    std::unique_ptr<CImageEntry> first;   // the model whose factors every other model takes
    std::string unmarked;                 // that model, when none of its edges has a radial value
    // Each model is written as its own step, beside it (over its file when it is that step's
    // snapshot, as the user agreed above); only one model's step over another's is kept from.
    DerivedNames written;
    std::vector<std::string> notes;
    run = ForEachFile(doc, title, false, [&](CImageEntry& entry, int) -> std::string {
        if (!entry.m_pModel) return entry.m_strPath + ": no engine model";
        CMekonData& model = *entry.m_pModel;
        if (!first) {
            model.ApplyRadialDivisionFactor();
            const bool valued = std::any_of(model.m_Edges.begin(), model.m_Edges.end(), [](const auto& edge) {
                const auto* e = dynamic_cast<const CSEdge2DA*>(edge.second.get());
                return e && e->GetRadialValue() > 0.0;
            });
            if (!valued) unmarked = entry.m_strPath;
            if (std::string why = WriteSetSnapshot(model, written, notes); !why.empty()) return why;
            first = std::make_unique<CImageEntry>();
            first->m_pModel = std::move(entry.m_pModel);
            return {};
        }
        for (auto& [id, edge] : model.m_Edges) {
            auto* e = dynamic_cast<CSEdge2DA*>(edge.get());
            const auto* source = dynamic_cast<const CSEdge2DA*>(first->m_pModel->FindEdge(id));
            if (e && source) e->m_Special1Divisor = source->m_Special1Divisor;
        }
        return WriteSetSnapshot(model, written, notes);
    }, &files);
    for (const std::string& n : notes) doc.App().WriteOutput(title + ": " + n + "\n");
    Finish(doc, title, run, korvo::Format("%d model snapshots written.", run.done));
    // The factors come from the cells' apical and basal edges: a model without them gives none,
    // and the snapshots hold the factors the models had, which the count above does not tell.
    if (!unmarked.empty() && !run.cancelled)
        Tell(doc,
             title + ": no division factor was set: no edge of " + unmarked +
                 ", whose factors the set takes, has a radial value, as none of its cells has edges marked apical "
                 "and basal (Desc 10000003 and 10000002: a digitisation's largest polygon of more than 15 points "
                 "marks them when it is converted); the snapshots hold the factors their models had.",
             true);
    return run;
}

SeriesRun GroupCellsAcrossSlicesModels(CKorvoDoc& doc, double spacing) {
    const std::string title = "Group Cells Across Slices";
    if (!doc.HasCurrentIndex()) return {};
    std::vector<std::string> notes;
    std::vector<std::string> others;   // the log and the views not written
    int written = -1;                  // the grouped slices written, once the grouping ran
    // The slices are loaded first: each grouped slice's snapshot is named by its model's time.
    // What a grouping wrote before (snapshots perhaps edited since, the forming points, the
    // views and the log) is replaced only when the user says so, before anything is grouped.
    Stack loaded;
    SeriesRun run = ForStack(doc, title, GroupedSlices::LeftOut,
                             [](const std::vector<CImageEntry*>&) { return std::string(); }, &loaded);
    const std::vector<CImageEntry*> list = loaded.List();
    if (list.empty() || run.cancelled || !run.failures.empty()) {
        Finish(doc, title, run, korvo::Format("%d slices grouped and written.", run.done));
        return run;
    }
    std::vector<CMekonData*> models;
    for (CImageEntry* e : list) models.push_back(e->m_pModel.get());
    const std::string folder = korvo::PathFolder(models.front()->m_FileName);
    {
        std::vector<std::string> targets;
        // The log tells of each run and is written anew every time.
        for (const char* name : {"formpts.txt", "SlicesView3D.txt", "SlicesExplodeView3D.txt"})
            targets.push_back(korvo::JoinPath(folder, name));
        // Named as WriteSetSnapshots names them: slices of one time whose names agree up to
        // their first "." each take a snapshot named after the whole file name.
        std::map<std::string, int> sharing;
        for (const CMekonData* model : models) ++sharing[SnapshotFileName(*model, model->m_Controls.m_ActiveTime)];
        for (const CMekonData* model : models) {
            std::string name = SnapshotFileName(*model, model->m_Controls.m_ActiveTime);
            if (sharing[name] > 1)
                name = korvo::PathBeforeLastDot(model->m_FileName) +
                       SnapshotTimeSuffix(model->m_Controls, model->m_Controls.m_ActiveTime);
            // A snapshot of the initial configuration over the slice's own file is the point.
            if (korvo::ToForwardSlashes(name) != korvo::ToForwardSlashes(model->m_FileName)) targets.push_back(name);
        }
        if (!AskBeforeReplacing(doc.Prompts(), title, ExistingPaths(targets), "keeps what is there and groups nothing")) {
            doc.App().WriteOutput(title + ": nothing was grouped or written; the earlier files are kept as they were.\n");
            return {};
        }
    }
    std::string why;
    {
        ProgressSession session(doc.App(), "Progress");
        session.State().SetText(title + "...");
        session.Run([&](korvo::Progress&) {
            CCellGroupingAlg grouping;
            if (grouping.GroupCellsAcrossSlices(models, spacing, folder) != 1) {
                why = grouping.LastMessage();
                return;
            }
            for (CMekonData* model : models) model->m_HistoryRow = false;
            // The slices of a stack share a time: each grouped slice keeps a snapshot of its own,
            // read back before it is said to be written.
            const SetSnapshots snapshots = WriteSetSnapshots(models, [](CMekonData& model) -> std::string {
                std::string error;
                if (WriteLoadableModelSnapshot(model, model.m_Controls.m_ActiveTime, &error) == 1) return {};
                if (error.empty())
                    error = SnapshotFileName(model, model.m_Controls.m_ActiveTime);
                NoteOutputFailure(error);
                return error;
            });
            notes = snapshots.notes;
            for (const std::string& n : snapshots.failed)
                why += (why.empty() ? "" : "\n") + std::string("a grouped slice was not written: ") + n;
            written = static_cast<int>(models.size() - snapshots.failed.size());
            // The log and the 3-D views belong to what the command says it wrote.
            others = grouping.OutputFailures();
        });
    }
    if (!why.empty()) {
        run.failures.push_back(why);
        run.done = 0;
    }
    for (const std::string& n : notes) doc.App().WriteOutput(title + ": " + n + "\n");
    // The slices written before or after one that was not are on disk: the count says so.
    if (written >= 0) run.done = written;
    run.failures.insert(run.failures.end(), others.begin(), others.end());
    Finish(doc, title, run, korvo::Format("%d slices grouped and written.", run.done));
    return run;
}

SeriesRun GroupCellsAcrossSlicesDigitisations(CKorvoDoc& doc, double spacing) {
    const std::string title = "Group Cells Across Slices (All Images)";
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument == 1) return {};
    std::vector<std::string> others;   // the log and the views not written
    std::vector<std::string> empty;    // the slices whose digitisation holds no polygon
    std::set<std::string> emptyPaths;
    int written = -1;                  // the grouped digitisations written, once the grouping ran
    const ShownDigitisation shown(doc);
    std::set<std::string> files;       // the digitisations written
    SeriesRun run = ForAllModels(doc, title, [&](std::vector<std::unique_ptr<CImageEntry>>& entries) -> std::string {
        for (auto& e : entries) shown.TakeInto(e->m_strObjectDataPath, e->m_ObjectData);
        std::vector<objectdata*> digitisations;
        std::size_t first = entries.size(), last = 0;   // the slices that hold polygons
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!entries[i]->m_ObjectData.m_polygons.empty()) {
                first = std::min(first, i);
                last = i;
            }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto& e = entries[i];
            // A slice without outlines keeps its place in the stack (the slices above it stay
            // where they are); the grouping counts only the slices that hold outlines, and
            // groups the slices on either side of it with each other.
            if (e->m_ObjectData.m_polygons.empty()) {
                empty.push_back(e->m_strPath + " (" + e->m_strObjectDataPath + ")" +
                                (i > first && i < last ? ": the slices on either side of it are grouped with each other"
                                                       : ""));
                emptyPaths.insert(e->m_strPath);
            }
            digitisations.push_back(&e->m_ObjectData);
        }
        CCellGroupingAlg grouping;
        const std::string folder = korvo::PathFolder(entries.front()->m_strObjectDataPath);
        if (grouping.GroupCellsAcrossSlicesAll(digitisations, spacing, folder) != 1) return grouping.LastMessage();
        std::string why;
        written = 0;
        for (auto& e : entries) {
            // Nothing of a slice without outlines changed: its file stays as it is.
            if (e->m_ObjectData.m_polygons.empty()) continue;
            korvo::ScriptedPrompts quiet;
            e->m_ObjectData.m_prompts = &quiet;
            const std::string path = korvo::ToForwardSlashes(e->m_strObjectDataPath);
            if (e->m_ObjectData.WriteObjectData(path) != 1) {
                why += (why.empty() ? "" : "\n") + e->m_strObjectDataPath + ": could not be written";
            } else {
                ++written;
                if (e->m_ObjectData.HoldsFile(path)) files.insert(path);
            }
            e->m_ObjectData.m_prompts = nullptr;
        }
        others = grouping.OutputFailures();
        return why;
    }, nullptr, false, true);
    ReadWrittenBack(doc, files);
    const bool grouped = run.failures.empty() && !run.cancelled && run.done > 0;
    // The digitisations written before or after one that was not are on disk: the count says so
    // (the slices without a polygon, whose files stay as they were, are counted below).
    if (written >= 0 && !run.failures.empty()) run.done = written + static_cast<int>(empty.size());
    run.failures.insert(run.failures.end(), others.begin(), others.end());
    if (!empty.empty() && run.done > 0) {
        std::string text = korvo::Format("%s: %zu slice%s without a polygon grouped as empty slice%s in %s place (%s "
                                         "digitisation not written):",
                                         title.c_str(), empty.size(), empty.size() == 1 ? "" : "s",
                                         empty.size() == 1 ? "" : "s", empty.size() == 1 ? "its" : "their",
                                         empty.size() == 1 ? "its" : "their");
        for (const std::string& e : empty) text += "\n  " + e;
        doc.App().WriteOutput(text + "\n");
        run.done -= static_cast<int>(empty.size());
    }
    Finish(doc, title, run, korvo::Format("%d digitisations grouped and written.", run.done));
    // Every slice's model is made from its grouped digitisation.
    if (grouped) ExportToMekonDataAll(doc, emptyPaths);
    return run;
}

SeriesRun ConvertToCellPE3DModelAll(CKorvoDoc& doc, double spacing) {
    const std::string title = "Convert to CellPE3D Model";
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument != 1) return {};
    std::vector<std::string> others;   // the 3-D views not written
    std::vector<std::string> notes;    // what the user must know of the 3-D model written
    // The 3-D model written before beside the slices is replaced only when the user says so;
    // No writes nothing.
    if (const std::vector<std::string> files = AllImageFiles(doc); !files.empty()) {
        const std::string folder = korvo::PathFolder(files.front());
        // The forming points and the view are written there too (and by "Group Cells Across
        // Slices", whose points a user may be about to convert): each is asked about alike. A
        // slice of the stack under one of these names would be written over by the result.
        const std::vector<std::string> targets = {korvo::JoinPath(folder, "voronoi3D.txt"),
                                                  korvo::JoinPath(folder, "formpts.txt"),
                                                  korvo::JoinPath(folder, "SlicesView3D.txt")};
        for (const std::string& file : files)
            for (const std::string& target : targets)
                if (korvo::PathFileName(file) == korvo::PathFileName(target) &&
                    korvo::PathFolder(file) == korvo::PathFolder(target)) {
                    doc.Prompts().Error(title + ": the slice " + file +
                                        " has the name of a file the conversion writes beside the slices; rename it. "
                                        "Nothing was changed or written.");
                    return {};
                }
        if (!MayReplaceEarlierResults(doc, title, folder, targets)) return {};
    }
    SeriesRun run = ForStack(doc, title, GroupedSlices::InPlace, [&](const std::vector<CImageEntry*>& list) -> std::string {
        // Each 3-D cell is made of the outlines of one id: ids that do not follow the cells
        // through the stack make a cell of every outline.
        int shared = 0, followed = 0, slices = 0;
        CSliceTo3DModel::CountFollowedIds(list, static_cast<int>(list.size()), shared, followed, slices);
        TripletsOutcome ids;
        ids.idsShared = shared;
        ids.idsFollowed = followed;
        if (slices > 1 && !ids.IdsGrouped())
            notes.push_back(korvo::Format("cell ids are not grouped across slices: run Group Cells Across Slices "
                                          "first (of the %d cells whose id is found in the next slice too, %d lie "
                                          "over the cell of that id there); each 3-D cell is made of the outlines "
                                          "of one id as they are",
                                          shared, followed));
        CSliceTo3DModel conversion;
        const int made = conversion.ConvertToCellPE3DModel(list, static_cast<int>(list.size()), spacing);
        others = conversion.Warnings();
        notes.insert(notes.end(), conversion.Notes().begin(), conversion.Notes().end());
        if (made != 1)
            return conversion.LastMessage().empty() ? "the 3-D model was not made" : conversion.LastMessage();
        return {};
    });
    // The 3-D views it writes on the side belong to what the command says it wrote.
    run.failures.insert(run.failures.end(), others.begin(), others.end());
    // The model is written and runs: what its look-up lists leave out is a warning, not a file
    // not done.
    Finish(doc, title, run, korvo::Format("%d slices converted; the 3-D model is beside the first.", run.done), notes);
    return run;
}

SeriesRun CreateTripletsAll(CKorvoDoc& doc, double scale) {
    const std::string title = "Create Triplets";
    // With a multi-channel navigator, the slices of the current time point only.
    std::vector<std::string> files, passedOver;
    if (auto* multi = doc.m_navigationOn ? dynamic_cast<CSmartNavMultiChan*>(doc.m_navigator.get()) : nullptr)
        multi->ListSliceNames(files);
    else
        files = AllImageFiles(doc, &passedOver);
    SeriesRun run;
    if (std::string note = PassedOverNote(passedOver); !note.empty()) run.notes.push_back(note);
    // The tensions of an earlier run (perhaps of other slices, or kept for comparison) are
    // replaced only when the user says so; No writes nothing. Anything but a file there (a pipe)
    // is no earlier result: the command refuses to write to it and says so.
    if (!files.empty()) {
        const std::string folder = korvo::PathFolder(files.front());
        const std::string target = korvo::JoinPath(folder, "Equilibra_OutputNew.csv");
        std::error_code ec;
        if (fs::is_regular_file(korvo::ToForwardSlashes(target), ec) &&
            !MayReplaceEarlierResults(doc, title, folder, {target})) {
            doc.App().WriteOutput(title + ": nothing was written; the earlier result is kept as it was.\n");
            return run;
        }
    }

    // The bar: loading the stack takes the first 15 %, the triplets and the inference the rest.
    constexpr int kBar = 1000, kSlicesLoaded = 100, kStackLoaded = 150;
    // A stack is handled as one: a slice left out would shift the others.
    const auto stopped = [&]() {
        if (run.cancelled) {
            run.failures.insert(run.failures.begin(), "Nothing was written: the files are handled together.");
        } else if (!run.failures.empty()) {
            run.failures.push_back("Nothing was done: the slices of a stack are handled together.");
        } else {
            return false;
        }
        doc.UpdateAllViews();
        Finish(doc, title, run, "");
        return true;
    };

    // The junctions are followed by the cells' ids: where "Group Cells Across Slices" wrote its
    // snapshots of the slices, their grouped ids are the ones to follow, so those are read in
    // place of the slices they were written from (whether or not the set lists them).
    Stack stack;
    if (!PlanStack(doc, title, files, GroupedSlices::InPlace, false, run, stack, kBar, kSlicesLoaded)) {
        if (stopped()) return run;
        doc.UpdateAllViews();
        Finish(doc, title, run, "");
        return run;
    }

    bool inferred = false;
    std::string inferenceFailure;
    TripletsOutcome outcome;
    // The rest under a window of its own: any question above was asked without one.
    ProgressSession session(doc.App(), "Progress");
    ProgressState& state = session.State();
    state.SetRange(0, kBar, 1);
    state.SetPos(kSlicesLoaded);
    state.SetText(title + ": loading the slices...");
    session.Run([&](korvo::Progress&) {
        if (!LoadStackFiles(doc, run, state, stack.second, false, stack.more, kSlicesLoaded, kStackLoaded) ||
            !run.failures.empty())
            return;
        const std::vector<CImageEntry*> list = stack.List();
        run.reached = static_cast<int>(list.size());
        CSliceTo3DModel conversion;
        std::string stage;
        inferred = conversion.CreateTriplets(list, static_cast<int>(list.size()), scale,
                                             [&](double fraction, const std::string& now) {
                                                 if (now != stage) state.SetText((stage = now) + "...");
                                                 state.SetPos(kStackLoaded +
                                                              static_cast<int>((kBar - kStackLoaded) * fraction));
                                             }) == 1;
        outcome = conversion.Outcome();
        if (!inferred) {
            inferenceFailure = conversion.LastMessage().empty() ? "no triplet result was written" : conversion.LastMessage();
            // The closing note names the command once.
            if (inferenceFailure.rfind(title + ": ", 0) == 0) inferenceFailure.erase(0, title.size() + 2);
        }
    });
    if (stopped()) return run;
    doc.UpdateAllViews();

    // The digitisations are written before the inference, so the closing note tells both.
    std::string text = title + ": ";
    if (!outcome.IdsGrouped() && outcome.slicesWithCells > 1)
        text += korvo::Format("cell ids are not grouped across slices: run Group Cells Across Slices first (of the %d "
                              "cells whose id is found in the next slice too, %d lie over the cell of that id there; "
                              "junctions are followed by the ids as they are).\n",
                              outcome.idsShared, outcome.idsFollowed);
    if (outcome.written.empty()) {
        // Triplets made but not written are told below with the cause.
        text += !outcome.failed.empty() || outcome.refusedAtStart ? "no digitisation was written."
                : outcome.notFollowed > 0
                    ? korvo::Format("no digitisation was written (no junction was followed through two or more "
                                    "slices: %d junction%s could not be followed, told slice by slice).",
                                    outcome.notFollowed, outcome.notFollowed == 1 ? "" : "s")
                    : "no digitisation was written (no junction was found in two or more slices).";
    } else {
        int triplets = 0;
        for (const auto& [file, count] : outcome.written) triplets += count;
        text += korvo::Format("%d triplets written into %zu digitisations:", triplets, outcome.written.size());
        for (const auto& [file, count] : outcome.written) text += korvo::Format("\n  %s (%d)", file.c_str(), count);
    }
    if (!outcome.failed.empty()) {
        text += "\nNot written:";
        for (const std::string& f : outcome.failed) text += "\n  " + f;
    }
    if (inferred) {
        text += korvo::Format("\nThe tensions of %d interfaces were written to %s.", outcome.tensions,
                              outcome.resultFile.c_str());
        if (outcome.undetermined > 0) text += "\n" + outcome.note;
    } else {
        text += "\nNo tension was inferred: " + inferenceFailure;
        if (text.back() != '.') text += '.';
    }
    run.done = static_cast<int>(outcome.written.size());
    if (!inferred) run.failures.push_back(inferenceFailure);
    for (const std::string& f : outcome.failed) run.failures.push_back(f);
    for (const std::string& note : run.notes) doc.App().WriteOutput(title + ": " + note + "\n");
    doc.App().WriteOutput(text + "\n");
    // A failure is an error; tensions the junctions leave free, and ids not grouped, are
    // findings the user must see but not failures of the command.
    if (!run.failures.empty()) doc.Prompts().Error(text);
    else if (outcome.undetermined > 0 || (!outcome.IdsGrouped() && outcome.slicesWithCells > 1))
        doc.Prompts().Warn(text);
    if (run.failures.empty()) Beep(doc);
    return run;
}

SeriesRun OutputSpecialHackAll(CKorvoDoc& doc) {
    const std::string title = "Output Special Hack (All)";
    if (!doc.HasCurrentIndex() || doc.m_isModelDocument != 1) return {};
    SeriesRun run = ForStack(doc, title, GroupedSlices::InPlace, [&](const std::vector<CImageEntry*>& entries) -> std::string {
        std::vector<CMekonData*> models;
        for (CImageEntry* e : entries) models.push_back(e->m_pModel.get());
        const std::string folder = korvo::PathFolder(entries.front()->m_strPath);
        CCellGroupingAlg views;
        constexpr double kSpacing = 7.3;
        views.WriteSlicesView3D(models, kSpacing, folder, 0);
        views.WriteSlicesView3D(models, kSpacing, folder, 1);
        std::string why;
        for (const std::string& f : views.OutputFailures()) why += (why.empty() ? "" : "\n") + f;
        return why;
    });
    Finish(doc, title, run, korvo::Format("the 3-D views of %d slices written.", run.done));
    return run;
}

void BindSeriesCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    registry.Add(Command(kExportToMekonDataAll, "Export to MekonData (All Images)"));
    registry.Add(Command(kExportCsvAllFiles, "Export to CSV (All Files)"));
    registry.Add(Command(kConvertCell2DToObjectDataAll, "Convert Cell2D to ObjectData (All Images)"));
    registry.Add(Command(kCheckAndFixMeshes, "Check And Fix Meshes"));
    registry.Add(Command(kMeshToTractionAll, "Mesh to Traction (All Files)"));
    registry.Add(Command(kGetEdgePixelIntensities, "Get Edge Pixel Intensities"));
    registry.Add(Command(kCompareLeftRight, "Compare Left-Right (All Files)"));
    registry.Add(Command(kConvertWatershedToCell2DAll, "Convert Watershed To Cell2D (All Images)"));
    registry.Add(Command(kDefineSelectedNodesApical, "Define Selected Nodes As Apical"));
    registry.Add(Command(kDefineSelectedNodesBasal, "Define Selected Nodes As Basal"));
    registry.Add(Command(kSyncToThisObjectDataAll, "Sync to this ObjectData (All Images)"));
    registry.Add(Command(kEquiSpaceMultiEdgesAll, "Equi-Space MultiEdges (All Images)"));
    registry.Add(Command(kAdjustPolygonsToArea0All, "Adjust Polygons to Area0 (Basal, Quads Only)  (All Images)"));
    registry.Add(Command(kAdjustAllTangents, "Adjust All Tangents"));
    registry.Add(Command(kDeleteSelectedElementsAll, "Delete Selected Elements (All)"));
    registry.Add(Command(kImportKalmanResult, "Import Kalman Matlab Result"));
    registry.Add(Command(kCompareMesh1Mesh2, "Compare Mesh1-Mesh2 (All Files)"));

    const auto hasEntry = [](const CommandContext& c) { return c.doc && c.doc->GetCurrentEntry(); };
    const auto hasModel = [](const CommandContext& c) {
        return c.doc && c.doc->GetCurrentEntry() && c.doc->GetCurrentEntry()->m_pModel;
    };
    const auto hasCurrent = [](const CommandContext& c) { return c.doc && c.doc->HasCurrentIndex(); };
    const auto modelDocument = [](const CommandContext& c) {
        return c.doc && c.doc->HasCurrentIndex() && c.doc->m_isModelDocument == 1;
    };
    registry.Bind(kConvertCell2DToObjectData, [](CommandContext& c) { ConvertCell2DToObjectData(*c.doc); }, hasModel);
    registry.Bind(kConvertObjectDataToCell2D, [](CommandContext& c) { ConvertObjectDataToCell2D(*c.doc); }, hasEntry);
    registry.Bind(kExportToMekonDataThisImage, [](CommandContext& c) { ExportToMekonDataThisImage(*c.doc); }, hasEntry);
    registry.Bind(kExportToMekonDataAll, [](CommandContext& c) { ExportToMekonDataAll(*c.doc); }, hasCurrent);
    registry.Bind(kConvertCell2DToObjectDataAll, [](CommandContext& c) { ConvertCell2DToObjectDataAll(*c.doc); },
                  hasCurrent);
    registry.Bind(kExportCsvAllFiles, [](CommandContext& c) { ExportCsvAllFiles(*c.doc); }, modelDocument);
    registry.Bind(kCheckAndFixMeshes, [](CommandContext& c) {
        DoublePromptDialog prompt(c.app->Profile());
        prompt.m_prompt = "Use Shape Nodes Only on Medium Edges (1 = true)";
        prompt.m_value = 0.0;
        if (!prompt.DoModal(c.doc->Prompts())) return;
        // Any answer but 0 asks for medium edges only (also one that is not a number).
        CheckAndFixMeshesAll(*c.doc, prompt.m_value != 0.0);
    }, modelDocument);
    const auto imageDocument = [](const CommandContext& c) {
        return c.doc && c.doc->HasCurrentIndex() && c.doc->m_isModelDocument != 1;
    };
    registry.Bind(kGetEdgePixelIntensities, [](CommandContext& c) {
        DoublePromptDialog prompt(c.app->Profile());
        prompt.m_prompt = "Enter Span Distance (1/2 height) (pixels)";
        prompt.m_value = 5.0;
        if (!prompt.DoModal(c.doc->Prompts())) return;
        const double span = prompt.m_value;
        prompt.m_prompt = "Enter Width Reduction (on each side) (pixels)";
        prompt.m_value = 0.0;
        if (!prompt.DoModal(c.doc->Prompts())) return;
        EdgePixelIntensitiesAll(*c.doc, span, prompt.m_value);
    }, imageDocument);
    for (const int id : {kCompareLeftRight, kCompareMesh1Mesh2})
        registry.Bind(id, [id](CommandContext& c) {
            DoublePromptDialog prompt(c.app->Profile());
            prompt.m_prompt = "Enter Angle from Horizontal To Symmetry (degrees)";
            prompt.m_value = 90.0;
            if (!prompt.DoModal(c.doc->Prompts())) return;
            if (id == kCompareLeftRight) CompareLeftRightAll(*c.doc, prompt.m_value, nullptr);
            else CompareMesh1Mesh2All(*c.doc, prompt.m_value, nullptr);
        }, modelDocument);
    registry.Bind(kDefineSelectedNodesApical, [](CommandContext& c) { DefineSelectedNodes(*c.doc, 5); }, hasEntry);
    registry.Bind(kDefineSelectedNodesBasal, [](CommandContext& c) { DefineSelectedNodes(*c.doc, 6); }, hasEntry);
    registry.Bind(kSyncToThisObjectDataAll, [](CommandContext& c) { SyncToThisObjectDataAll(*c.doc); }, hasEntry);
    registry.Bind(kEquiSpaceMultiEdgesAll, [](CommandContext& c) { EquiSpaceMultiEdgesAll(*c.doc); }, hasEntry);
    registry.Bind(kAdjustPolygonsToArea0All, [](CommandContext& c) { AdjustPolygonsToArea0All(*c.doc); }, hasEntry);
    registry.Bind(kAdjustAllTangents, [](CommandContext& c) { AdjustAllTangents(*c.doc); },
                  [](const CommandContext& c) { return c.doc != nullptr; });
    registry.Bind(kDeleteSelectedElementsAll, [](CommandContext& c) { DeleteSelectedElementsAll(*c.doc); }, modelDocument);
    registry.Bind(kImportKalmanResult, [](CommandContext& c) { ImportKalmanResult(*c.doc); }, modelDocument);
    registry.Bind(kConvertWatershedToCell2DAll, [](CommandContext& c) {
        DoublePromptDialog prompt(c.app->Profile());
        prompt.m_prompt = "Enter Maximum Segment Length (pixels)";
        if (!prompt.DoModal(c.doc->Prompts())) return;
        ConvertWatershedToCell2DAll(*c.doc, prompt.m_value);
    }, imageDocument);
    registry.Add(Command(kGroupCellsAcrossSlicesArray, "Group Cells Across Slices"));
    registry.Add(Command(kConvertToCellPE3DModel, "Convert to CellPE3D Model"));
    registry.Add(Command(kCreateTriplets, "Create Triplets"));
    registry.Add(Command(kOutputSpecialHack, "Output Special Hack (All)"));
    registry.Add(Command(kConvertSlicesTo3DModel, "Convert Slices to 3D Model"));
    registry.SetTip(kConvertSlicesTo3DModel, "waits for a slice-stack model of its own; \"Convert to CellPE3D Model\" "
                                             "makes the 3-D model of a slice stack");
    const auto spacingPrompt = [](CKorvoDoc& doc, const char* text, double& value) {
        DoublePromptDialog prompt(doc.App().Profile());
        prompt.m_prompt = text;
        if (!prompt.DoModal(doc.Prompts())) return false;
        value = prompt.m_value;
        return true;
    };
    registry.Bind(kGroupCellsAcrossSlicesArray, [spacingPrompt](CommandContext& c) {
        double s = 0.0;
        if (spacingPrompt(*c.doc, "Enter Spacing Between Slices (pixels)", s)) GroupCellsAcrossSlicesModels(*c.doc, s);
    }, hasCurrent);
    registry.Bind(KorvoCommandId::kGroupCellsAcrossSlices, [spacingPrompt](CommandContext& c) {
        double s = 0.0;
        if (spacingPrompt(*c.doc, "Enter Spacing Between Slices (pixels)", s)) GroupCellsAcrossSlicesDigitisations(*c.doc, s);
    }, imageDocument);
    registry.Bind(kConvertToCellPE3DModel, [spacingPrompt](CommandContext& c) {
        double s = 0.0;
        if (spacingPrompt(*c.doc, "Enter Spacing Between Slices (pixels)", s)) ConvertToCellPE3DModelAll(*c.doc, s);
    }, modelDocument);
    registry.Bind(kCreateTriplets, [spacingPrompt](CommandContext& c) {
        double s = 0.0;
        if (spacingPrompt(*c.doc, "Enter Scale Factor: ", s)) CreateTripletsAll(*c.doc, s);
    }, [](const CommandContext& c) { return c.doc != nullptr; });
    registry.Bind(kOutputSpecialHack, [](CommandContext& c) { OutputSpecialHackAll(*c.doc); }, modelDocument);
    registry.Add(Command(kApplyRadialDivisionFactorAll, "Apply Radial Division Factor (All Files)"));
    registry.Bind(kApplyRadialDivisionFactorAll, [](CommandContext& c) { ApplyRadialDivisionFactorAll(*c.doc); },
                  modelDocument);
    registry.Bind(kBatchProcessing, [](CommandContext& c) { OpenBatchProcessing(*c.doc); },
                  [](const CommandContext& c) { return c.doc != nullptr; });
    registry.Bind(kMeshToTractionAll, [](CommandContext& c) { MeshToTractionAll(*c.doc); }, modelDocument);
}

int CKorvoDoc::ReplaceCellIDs(int fromId, int toId, std::string* message) {
    const auto say = [&](const std::string& text) {
        m_app.WriteOutput("Replace cell id: " + text + "\n");
        if (message) *message = text;
    };
    CImageEntry* current = GetCurrentEntry();
    if (!current || !current->m_pModel) {
        say("the current image has no engine model.");
        return -2;
    }
    CMekonData& model = *current->m_pModel;
    // Refused before anything is loaded or drawn: the model and its file stay as they are.
    if (model.FindElement(toId)) {
        say(korvo::Format("the id %d is taken already; cell %d keeps its id and nothing was written.", toId, fromId));
        return -1;
    }
    // The model file keeps ids from 10000001 up for the outside and refuses cells below 0: a
    // cell given such an id would make a snapshot that no longer opens.
    if (toId < 0 || toId >= CSEdge::kNoCell) {
        say(korvo::Format("the id %d is no cell id (cells take 0 to %d); cell %d keeps its id and nothing was "
                          "written.",
                          toId, CSEdge::kNoCell - 1, fromId));
        return -1;
    }
    const Element* old = model.FindElement(fromId);
    if (!old || !IsOfType<Cell2D>(old)) {
        say(korvo::Format("the current model has no Cell2D %d; nothing was written.", fromId));
        return 0;
    }
    // A generated model's snapshot is named after its image: a file of that name is not
    // replaced by it.
    if (const std::string clash = ImageNamedSnapshotClash(*current); !clash.empty()) {
        say(korvo::Format("the model shown has no file of its own, and its snapshot would replace %s; save the model "
                          "first (Save As). Cell %d keeps its id and nothing was written.",
                          clash.c_str(), fromId));
        return -1;
    }
    // The snapshot is named after the model's time: beside a run of the model that is the run's
    // own snapshot of that time, replaced only when the user says so.
    if (!AskBeforeReplacing(Prompts(), "Replace Cell IDs", EarlierTimeStepFiles(model, ModelOutputFile(*current)),
                            korvo::Format("keeps what is there, and cell %d keeps its id", fromId))) {
        say(korvo::Format("cell %d keeps its id and nothing was written.", fromId));
        return -1;
    }
    // The new id keeps the colour it has in the first model of the set that holds it; a file
    // of the set that cannot be read is passed over in that search, and named afterwards: the
    // colour it may hold for the id was not seen.
    int colour[3] = {-1, -1, -1};
    std::string colourFrom;
    const SeriesRun searched = ForEachFile(*this, "Replace", false, [&](CImageEntry& entry, int) -> std::string {
        if (colour[0] >= 0 || !entry.m_pModel) return {};
        if (const Element* e = entry.m_pModel->FindElement(toId)) {
            for (int k = 0; k < 3; ++k) colour[k] = e->m_Color[k];
            colourFrom = entry.m_strPath;
        }
        return {};
    });
    if (colour[0] < 0) {
        const EngineUtil util;
        for (int& c : colour) c = static_cast<int>(util.RandomUniform(0, 255));
    }
    if (model.ReplaceCellID(fromId, toId, colour[0], colour[1], colour[2]) != 1) {
        say(model.LastError());
        return 0;
    }
    std::string error;
    // A generated model has no folder: its snapshot goes beside the image it was generated
    // on, named after it, not into whatever folder is current.
    const std::string name = model.m_FileName;
    if (const std::string placed = ModelOutputFile(*current); !placed.empty()) model.m_FileName = placed;
    const int written = WriteLoadableTimeStep(model, &error);
    model.m_FileName = name;
    UpdateAllViews();
    if (!written) {
        say(korvo::Format("cell %d became %d, but its snapshot was not written: %s", fromId, toId, error.c_str()));
        Prompts().Error("Replace cell id: the snapshot was not written: " + error);
        return -2;
    }
    std::string text = korvo::Format("cell %d became %d; written to %s.", fromId, toId, model.m_SnapshotName.c_str());
    if (!searched.failures.empty()) {
        text += korvo::Format(
            "\n%zu file(s) of the set could not be read, and were not searched for the colour of cell %d:",
            searched.failures.size(), toId);
        for (const std::string& f : searched.failures) text += "\n" + f;
        text += colourFrom.empty()
                    ? korvo::Format("\nNo file that was read holds cell %d: its colour (%d,%d,%d) was drawn at random.", toId,
                                    colour[0], colour[1], colour[2])
                    : korvo::Format("\nIts colour (%d,%d,%d) was taken from %s, the first file read that holds it.",
                                    colour[0], colour[1], colour[2], colourFrom.c_str());
    }
    say(text);
    if (!searched.failures.empty()) Prompts().Error("Replace cell id: " + text);
    return 1;
}
