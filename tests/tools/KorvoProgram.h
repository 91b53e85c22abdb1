#pragma once

// Starts the built korvo program (offscreen, with a profile of its own) the way a user does,
// and reads what it leaves: its exit status, its messages and the picture of its window.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace korvoprogram {

namespace fs = std::filesystem;

struct KorvoRun {
    int status = -1;
    std::string out, err;
    double seconds = 0.0;
};

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// korvo with `args`, started in `folder` (its profile there too), with a time limit of
// `seconds`; `env` (as "NAME=value ...") is set for it besides.
inline KorvoRun RunKorvoIn(const fs::path& folder, const std::string& args, const std::string& env = {},
                           int seconds = 30) {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = "cd '" + folder.string() + "' && " + env + " QT_QPA_PLATFORM=offscreen KORVO_CONFIG_DIR='" +
                                folder.string() + "' timeout " + std::to_string(seconds) + " '" + KORVO_PATH + "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "' </dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    KorvoRun r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

inline int RunKorvo(const fs::path& folder, const std::string& args) { return RunKorvoIn(folder, args).status; }

inline std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A fresh folder of the test's own.
class Folder {
public:
    explicit Folder(const std::string& name)
        : m_path(fs::temp_directory_path() / ("korvo_program_" + name + "_" + std::to_string(::getpid()))) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~Folder() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

inline fs::path TestData(const std::string& name) { return fs::path(KORVO_TEST_DATA) / name; }

inline fs::path Example(const std::string& name) { return fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / name; }

// The text after the first line (the corpus files of hostile inputs start with what must happen).
inline std::string WithoutFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

// All the program said, standard output then standard error.
inline std::string Said(const fs::path& folder) { return ReadAll(folder / "stdout.txt") + ReadAll(folder / "stderr.txt"); }

// The points of a digitisation file by id: (x, y).
inline std::map<int, std::pair<double, double>> DigitisedPoints(const fs::path& file) {
    std::map<int, std::pair<double, double>> points;
    std::istringstream in(ReadAll(file));
    std::string line;
    while (std::getline(in, line) && line.rfind("## Structure Points List", 0) != 0) {}
    int count = 0;
    if (!std::getline(in, line)) return points;
    std::istringstream(line) >> count;
    while (static_cast<int>(points.size()) < count && std::getline(in, line)) {
        std::istringstream fields(line);
        double x = 0, y = 0, value = 0;
        int id = 0;
        if (fields >> x >> y >> value >> id) points[id] = {x, y};
    }
    return points;
}

}  // namespace korvoprogram
