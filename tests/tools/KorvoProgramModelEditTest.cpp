// Model edits of the Mekon menu as a user makes them in korvo: the command on an opened model,
// then "Save" under a new name, and the saved file read back.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/elements/Cell.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

// "Set Elements Thickness" sets the thickness of every plane element that has one, the
// node-based Cell among them (the 36 cells of the honeycomb example kept thickness 1 without a
// word); a model without such elements is told so and saved unchanged.
TEST(KorvoProgramModelEdit, SetElementsThicknessReachesEveryCellAndSaysWhenNothingTakesIt)
{
    const std::string bar = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n"
                            "2\t10\t0\t10\t0\n\nBEGIN_ELEMENTS\n1\tTruss\tVIBar\t1\t2\t1\t0.1\n\nBEGIN_MATERIALS\n"
                            "VIBar\t1\t0\n\nBEGIN_CONTROLS\nStepSize\t1\n";
    struct Case {
        const char* name;
        std::string text;
        int cells;              // Cell elements in the saved model, each of thickness 0.25
        const char* message;    // the command's message, nullptr for none
    };
    const Case cases[] = {
        {"honeycomb", ReadAll(Example("cell-honeycomb.txt")), 36, nullptr},
        {"bar", bar, 0, "Set Elements Thickness: the model has no Tri, Quad, Cell, Cell2D or Cell2DXYZ element; "
                        "no thickness was set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("thickness_") + c.name);
        std::ofstream(folder / "model.txt") << c.text;
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "dialog set Enter Value = 0.25\ndialog ok\ncommand Set Elements Thickness\n"
                                            << (c.message ? std::string("expect message ") + c.message + "\n" : "")
                                            << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        if (!c.message) {
            EXPECT_EQ(run.out.find("Set Elements Thickness"), std::string::npos) << run.out;
        }
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        int cells = 0;
        for (const auto& [id, element] : model.m_Elements) {
            if (const auto* cell = dynamic_cast<const Cell*>(element.get())) {
                ++cells;
                EXPECT_EQ(cell->m_Thickness, 0.25) << "cell " << id;
            }
        }
        EXPECT_EQ(cells, c.cells);
        if (c.cells == 0) {
            ASSERT_EQ(model.m_Elements.size(), 1u);
            EXPECT_NE(dynamic_cast<const Truss*>(model.FindElement(1)), nullptr);
        }
    }
}
