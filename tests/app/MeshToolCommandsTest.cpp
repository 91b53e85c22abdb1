// The Peltra menu: the names its jobs derive from the current image, and the jobs run
// through the command table with a stand-in tool.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "batch/PeltraJobs.h"
#include "tests/app/AppFixtures.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(MeshToolNames, TheModelFileComesFromTheFileNameAndStaysInItsFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"/exp/ObjectData/emb_T001.O", "/exp/ObjectData/emb.3D"},
        {"/exp/ObjectData/emb_T002.O", "/exp/ObjectData/emb.3D"},
        {"/exp/ObjectData/cell.O", "/exp/ObjectData/cell.O.3D"},
        {"/exp/ObjectData/emb_T001.s2.O", "/exp/ObjectData/emb.s2.3D"},
        // "_T" and dots in the folders do not cut the path.
        {"/a_T1/b.c/ObjectData/emb_T003.O", "/a_T1/b.c/ObjectData/emb.3D"},
        {"/a.b/x_T9/cell", "/a.b/x_T9/cell.3D"},
    };
    for (const auto& [path, model] : cases) EXPECT_EQ(CKorvoDoc::Get3DFileName(path), model) << path;
}

TEST(MeshToolNames, TheFolderOfAPathDropsItsLastPart) {
    EXPECT_EQ(CKorvoDoc::GetFolderOfPath("/exp/ObjectData/emb.O"), "/exp/ObjectData");
    EXPECT_EQ(CKorvoDoc::GetFolderOfPath("/exp//emb.O"), "/exp");
    EXPECT_EQ(CKorvoDoc::GetFolderOfPath("/emb.O"), "/");
}

class MeshToolCommands : public AppTest {
protected:
    MeshToolCommands() {
        RegisterKorvoCommands(commands);
        log = dir.Path() / "log";
        fs::create_directories(log);
        // The stand-in tool keeps each control file it is given and writes the 3-D and OFF
        // outputs the control file names; it also writes the digitisation file named in
        // tool/leave-to with the content of tool/leave, when the test left them, and ends with
        // the exit status in tool/fail when the test left one.
        const fs::path tool = dir.Path() / "tool" / "peltra";
        fs::create_directories(tool.parent_path());
        const std::string leave = (tool.parent_path() / "leave").string();
        fail = tool.parent_path() / "fail";
        std::ofstream(tool) << "#!/bin/sh\ncp \"$1\" '" << log.string() << "'/\"$(basename \"$1\")\"\n"
                            << "awk -F'\\t' '$1==\"Output3D\"||$1==\"OutputOFF\"{print $2}' \"$1\" | "
                               "while IFS= read -r out; do echo made > \"$out\"; done\n"
                            << "if [ -f '" << leave << "' ]; then cp '" << leave << "' \"$(cat '" << leave
                            << "-to')\"; fi\n"
                            << "if [ -f '" << fail.string() << "' ]; then exit \"$(cat '" << fail.string() << "')\"; fi\n";
        fs::permissions(tool, fs::perms::owner_all);
        profile.WriteString("Peltra", "Tool", tool.string());
        app.MeshToolJobs().m_beep = [this] { ++beeps; };
    }
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }
    CKorvoDoc* Open(const std::string& name) {
        doc = app.OpenDocumentFile(WriteImage(name));
        EXPECT_NE(doc, nullptr);
        return doc;
    }

    // The series image, its digitisation of two points joined by a selected edge, saved to
    // its file; null when that cannot be made.
    CImageEntry* OpenWithSelectedEdgeSaved() {
        if (!Open("exp/emb_T001.tif")) return nullptr;
        CImageEntry* entry = doc->GetCurrentEntry();
        ZPoint a, b;
        a.iden = 1, b.iden = 2, b.x = 5;
        entry->m_ObjectData.m_points[1] = a;
        entry->m_ObjectData.m_points[2] = b;
        ZEdge edge;
        edge.id = 1, edge.first = 1, edge.second = 2, edge.selected = true;
        entry->m_ObjectData.m_edges[1] = edge;
        fs::create_directories(fs::path(entry->m_strObjectDataPath).parent_path());
        return entry->m_ObjectData.WriteObjectData(entry->m_strObjectDataPath) == 1 ? entry : nullptr;
    }

    // What the stand-in tool leaves in the entry's digitisation file: its points and a third.
    bool ToolLeavesAThirdPoint(const CImageEntry& entry) {
        objectdata refined = entry.m_ObjectData;
        ZPoint c;
        c.iden = 3;
        refined.m_points[3] = c;
        std::ofstream(dir.Path() / "tool/leave-to") << entry.m_strObjectDataPath;
        return refined.WriteObjectData((dir.Path() / "tool/leave").string()) == 1;
    }

    CommandRegistry commands;
    CKorvoDoc* doc = nullptr;
    fs::path log, fail;
    int beeps = 0;
};

