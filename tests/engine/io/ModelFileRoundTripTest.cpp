#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>

#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/Node.h"
#include "engine/io/Voronoi3DParameters.h"

namespace fs = std::filesystem;

namespace {

std::string DataFile(const char* name) { return std::string(KORVO_TEST_DATA) + "/engine/" + name; }

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}


// A fresh folder under the system's temporary folder, removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() /
                 ("korvo_model_io_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                  std::to_string(::getpid()));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempDir() { fs::remove_all(m_path); }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

}  // namespace

// Load, save, load the saved file and save again: the two saved files are identical.
TEST(ModelFileRoundTrip, SavedFilesAreByteIdentical)
{
    for (const char* fixture : {"model2d.txt", "model3d.txt"}) {
        TempDir dir;
        CMekonData first(DataFile(fixture));
        ASSERT_EQ(first.LoadModel(false), 3) << fixture << ": " << first.LastError();
        const fs::path a = dir / "a.txt", b = dir / "b.txt";
        ASSERT_EQ(first.SaveModel(a.string()), 3) << fixture;
        CMekonData second(a.string());
        ASSERT_EQ(second.LoadModel(false), 3) << fixture << ": " << second.LastError();
        ASSERT_EQ(second.SaveModel(b.string()), 3) << fixture;
        const std::string textA = ReadAll(a), textB = ReadAll(b);
        EXPECT_FALSE(textA.empty());
        EXPECT_EQ(textA, textB) << fixture;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2)
            << "no temporary file is left behind";
    }
}
