#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

// A copy of the bundled example model (the pulled honeycomb patch) in a fresh temporary
// folder, so a run's outputs land there; optionally with another number of steps.
class ExampleModel {
public:
    // `stepSize`, when given, replaces the example's StepSize: a long run of the patch pulled at its
    // own step size tears it apart within some hundred steps, which a smaller step puts off.
    explicit ExampleModel(const std::string& name, int numberSteps = 0, const char* stepSize = nullptr) {
        m_folder = std::filesystem::temp_directory_path() / ("korvo_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        std::ifstream in(std::filesystem::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / "pulled-patch.txt");
        std::stringstream text;
        text << in.rdbuf();
        std::string model = text.str();
        const auto replace = [&model](const std::string& key, const std::string& value) {
            const auto at = model.find(key);
            if (at == std::string::npos) return;
            const auto end = model.find('\n', at);
            model.replace(at, end - at, key + value);
        };
        if (numberSteps > 0) replace("NumberSteps\t", std::to_string(numberSteps));
        if (stepSize) replace("StepSize\t", stepSize);
        m_path = (m_folder / "pulled-patch.txt").string();
        std::ofstream(m_path) << model;
    }
    ~ExampleModel() { std::filesystem::remove_all(m_folder); }
    ExampleModel(const ExampleModel&) = delete;
    ExampleModel& operator=(const ExampleModel&) = delete;

    const std::string& Path() const { return m_path; }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};