TEST_F(MeshToolCommands, RemoveCloseNodesRunsTheToolOnTheSeriesModel) {
    Open("exp/emb_T001.tif");
    const std::string model = CKorvoDoc::Get3DFileName(doc->GetCurrentEntry()->m_strObjectDataPath);
    const std::string base = model.substr(0, model.size() - 2);
    fs::create_directories(fs::path(model).parent_path());
    ASSERT_TRUE(Run(32798));
    app.MeshToolJobs().WaitAll();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Read(log / "tryPost.txt"), "BEGIN_FILE\n\tVersion\t1\n\tProcess\tPost\n\nBEGIN_BLOCK\n\nBEGIN_CONTROLS\nInput\t" +
                                             model + "\nRemoveCloseNodes\t12\nOutputOFF\t" + base +
                                             "LessNodes.off\nOutput3D\t" + base + "LessNodes.3D\n\n");
    EXPECT_TRUE(fs::exists(base + "LessNodes.3D"));
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(MeshToolCommands, RefineAndReconstructWithoutSelectionWriteAndStartNothing) {
    Open("exp/emb_T001.tif");
    ASSERT_TRUE(Run(32821));
    ASSERT_TRUE(Run(32825));
    app.MeshToolJobs().WaitAll();
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(fs::is_empty(log));
}

TEST_F(MeshToolCommands, RefineRereadsTheDigitisationsOfAnOpenDocumentOnly) {
    CImageEntry* entry = OpenWithSelectedEdgeSaved();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(ToolLeavesAThirdPoint(*entry));

    ASSERT_TRUE(Run(32821));
    app.MeshToolJobs().WaitAll();
    EXPECT_EQ(beeps, 1);
    EXPECT_NE(Read(log / "tryRefineEdges.txt").find("RefineSelectedEdges  Edge 1 2\n"), std::string::npos);
    EXPECT_EQ(doc->GetCurrentEntry()->m_ObjectData.m_points.size(), 3u);

    // Closed while its job runs: the job's end touches nothing of it.
    doc->GetCurrentEntry()->m_ObjectData.m_edges[1].selected = true;
    ASSERT_TRUE(Run(32821));
    ASSERT_TRUE(app.CloseDocument(doc));
    doc = nullptr;
    app.MeshToolJobs().WaitAll();
    EXPECT_EQ(beeps, 2);
}

// A refinement whose tool failed reads nothing again, even the digitisation file it wrote
// (it may be cut short): the digitisations in hand stay, and the user is told which tool failed
// with what status, without the beep of a job done. (The failure beeped and was read back.)
TEST_F(MeshToolCommands, RefineByAToolThatFailedReadsNothingAgainAndSaysSo) {
    CImageEntry* entry = OpenWithSelectedEdgeSaved();
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(ToolLeavesAThirdPoint(*entry));
    std::ofstream(fail) << "4\n";

    ASSERT_TRUE(Run(32821));
    app.MeshToolJobs().WaitAll();
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(doc->GetCurrentEntry()->m_ObjectData.m_points.size(), 2u);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    // The file it changed is named: a save asks before writing over it.
    EXPECT_EQ(prompts.Messages()[0], "Refine Selected Edges: the mesh tool " + (dir.Path() / "tool/peltra").string() +
                                          " failed with exit status 4. Its outputs may be missing or incomplete; the "
                                          "digitisations were not read again.\nThe mesh tool changed these digitisation "
                                          "files; saving the digitisation shown over one of them asks first:\n" +
                                          entry->m_strObjectDataPath);
}

// The digitisations are read again only where the tool wrote their file: a digitisation whose
// file the tool left as it was keeps the changes in hand not yet saved (they were replaced by
// the older file, without a word).
TEST_F(MeshToolCommands, RefineKeepsUnsavedChangesOfDigitisationsTheToolLeft) {
    CImageEntry* entry = OpenWithSelectedEdgeSaved();
    ASSERT_NE(entry, nullptr);
    // A point added since the file was saved.
    ZPoint c;
    c.iden = 3, c.x = 7;
    entry->m_ObjectData.m_points[3] = c;

    ASSERT_TRUE(Run(32821));
    app.MeshToolJobs().WaitAll();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(doc->GetCurrentEntry()->m_ObjectData.m_points.size(), 3u);
}

TEST_F(MeshToolCommands, NoFolderForTheControlFileStartsNoToolAndSaysSo) {
    Open("exp/emb_T001.tif");
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", (dir.Path() / "no such folder").c_str(), 1);
    Run(32799);
    if (old) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    app.MeshToolJobs().WaitAll();
    EXPECT_EQ(beeps, 0);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("control file"), std::string::npos);
}

}  // namespace
