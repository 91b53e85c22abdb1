/*
 * Steps through the images of one channel laid out as root/frame/base_Zzzz_Cc.frame.ext, building
 * names from a slice index and a frame index instead of listing the disk at each move.
 * InitFromFile comes first: it takes root, base, channel and extension from an opened path and
 * fills m_slices and m_frames, which the moves, lists and key lookups read. Moves stop at the
 * marked range's end in their direction and then return the name of the position reached. Names
 * are not checked on disk, so a returned one may have no file.
 */
#include "images/CSmartNavMultiChan.h"

#include <algorithm>

#include "foundation/AppUtil.h"
#include "foundation/DirUtil.h"
#include "platform/PathUtil.h"

// Reads the part before the first dot from its end: "Exp_Z004_C2.000010.tif" gives base "Exp", z 4
// and channel "2". The frame text between the dots is not looked at.
std::optional<MultiChanName> CSmartNavMultiChan::ParseName(const std::string& fileName) {
    const AppUtil util;
    const std::size_t dot = fileName.find('.');
    const std::string stem = fileName.substr(0, dot);
    // Searching from the end lets the base hold such marks itself: "A_C1_Z004_C2" has the base
    // "A_C1". A mark at position 0 is refused, since it would leave no base.
    const std::size_t c = stem.rfind("_C");
    if (c == std::string::npos || c == 0) return std::nullopt;
    const std::string channel = stem.substr(c + 2);
    if (channel.empty() || !util.IsAllDigits(channel)) return std::nullopt;
    // c is at least 1 here, so c - 1 cannot wrap. The match ends at or before "_C", which keeps
    // the length c - z - 2 from going below zero.
    const std::size_t z = stem.rfind("_Z", c - 1);
    if (z == std::string::npos || z == 0) return std::nullopt;
    const std::string zText = stem.substr(z + 2, c - z - 2);
    if (zText.empty() || !util.IsAllDigits(zText)) return std::nullopt;
    const int number = LeadingNumber(zText);
    if (number < 0) return std::nullopt;

    MultiChanName parts;
    parts.base = stem.substr(0, z);
    parts.z = number;
    parts.channel = channel;
    parts.extension = korvo::PathExtension(fileName);
    return parts;
}

// Looks at the folder that holds `path`, not at the path's own name; one file with a fitting name
// is enough.
bool CSmartNavMultiChan::IsMultiChanFolder(const std::string& path) {
    const DirUtil dir;
    std::vector<std::string> files;
    dir.ListFiles(files, korvo::PathFolder(korvo::ToForwardSlashes(path)));
    for (const std::string& file : files)
        if (ParseName(korvo::PathFileName(file))) return true;
    return false;
}

// The members are set only after the name has parsed, so a failed call leaves them as they were.
// The frame comes from the folder name, not from the file name.
bool CSmartNavMultiChan::ParsePath(const std::string& path, std::string& frameFolderName, int& z) {
    const std::optional<MultiChanName> parts = ParseName(korvo::PathFileName(path));
    if (!parts) return false;
    const std::string folder = korvo::PathFolder(path);
    m_rootFolder = korvo::PathFolder(folder);
    frameFolderName = korvo::PathFileName(folder);
    m_extension = parts->extension;
    m_channel = parts->channel;
    m_baseName = parts->base;
    z = parts->z;
    return true;
}

