/*
 * Tests a settings store kept as ini text. A test usually changes the file through one Profile and
 * checks it through a second one opened on the same path, so the answer has to come from disk and
 * not from the writer's memory. The fixture gives every test a folder of its own, and the profile
 * sits in a subfolder that does not exist at first, so the first write has to make it. The
 * location test at the end touches no file: it changes process-wide environment variables, and
 * guards put them back.
 */
#include "platform/Profile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace korvo;
namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep test processes that run side by side out of each
        // other's folders.
        m_dir = fs::temp_directory_path() /
                ("korvo_profile_" + std::to_string(getpid()) + "_" + info->name());
        // A killed run never reaches TearDown, and process ids come round again, so an old folder
        // of this name is cleared first.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The "Tarrowmere" folder is left unmade on purpose: WriteString on a fresh fixture must
        // succeed without it.
        m_file = m_dir / "Tarrowmere" / "Korvo.ini";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Gives the raw bytes of the profile, or an empty string if the file does not exist.
    std::string FileText() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Makes the parent folder itself, since no Profile has written yet. The temporary stream
    // closes at the end of the statement, so the text is on file before a Profile opens it.
    void WriteFile(const std::string& text) const {
        fs::create_directories(m_file.parent_path());
        std::ofstream(m_file, std::ios::binary) << text;
    }

    fs::path m_dir, m_file;
};

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : m_name(name) {
        // The value is copied because a later setenv or unsetenv may invalidate the pointer that
        // getenv returned.
        if (const char* v = std::getenv(name)) m_old = v, m_had = true;
    }
    ~EnvGuard() {
        // A variable that was unset is unset again; setting it to "" would leave it present but
        // empty.
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace

TEST_F(ProfileTest, AwkwardKeysAndValuesSurviveAReload) {
    struct Case { std::string key, value; };
    // Each row holds something that ini syntax could misread: '=' inside a key, a leading '[', ';'
    // or '#', spaces at the ends, line breaks, backslashes. "Escapes" holds a backslash followed
    // by the letter n, which must not come back as the real line break that "Multi" holds.
    const std::vector<Case> cases = {
        {"CurrentDir", "/home/user/My Images"},
        {"C:\\data\\My Images\\cell 01.tif", "C:\\out\\new\\table.xls"},
        {"/data/a=b/x.tif", "k=v=w"},
        {" padded key ", "  two leading and trailing  "},
        {"[NotASection]", "[x]"},
        {";NotAComment", "; value"},
        {"#NotAComment", "#"},
        {"Multi", "line one\nline two\r\nthree\n"},
        {"Tabs", "\ta\tb\t"},
        {"Escapes", "literal \\n and \\s and \\\\"},
        {"Empty", ""},
        {"Space", " "},
        {"Trailing\\", "ends in a backslash\\"},
    };
    {
        Profile p(m_file);
        for (const Case& c : cases) ASSERT_TRUE(p.WriteString("Settings", c.key, c.value)) << p.LastError();
    }
    Profile reread(m_file);
    for (const Case& c : cases) {
        EXPECT_TRUE(reread.HasKey("Settings", c.key)) << c.key;
        // The fallback "<missing>" tells a lost key from the "Empty" row, whose stored value is
        // "".
        EXPECT_EQ(reread.GetString("Settings", c.key, "<missing>"), c.value) << c.key;
    }
    // An equal count shows that no awkward key or value spilled over into an additional entry.
    EXPECT_EQ(reread.Keys("Settings").size(), cases.size());
}

TEST_F(ProfileTest, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    Profile p(m_file);
    ASSERT_TRUE(p.WriteString("DisplaySettings", "LineWidth", "1"));
    ASSERT_TRUE(p.WriteString("displaysettings", "LINEWIDTH", "2"));
    EXPECT_EQ(p.GetString("DISPLAYSETTINGS", "linewidth"), "2");
    EXPECT_EQ(p.Keys("DisplaySettings"), std::vector<std::string>{"LineWidth"});
    // Checks the stored text itself: the second write changed the value to 2 in place, under the
    // spelling of the first, with the key directly below its header.
    EXPECT_NE(FileText().find("[DisplaySettings]\nLineWidth=2\n"), std::string::npos) << FileText();

    // Sections are separate even when they hold the same key.
    ASSERT_TRUE(p.WriteString("Data", "LineWidth", "9"));
    EXPECT_EQ(p.GetString("DisplaySettings", "LineWidth"), "2");
    EXPECT_EQ(p.GetString("Data", "LineWidth"), "9");
    EXPECT_EQ(p.GetString("Triplets", "LineWidth", "absent"), "absent");
}

TEST_F(ProfileTest, IntegersRoundTripAndBadTextGivesTheDefault) {
    Profile p(m_file);
    ASSERT_TRUE(p.WriteInt("MekonSettings", "Neg", -17));
    ASSERT_TRUE(p.WriteInt("MekonSettings", "Max", 2147483647));
    // Written as a subtraction because 2147483648 does not fit an int, so it cannot simply be
    // negated.
    ASSERT_TRUE(p.WriteInt("MekonSettings", "Min", -2147483647 - 1));
    ASSERT_TRUE(p.WriteString("MekonSettings", "Colour", "4294967295"));   // a 32-bit value
    ASSERT_TRUE(p.WriteString("MekonSettings", "Padded", " 42 "));
    ASSERT_TRUE(p.WriteString("MekonSettings", "Real", "0.5"));
    ASSERT_TRUE(p.WriteString("MekonSettings", "Word", "abc"));
    ASSERT_TRUE(p.WriteString("MekonSettings", "Huge", "99999999999"));
    ASSERT_TRUE(p.WriteString("MekonSettings", "Blank", ""));

    struct Case { const char* key; int want; };
    // 77 appears in no stored text, so it can only be the default. "4294967295" is 0xFFFFFFFF and
    // comes back as the int with the same bits, -1, while "99999999999" needs more than 32 bits
    // and is refused. "0.5" is refused as a whole, not read as 0 up to the point.
    const Case cases[] = {
        {"Neg", -17}, {"Max", 2147483647}, {"Min", -2147483647 - 1}, {"Colour", -1},
        {"Padded", 42}, {"Real", 77}, {"Word", 77}, {"Huge", 77}, {"Blank", 77}, {"Absent", 77},
    };
    Profile reread(m_file);
    for (const Case& c : cases) EXPECT_EQ(reread.GetInt("mekonsettings", c.key, 77), c.want) << c.key;
}

TEST_F(ProfileTest, ReadsHandWrittenFiles) {
    // Mixes CRLF and LF line ends. A key above the first header belongs to the section named "",
    // spaces around names and values are dropped, and "Pattern=a=b" splits at its first '=',
    // giving "a=b". The line without '=' must not upset the lines after it.
    WriteFile(
        "; made by hand\r\n"
        "TopLevel = 1\r\n"
        "[ Settings ]\r\n"
        "  CurrentDir = /data/images  \r\n"
        "# a comment\r\n"
        "Pattern=a=b\r\n"
        "no equals sign here\r\n"
        "\r\n"
        "[ImageSettings]\n"
        "MedianSize=5\n"
        "Path=C:\\data\\x.tif\n");
    Profile p(m_file);
    EXPECT_EQ(p.GetString("", "TopLevel"), "1");
    EXPECT_EQ(p.GetString("Settings", "CurrentDir"), "/data/images");
    EXPECT_EQ(p.GetString("Settings", "Pattern"), "a=b");
    EXPECT_EQ(p.GetInt("ImageSettings", "MedianSize", 3), 5);
    // An unknown escape keeps its backslash: hand-written Windows paths stay readable.
    EXPECT_EQ(p.GetString("ImageSettings", "Path"), "C:\\data\\x.tif");

    // A write keeps every value that was read.
    ASSERT_TRUE(p.WriteInt("ImageSettings", "MedianSize", 7));
    Profile reread(m_file);
    EXPECT_EQ(reread.GetString("", "TopLevel"), "1");
    EXPECT_EQ(reread.GetString("Settings", "Pattern"), "a=b");
    // The backslashes have now been through a read, a write and another read, and must be neither
    // doubled nor lost.
    EXPECT_EQ(reread.GetString("ImageSettings", "Path"), "C:\\data\\x.tif");
    EXPECT_EQ(reread.GetInt("ImageSettings", "MedianSize", 3), 7);
}

TEST_F(ProfileTest, WritesLeaveNoTemporaryFilesAndDeletesAreSaved) {
    Profile p(m_file);
    ASSERT_TRUE(p.WriteString("Settings", "A", "1"));
    ASSERT_TRUE(p.WriteString("Settings", "B", "2"));
    ASSERT_TRUE(p.WriteString("Data", "C", "3"));
    ASSERT_TRUE(p.DeleteKey("settings", "a"));
    ASSERT_TRUE(p.DeleteSection("DATA"));
    // Deleting from a section that does not exist counts as success.
    ASSERT_TRUE(p.DeleteKey("Nowhere", "x"));

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_file.parent_path())) names.push_back(e.path().filename());
    // The listing must be exactly this one name, so anything a write or delete puts beside the
    // profile has to be gone again.
    EXPECT_EQ(names, std::vector<std::string>{"Korvo.ini"});
    Profile reread(m_file);
    EXPECT_FALSE(reread.HasKey("Settings", "A"));
    EXPECT_EQ(reread.GetString("Settings", "B"), "2");
    EXPECT_FALSE(reread.HasKey("Data", "C"));
}

