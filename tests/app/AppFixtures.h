#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "images/CImageLoader.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/digitizing/TempDir.h"
#include "tests/engine/Cell2DFixtures.h"

// An application with its own profile and scripted prompts in a fresh folder; the process's
// current folder (which loading changes) is put back afterwards. `Prompts` is the scripted
// prompts or one that also records what it was asked.
template <class Prompts = korvo::ScriptedPrompts>
class AppTestWith : public ::testing::Test {
protected:
    AppTestWith()
        : m_savedCwd(std::filesystem::current_path()),
          profile(dir.Path() / "profile" / "Korvo.ini"),
          app(profile, &prompts) {}
    ~AppTestWith() override {
        std::error_code ec;
        std::filesystem::current_path(m_savedCwd, ec);
    }

    // Writes a grey 16-bit TIFF of the given size whose pixel (x, y) is x + y + base, creating
    // its folder; returns its path.
    std::string WriteImage(const std::string& relative, int width = 8, int height = 6, int base = 0) {
        const std::filesystem::path path = dir.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::unique_ptr<Image> image;
        EXPECT_EQ(CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, width, height, 0), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image->Set(x, y, static_cast<std::uint16_t>(x + y + base));
        CImageLoader loader;
        EXPECT_EQ(loader.SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
        return path.string();
    }

    // Opens a model document on a file of two square Cell2D cells written at `path` (its
    // folder created).
    CKorvoDoc* OpenTwoSquaresAt(const std::filesystem::path& path) {
        std::filesystem::create_directories(path.parent_path());
        CMekonData model;
        cell2dtest::BuildTwoSquares(model);
        model.m_HistoryRow = false;
        EXPECT_EQ(model.SaveModel(path.string()), 3);
        return app.OpenDocumentFile(path.string());
    }

    std::filesystem::path m_savedCwd;
    TempDir dir;
    korvo::Profile profile;
    Prompts prompts;
    CKorvoApp app;
};

using AppTest = AppTestWith<>;

// An application with every command registered, counting its beeps and keeping what it
// writes to the output window.
class CommandTest : public AppTest {
protected:
    CommandTest() {
        RegisterKorvoCommands(commands);
        app.m_beep = [this] { ++beeps; };
        app.m_writeOutput = [this](const std::string& text) { output += text; };
    }
    // Runs a command on a document as the menus do; true when its handler ran.
    bool Run(int id, CKorvoDoc* on) {
        CommandContext context{&app, on};
        return commands.Execute(id, context);
    }

    CommandRegistry commands;
    int beeps = 0;
    std::string output;
};
