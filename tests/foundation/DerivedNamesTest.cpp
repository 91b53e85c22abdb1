#include "foundation/DerivedNames.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/digitizing/TempDir.h"

namespace fs = std::filesystem;

// One file under any of its names: the same path written otherwise, a link to it, a hard link
// of it. A name that is an input or another output is not given out; the next candidate is.
TEST(DerivedNames, AFileIsTakenUnderEveryNameItHas) {
    const TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "sub");
    std::ofstream(root / "in.txt") << "x";
    fs::create_symlink(root / "in.txt", root / "link.txt");
    fs::create_hard_link(root / "in.txt", root / "hard.txt");
    fs::create_directory_symlink(root, root / "again");
    DerivedNames names({(root / "in.txt").string()});
    const struct {
        fs::path name;
        bool taken;
    } cases[] = {{root / "in.txt", true},           {root / "sub" / ".." / "in.txt", true},
                 {root / "." / "in.txt", true},     {root / "link.txt", true},
                 {root / "hard.txt", true},         {root / "again" / "in.txt", true},
                 {root / "out.txt", false},         {root / "sub" / "in.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.string());
        const std::string why = names.WhyTaken(c.name.string());
        EXPECT_EQ(!why.empty(), c.taken) << why;
        if (c.taken) {
            EXPECT_EQ(why, "it is the input " + (root / "in.txt").string());
        }
    }
    // Outputs: the first free candidate, then never again, under any of its names.
    EXPECT_EQ(names.Take({(root / "in.txt").string(), (root / "out.txt").string()}, "A"), (root / "out.txt").string());
    EXPECT_EQ(names.Take({(root / "sub" / ".." / "out.txt").string()}, "B"), "");
    EXPECT_EQ(names.WhyTaken((root / "again" / "out.txt").string()), "the result of A is written there");
    // All or none.
    EXPECT_FALSE(names.TakeAll({(root / "x.txt").string(), (root / "out.txt").string()}, "C"));
    EXPECT_TRUE(names.WhyTaken((root / "x.txt").string()).empty());
    EXPECT_FALSE(names.TakeAll({(root / "y.txt").string(), (root / "y.txt").string()}, "D"));
    EXPECT_TRUE(names.TakeAll({(root / "y.txt").string(), (root / "z.txt").string()}, "E"));
}