// Two programs share one profile: each write must keep the other's values, and reads must
// see the other's changes.
TEST_F(ProfileTest, TwoInstancesOnOneFileDoNotLoseEachOthersValues) {
    Profile first(m_file);
    // Both objects exist before the file does, so neither can have loaded the other's values when
    // it was made.
    Profile second(m_file);
    ASSERT_TRUE(first.WriteString("Settings", "FromFirst", "1"));
    ASSERT_TRUE(second.WriteString("Settings", "FromSecond", "2"));
    ASSERT_TRUE(first.WriteString("Settings", "FromFirstAgain", "3"));
    // The second instance has not written since "FromFirstAgain" was stored, so it can only know
    // that value by looking at the file again on a read.
    for (Profile* p : {&first, &second}) {
        EXPECT_EQ(p->GetString("Settings", "FromFirst"), "1");
        EXPECT_EQ(p->GetString("Settings", "FromSecond"), "2");
        EXPECT_EQ(p->GetString("Settings", "FromFirstAgain"), "3");
    }
}

TEST_F(ProfileTest, AFailedWriteIsReportedAndKeepsTheValueInMemory) {
    // The profile's folder cannot be made because a file stands in its place.
    std::ofstream(m_dir / "Blocked") << "x";
    // A regular file as the parent stops even root, which a folder without write permission would
    // not.
    Profile p(m_dir / "Blocked" / "Korvo.ini");
    EXPECT_FALSE(p.WriteString("Settings", "Key", "value"));
    EXPECT_NE(p.LastError().find("Blocked"), std::string::npos) << p.LastError();
    EXPECT_EQ(p.GetString("Settings", "Key"), "value");
}

