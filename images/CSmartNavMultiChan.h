#pragma once

#include <optional>
#include <string>
#include <vector>

#include "images/CSmartNavigate.h"

// One Z slice of a slice-and-channel set.
struct NavSlice {
    int z = 0;             // the slice number of the file name
    std::string zText;     // z padded to 3 digits
};

// The parts of a file name of the slice-and-channel scheme
// base + "_Z" + slice + "_C" + channel + "." + frame + "." + extension,
// e.g. "Stack_Z004_C1.000010.tif".
struct MultiChanName {
    std::string base;       // "Stack"
    int z = 0;              // 4
    std::string channel;    // "1"
    std::string extension;  // "tif"
};

// Navigator of multi-channel Z stacks recorded over time: root/ffffff/base_Zzzz_Cc.ffffff.ext,
// one numbered frame folder (6 digits) per time point. It stays on the channel of the file it
// was opened with. Next and Previous move in time, Up and Down through the Z slices (Up to the
// lower index), Left and Right are single time steps. It never wraps: a step at the end of its
// range names the same file again.
class CSmartNavMultiChan : public CSmartNavigate {
public:
    static constexpr int kFrameDigits = 6;
    static constexpr int kSliceDigits = 3;

    // True when the folder of the path holds a file named by the slice-and-channel scheme.
    static bool IsMultiChanFolder(const std::string& path);
    // Splits a file name (no folder) of the scheme: the last "_C" of the part before the first
    // "." must be followed by one or more digits and preceded by "_Z" and digits, with a
    // non-empty base before. nullopt for any other name.
    static std::optional<MultiChanName> ParseName(const std::string& fileName);

    // kNavDone, also when already set up (nothing changes then); kNavNotPossible, leaving the
    // navigator unset, when the file name is outside the scheme.
    int InitFromFile(const std::string& path) override;
    int InitFromFolder(const std::string& folder, const std::string& extension) override;

    int Next(int count, std::string& name) override;
    int Previous(int count, std::string& name) override;
    int Up(std::string& name) override;
    int Down(std::string& name) override;
    int Left(std::string& name) override;
    int Right(std::string& name) override;
    int GetCurrentName(std::string& name) override;

    void MarkRangeEnd() override;
    void MarkRangeStart() override;

    int GetViewCount() const override { return static_cast<int>(m_slices.size()); }
    int GetFrameCount() const override { return static_cast<int>(m_frames.size()); }
    int GetViewIndex() const override { return m_sliceIndex; }
    int GetFrameIndex() const override { return m_frameIndex; }
    void SetViewIndex(int index) override;
    void SetFrameIndex(int index) override;

    int PeekNext(std::string& name) override;
    int PeekPrevious(std::string& name) override;

    // Every slice of every frame of the range, frame by frame.
    int ListAllNames(std::vector<std::string>& list) override;
    // Every slice of the current frame (a whole Z stack).
    void ListSliceNames(std::vector<std::string>& list) const;

    int GetViewKey() const override;
    int GetFrameKey() const override;

    std::string BuildName(int slice, int frame) const override;
    // The slice's z number and the frame's folder number as the file names give them (the
    // keys triplet rows and digitisations are filed by): slices need not start at 0 nor
    // frames run 0, 1, 2 (real sets start at 1, a time spacing of 5 numbers them 0, 5, 10).
    int SliceKey(int slice) const;
    int FrameKey(int frame) const;
    // The position of the slice of that z number, of the frame of that folder number; -1 when
    // the set has none.
    int SliceOfKey(int z) const;
    int FrameOfKey(int number) const;
    // The file of a slice and a frame given by their keys; "" when the set has no such file.
    std::string BuildNameOfKeys(int z, int frameNumber) const { return BuildName(SliceOfKey(z), FrameOfKey(frameNumber)); }

    std::unique_ptr<CSmartNavigate> SaveState() const override { return std::make_unique<CSmartNavMultiChan>(*this); }
    void RestoreState(const CSmartNavigate& saved) override {
        if (const auto* same = dynamic_cast<const CSmartNavMultiChan*>(&saved)) *this = *same;
    }

    bool CanStepNext(int) override { return true; }
    bool CanStepPrevious(int) override { return true; }

    const std::string& GetRootFolder() const { return m_rootFolder; }
    const std::string& GetBaseName() const { return m_baseName; }
    const std::string& GetExtension() const { return m_extension; }
    const std::string& GetChannel() const { return m_channel; }

private:
    bool ParsePath(const std::string& path, std::string& frameFolderName, int& z);
    // The current file's name; kNavNotPossible when there is no slice or no frame.
    int CurrentName(std::string& name) const;

    std::string m_rootFolder;   // parent of the frame folders
    std::string m_baseName;     // file name before "_Z"
    std::string m_extension;    // after the last "." of the file name
    std::string m_channel;      // the digits after "_C" of the opened file
    int m_sliceIndex = 0;
    int m_frameIndex = 0;
    bool m_bInitialised = false;
    int m_frameEnd = -1;
    int m_frameStart = 0;
    int m_sliceEnd = -1;
    int m_sliceStart = 0;
    std::vector<NavSlice> m_slices;        // ascending Z
    std::vector<NavFrameFolder> m_frames;  // ascending frame number
};
