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

// A link whose file does not exist yet names that file: an output written through it would land
// on the output of that name, written later (or earlier) by the same command. The name of a link
// to another output was given out as a name of its own.
TEST(DerivedNames, ALinkToAFileNotYetWrittenIsThatFilesName) {
    const TempDir dir;
    const fs::path root = dir.Path();
    fs::create_directories(root / "sub");
    fs::create_symlink("out.txt", root / "dl.txt");                 // relative, dangling
    fs::create_symlink("dl.txt", root / "chain.txt");               // a link to that link
    fs::create_symlink(root / "out.txt", root / "abs.txt");         // absolute, dangling
    fs::create_symlink("sub/../out.txt", root / "up.txt");          // through a folder and back
    fs::create_symlink("later", root / "lf");                       // a folder not made yet
    fs::create_symlink("loop2.txt", root / "loop1.txt");            // a loop leads nowhere
    fs::create_symlink("loop1.txt", root / "loop2.txt");
    fs::create_symlink("elsewhere.txt", root / "other.txt");        // another file not yet written
    fs::create_symlink("out2.txt", root / "first.txt");             // taken before its file's name
    DerivedNames names;
    ASSERT_EQ(names.Take({(root / "out.txt").string()}, "A"), (root / "out.txt").string());
    ASSERT_EQ(names.Take({(root / "later" / "x.txt").string()}, "B"), (root / "later" / "x.txt").string());
    ASSERT_EQ(names.Take({(root / "first.txt").string()}, "C"), (root / "first.txt").string());
    const struct {
        const char* name;
        const char* owner;   // "" for a free name
    } cases[] = {
        {"dl.txt", "A"},    {"chain.txt", "A"}, {"abs.txt", "A"},    {"up.txt", "A"},        {"lf/x.txt", "B"},
        {"out2.txt", "C"},  {"loop1.txt", ""},  {"other.txt", ""},   {"lf/y.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = names.WhyTaken((root / c.name).string());
        if (*c.owner)
            EXPECT_EQ(why, std::string("the result of ") + c.owner + " is written there");
        else
            EXPECT_EQ(why, "");
    }
    // Taking them fails in turn: the next candidate is given.
    EXPECT_EQ(names.Take({(root / "dl.txt").string(), (root / "free.txt").string()}, "D"), (root / "free.txt").string());
    EXPECT_FALSE(names.TakeAll({(root / "chain.txt").string()}, "E"));
}