TEST_F(ProfileTest, ConcurrentWritersFromSeveralThreadsAllLand) {
    Profile p(m_file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&p, t] {
            // All threads share one Profile, and each writes ten keys of its own, T0_0 to T3_9 in
            // total, so no write may replace another's key.
            for (int i = 0; i < 10; ++i) p.WriteInt("TrackSettings", "T" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    for (auto& th : threads) th.join();
    Profile reread(m_file);
    // The default -1 is never written, so a lost key shows up as -1 instead of its number.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(reread.GetInt("TrackSettings", "T" + std::to_string(t) + "_" + std::to_string(i), -1), i);
}

TEST(ProfileLocation, FollowsTheEnvironment) {
    // The guards must come before the first setenv, or they would record the test's values as the
    // ones to restore.
    EnvGuard korvo("KORVO_CONFIG_DIR"), xdg("XDG_CONFIG_HOME"), home("HOME");
    setenv("HOME", "/home/someone", 1);

    setenv("KORVO_CONFIG_DIR", "/tmp/korvo-test-config", 1);
    setenv("XDG_CONFIG_HOME", "/xdg", 1);
    // KORVO_CONFIG_DIR wins over XDG_CONFIG_HOME and is used as it stands, with no "Tarrowmere"
    // added.
    EXPECT_EQ(Profile::DefaultFolder(), fs::path("/tmp/korvo-test-config"));
    EXPECT_EQ(Profile::DefaultPath(), fs::path("/tmp/korvo-test-config/Korvo.ini"));
    // A relative folder is fixed against the current folder when it is asked for.
    setenv("KORVO_CONFIG_DIR", "./conf", 1);
    // Paths compare element by element, so the "." of "./conf" must be gone from the result.
    EXPECT_EQ(Profile::DefaultFolder(), fs::current_path() / "conf");
    setenv("KORVO_CONFIG_DIR", "/tmp/korvo-test-config", 1);

    unsetenv("KORVO_CONFIG_DIR");
    EXPECT_EQ(Profile::DefaultFolder(), fs::path("/xdg/Tarrowmere"));

    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // A relative XDG_CONFIG_HOME counts as unset, so the folder comes from HOME.
    EXPECT_EQ(Profile::DefaultFolder(), fs::path("/home/someone/.config/Tarrowmere"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Profile::DefaultFolder(), fs::path("/home/someone/.config/Tarrowmere"));
}