int CSmartNavMultiChan::InitFromFile(const std::string& givenPath) {
    // Once initialised, the object stays with its first file: a later call returns kNavDone
    // without reading its path. After a failed call another path can be tried.
    if (m_bInitialised) return kNavDone;
    const std::string path = korvo::ToForwardSlashes(givenPath);
    std::string frameFolderName;
    int z = 0;
    if (!ParsePath(path, frameFolderName, z)) return kNavNotPossible;

    m_frames = DiscoverFrames(m_rootFolder, kFrameDigits);
    m_frameStart = 0;
    // Without frames this is -1, which makes loops over the range run zero times.
    m_frameEnd = static_cast<int>(m_frames.size()) - 1;

    // The slices of this channel present in the opened file's own frame folder; the other
    // frame folders are taken to hold the same slices.
    const DirUtil dir;
    std::vector<std::string> files;
    dir.ListFiles(files, korvo::PathFolder(path));
    m_slices.clear();
    for (const std::string& file : files) {
        const std::optional<MultiChanName> parts = ParseName(korvo::PathFileName(file));
        // Other channels share the folder and would otherwise add slices this channel may not
        // have.
        if (!parts || parts->channel != m_channel) continue;
        const bool known = std::any_of(m_slices.begin(), m_slices.end(),
                                       [&](const NavSlice& s) { return s.z == parts->z; });
        if (known) continue;   // the same slice in another file type: the first listed wins
        // The slice text is built anew from the number with kSliceDigits digits, and BuildName
        // puts it into the names.
        m_slices.push_back(NavSlice{parts->z, PadNumber(parts->z, kSliceDigits)});
    }
    // Listings sort by name, which puts slice 1000 before slice 100: depth runs by number.
    std::stable_sort(m_slices.begin(), m_slices.end(), [](const NavSlice& a, const NavSlice& b) { return a.z < b.z; });
    m_sliceStart = 0;
    m_sliceEnd = static_cast<int>(m_slices.size()) - 1;

    // The opened slice is looked up after the sort, which may have moved it; index 0 stands if it
    // is not in the list.
    m_sliceIndex = 0;
    for (std::size_t i = 0; i < m_slices.size(); ++i)
        if (m_slices[i].z == z) {
            m_sliceIndex = static_cast<int>(i);
            break;
        }
    m_frameIndex = FindFrame(m_frames, LeadingNumber(frameFolderName));
    m_bInitialised = true;
    return kNavDone;
}

int CSmartNavMultiChan::InitFromFolder(const std::string&, const std::string&) { return kNavDone; }

// The single place where names are put together. An index outside its list gives an empty string,
// which callers turn into kNavNotPossible or leave out of their lists. The frame text goes in
// twice, as folder and within the file name, as in root/000010/Exp_Z004_C2.000010.tif.
std::string CSmartNavMultiChan::BuildName(int slice, int frame) const {
    if (slice < 0 || slice >= static_cast<int>(m_slices.size()) || frame < 0 ||
        frame >= static_cast<int>(m_frames.size()))
        return {};
    const std::string& frameText = m_frames[static_cast<std::size_t>(frame)].text;
    return korvo::JoinPath(korvo::JoinPath(m_rootFolder, frameText),
                           m_baseName + "_Z" + m_slices[static_cast<std::size_t>(slice)].zText + "_C" + m_channel +
                               "." + frameText + "." + m_extension);
}

// `name` is written on success only, so a caller keeps its old name when the move is not possible.
int CSmartNavMultiChan::CurrentName(std::string& name) const {
    std::string built = BuildName(m_sliceIndex, m_frameIndex);
    if (built.empty()) return kNavNotPossible;
    name = std::move(built);
    return kNavDone;
}

int CSmartNavMultiChan::Next(int count, std::string& name) {
    if (m_frames.empty() || m_slices.empty()) return kNavNotPossible;
    // Stops at the marked end and still reports kNavDone: from frame 7 with count 5 and end 9 it
    // goes to 9. An index already beyond the end is brought back to it.
    m_frameIndex = std::min(m_frameIndex + count, m_frameEnd);
    // Matters for a negative count: from frame 1, a count of -3 gives -2 and is raised to 0.
    m_frameIndex = std::max(m_frameIndex, 0);
    return CurrentName(name);
}

int CSmartNavMultiChan::Previous(int count, std::string& name) {
    if (m_frames.empty() || m_slices.empty()) return kNavNotPossible;
    // Mirrors Next: stops at the marked start, and the line below keeps a negative count from
    // running past the last frame.
    m_frameIndex = std::max(m_frameIndex - count, m_frameStart);
    m_frameIndex = std::min(m_frameIndex, static_cast<int>(m_frames.size()) - 1);
    return CurrentName(name);
}

int CSmartNavMultiChan::Up(std::string& name) {
    if (m_frames.empty() || m_slices.empty()) return kNavNotPossible;
    // Slices are sorted by number, so Up goes to lower z and Down to higher z. At the end of the
    // range the index stays and the same name is returned.
    m_sliceIndex = std::max(m_sliceIndex - 1, m_sliceStart);
    return CurrentName(name);
}

int CSmartNavMultiChan::Down(std::string& name) {
    if (m_frames.empty() || m_slices.empty()) return kNavNotPossible;
    m_sliceIndex = std::min(m_sliceIndex + 1, m_sliceEnd);
    return CurrentName(name);
}

