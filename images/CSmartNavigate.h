#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One numbered frame folder (one time point) of an image set.
struct NavFrameFolder {
    int number = 0;        // the folder name read as a decimal number
    int next = 0;          // index of the next frame of the range, a ring (multi-view sets only)
    int previous = 0;      // index of the previous frame of the range, a ring (multi-view sets only)
    std::string text;      // number padded with zeros to the scheme's width ("0012", "000012")
};

// The image-set navigator a document owns: it knows the naming scheme of the set its file came
// from, remembers where in the set the current file lies, and answers each step with the full
// path of the file to load next.
//
// Axes: a frame is one position along Next/Previous (a numbered frame folder, or one entry of a
// plain file list); a view is one position along Up/Down/Left/Right (a pair of view angles, or
// a Z slice). The range is the part of the frame axis that stepping runs through; it starts as
// the whole axis and is narrowed by MarkRangeStart / MarkRangeEnd.
//
// Every step returns kNavDone with the full path written to `name`, or kNavNotPossible with
// `name` left unchanged. No operation checks that the named file exists: the caller's load
// reports a missing file. Paths use '/' (a '\' in a given path is read as a separator).
class CSmartNavigate {
public:
    static constexpr int kNavDone = 1;
    static constexpr int kNavNotPossible = -1;

    virtual ~CSmartNavigate() = default;

    // Sets the navigator up on the set the file belongs to and places it on that file.
    virtual int InitFromFile(const std::string& path) = 0;
    // Steps over every file below the folder (sub-folders included) with the extension.
    virtual int InitFromFolder(const std::string& folder, const std::string& extension) = 0;

    virtual int Next(int count, std::string& name) = 0;
    virtual int Previous(int count, std::string& name) = 0;
    virtual int Up(std::string& name) = 0;
    virtual int Down(std::string& name) = 0;
    virtual int Left(std::string& name) = 0;
    virtual int Right(std::string& name) = 0;
    virtual int GetCurrentName(std::string& name) = 0;

    virtual void MarkRangeEnd() = 0;
    virtual void MarkRangeStart() = 0;

    virtual int GetViewCount() const = 0;
    virtual int GetFrameCount() const = 0;
    virtual int GetViewIndex() const = 0;
    virtual int GetFrameIndex() const = 0;
    // The setters take an index within 0 .. count - 1; any other index is ignored.
    virtual void SetViewIndex(int index) = 0;
    virtual void SetFrameIndex(int index) = 0;

    // The name one frame on / back without moving; kNavNotPossible at the end / start of the range.
    virtual int PeekNext(std::string& name) = 0;
    virtual int PeekPrevious(std::string& name) = 0;

    // Clears the list, then appends the names the "(All Images)" analyses visit.
    virtual int ListAllNames(std::vector<std::string>& list) = 0;

    virtual int GetViewKey() const = 0;
    virtual int GetFrameKey() const = 0;

    // The scheme's name of a view in a frame; "" when either index is out of range.
    virtual std::string BuildName(int view, int frame) const = 0;

    // A copy of the whole navigator (position, range, lists), and putting such a copy back:
    // a step the user refuses leaves the set exactly where it stood. The frame and view
    // indices alone do not say where a multi-view set stands.
    virtual std::unique_ptr<CSmartNavigate> SaveState() const = 0;
    virtual void RestoreState(const CSmartNavigate& saved) = 0;

    // Whether an automatic step of `count` frames stays inside the range.
    virtual bool CanStepNext(int count) = 0;
    virtual bool CanStepPrevious(int count) = 0;

    // When set, a list that runs past its end is listed again first, so files written
    // meanwhile by an acquisition become reachable. Set at construction and never changed.
    int m_bRefreshList = 1;

    // --- helpers shared by the navigators ---

    // The number printed with "%d", left-padded with zeros when shorter than `width`;
    // longer numbers stay unpadded (1000 in a 3-digit field is "1000").
    static std::string PadNumber(int number, int width);
    // The leading decimal digits of the text read as a number, like atoi but without
    // overflow (digits beyond the range of int give -1); 0 when it does not start with a digit.
    static int LeadingNumber(std::string_view text);
    // The numbered sub-folders of the root folder: every sub-folder whose name is all digits
    // and fits an int, one per number (the first listed wins), in ascending number order,
    // with texts padded to `width`. Links are left at 0.
    static std::vector<NavFrameFolder> DiscoverFrames(const std::string& root, int width);
    // Index of the first frame of that number, 0 when none matches.
    static int FindFrame(const std::vector<NavFrameFolder>& frames, int number);
};
