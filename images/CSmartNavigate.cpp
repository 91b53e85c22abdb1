/*
 * Turns the digit-named sub-folders of an image set into a time axis sorted by number, and offers
 * the number parsing, zero padding and index lookup that go with it; the functions keep no state
 * between calls.
 */
#include "images/CSmartNavigate.h"

#include <algorithm>
#include <limits>

#include "foundation/AppUtil.h"
#include "foundation/DirUtil.h"
#include "platform/Format.h"

std::string CSmartNavigate::PadNumber(int number, int width) {
    std::string text = korvo::Format("%d", number);
    // The size test also protects the unsigned subtraction, which would wrap for a text longer
    // than the width; 7 at width 4 gains three zeros.
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    return text;
}

int CSmartNavigate::LeadingNumber(std::string_view text) {
    long long value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') break;
        value = value * 10 + (ch - '0');
        // Testing after each digit stops the loop long before the long long could overflow:
        // 2147483647 passes, 2147483648 gives -1.
        if (value > std::numeric_limits<int>::max()) return -1;
    }
    return static_cast<int>(value);
}

std::vector<NavFrameFolder> CSmartNavigate::DiscoverFrames(const std::string& root, int width) {
    const DirUtil dir;
    const AppUtil util;
    std::vector<std::string> names;
    dir.ListSubdirNames(names, root);

    std::vector<NavFrameFolder> frames;
    frames.reserve(names.size());
    for (const std::string& name : names) {
        // Other folders beside the frame folders (meshes, exports) are not time points.
        if (name.empty() || !util.IsAllDigits(name)) continue;
        const int number = LeadingNumber(name);
        if (number < 0) continue;
        NavFrameFolder frame;
        frame.number = number;
        frame.text = PadNumber(number, width);
        frames.push_back(std::move(frame));
    }
    // Listings sort by name, which puts an unpadded "7" after "0008" and "10000" before "9999":
    // time runs by number.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const NavFrameFolder& a, const NavFrameFolder& b) { return a.number < b.number; });
    // unique compares neighbours only, so it relies on the sort; "7" and "0007" both read as 7,
    // and the stable order decides which stays.
    frames.erase(std::unique(frames.begin(), frames.end(),
                             [](const NavFrameFolder& a, const NavFrameFolder& b) { return a.number == b.number; }),
                 frames.end());
    return frames;
}

int CSmartNavigate::FindFrame(const std::vector<NavFrameFolder>& frames, int number) {
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].number == number) return static_cast<int>(i);
    // Also the index of a match in first place, and no valid index when the list is empty.
    return 0;
}