int CSmartNavMultiChan::Left(std::string& name) { return Previous(1, name); }

int CSmartNavMultiChan::Right(std::string& name) { return Next(1, name); }

int CSmartNavMultiChan::GetCurrentName(std::string& name) { return CurrentName(name); }

// The marked frame belongs to the range. Start and end are not compared: with the end before the
// start, ListAllNames returns an empty list.
void CSmartNavMultiChan::MarkRangeEnd() {
    if (!m_frames.empty()) m_frameEnd = m_frameIndex;
}

void CSmartNavMultiChan::MarkRangeStart() {
    if (!m_frames.empty()) m_frameStart = m_frameIndex;
}

// An index outside the list is ignored, not clamped. The test is against the whole list, so the
// position may lie outside the marked range.
void CSmartNavMultiChan::SetViewIndex(int index) {
    if (index >= 0 && index < static_cast<int>(m_slices.size())) m_sliceIndex = index;
}

void CSmartNavMultiChan::SetFrameIndex(int index) {
    if (index >= 0 && index < static_cast<int>(m_frames.size())) m_frameIndex = index;
}

// Does not move. Unlike Next, it refuses at the marked end, which lets a caller tell that there is
// no further frame.
int CSmartNavMultiChan::PeekNext(std::string& name) {
    if (m_frameIndex + 1 > m_frameEnd) return kNavNotPossible;
    std::string built = BuildName(m_sliceIndex, m_frameIndex + 1);
    if (built.empty()) return kNavNotPossible;
    name = std::move(built);
    return kNavDone;
}

int CSmartNavMultiChan::PeekPrevious(std::string& name) {
    // Refuses at the marked start, where Previous would return the current name again.
    if (m_frameIndex - 1 < m_frameStart) return kNavNotPossible;
    std::string built = BuildName(m_sliceIndex, m_frameIndex - 1);
    if (built.empty()) return kNavNotPossible;
    name = std::move(built);
    return kNavDone;
}

int CSmartNavMultiChan::ListAllNames(std::vector<std::string>& list) {
    list.clear();
    // Frames run outside and slices inside: 2 frames with 3 slices give 6 names, the first 3 from
    // the first frame. The current position plays no part, and an empty list still returns
    // kNavDone.
    for (int frame = m_frameStart; frame <= m_frameEnd; ++frame)
        for (int slice = m_sliceStart; slice <= m_sliceEnd; ++slice) {
            std::string built = BuildName(slice, frame);
            if (!built.empty()) list.push_back(std::move(built));
        }
    return kNavDone;
}

// The slice range at the current frame, which need not lie in the marked frame range.
void CSmartNavMultiChan::ListSliceNames(std::vector<std::string>& list) const {
    list.clear();
    for (int slice = m_sliceStart; slice <= m_sliceEnd; ++slice) {
        std::string built = BuildName(slice, m_frameIndex);
        if (!built.empty()) list.push_back(std::move(built));
    }
}

// A key is the slice's number, an index its place in the list: for slices 0, 2 and 5, index 1 has
// key 2. Since 0 is also a real slice number, a result of 0 does not show that the index was
// valid.
int CSmartNavMultiChan::SliceKey(int slice) const {
    if (slice < 0 || slice >= static_cast<int>(m_slices.size())) return 0;
    return m_slices[static_cast<std::size_t>(slice)].z;
}

int CSmartNavMultiChan::FrameKey(int frame) const {
    if (frame < 0 || frame >= static_cast<int>(m_frames.size())) return 0;
    return m_frames[static_cast<std::size_t>(frame)].number;
}

// The reverse of SliceKey; with slices 0, 2 and 5, key 5 gives index 2 and key 1 gives -1. Test
// for -1 before using the result.
int CSmartNavMultiChan::SliceOfKey(int z) const {
    for (std::size_t i = 0; i < m_slices.size(); ++i)
        if (m_slices[i].z == z) return static_cast<int>(i);
    return -1;
}

// Matches the exact frame number: with frames 0, 10 and 20, number 20 gives index 2 and 15 gives
// -1, not the nearest frame.
int CSmartNavMultiChan::FrameOfKey(int number) const {
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (m_frames[i].number == number) return static_cast<int>(i);
    return -1;
}

int CSmartNavMultiChan::GetViewKey() const { return SliceKey(m_sliceIndex); }

int CSmartNavMultiChan::GetFrameKey() const { return FrameKey(m_frameIndex); }
