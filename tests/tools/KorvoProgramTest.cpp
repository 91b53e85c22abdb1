#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Starts the built korvo program (offscreen, with a profile of its own) the way a user does,
// and checks what it leaves: its exit status and the picture of its window.

namespace {

namespace fs = std::filesystem;

int RunKorvo(const fs::path& folder, const std::string& args) {
    const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen KORVO_CONFIG_DIR='" +
                                folder.string() + "' '" + KORVO_PATH + "' " + args + " >'" +
                                (folder / "out.txt").string() + "' 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(KorvoProgram, OpensAnImageNamedOnTheCommandLineAndPicturesItsWindow) {
    const fs::path folder = fs::temp_directory_path() / ("korvo_program_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path picture = folder / "window.png";
    const std::string image = std::string(KORVO_TEST_DATA) + "/app/tissue.tif";
    ASSERT_EQ(RunKorvo(folder, "'" + image + "' --screenshot '" + picture.string() + "'"), 0);
    ASSERT_TRUE(fs::exists(picture));
    std::ifstream in(picture, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(fs::file_size(picture), 1000u);
    // The opened file went into the profile's recent files.
    std::ifstream ini(folder / "Korvo.ini");
    const std::string profile((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(profile.find("tissue.tif"), std::string::npos);

    EXPECT_EQ(RunKorvo(folder, "--no-such-option"), 2);
    fs::remove_all(folder);
}

}  // namespace
