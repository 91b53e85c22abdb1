#include "images/CSmartNavVantascope.h"

#include <filesystem>
#include <system_error>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "foundation/AppUtil.h"
#include "foundation/DirUtil.h"
#include "platform/PathUtil.h"

namespace {

bool ThreeDigitsAt(const std::string& text, std::size_t pos) {
    if (pos + 3 > text.size()) return false;
    for (std::size_t i = pos; i < pos + 3; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Angular distance of two whole-degree directions on the circle, 0..180.
int AngularDistance(int a, int b) {
    const int d = std::abs(a - b);
    return d <= 180 ? d : 360 - d;
}

}  // namespace

std::optional<VantascopeName> CSmartNavVantascope::ParseName(const std::string& fileName) {
    // "_T" ttt "_P" ppp: the angles sit at fixed offsets from the "_T" that starts the match.
    for (std::size_t t = fileName.find("_T"); t != std::string::npos; t = fileName.find("_T", t + 1)) {
        if (!ThreeDigitsAt(fileName, t + 2) || fileName.compare(t + 5, 2, "_P") != 0 || !ThreeDigitsAt(fileName, t + 7))
            continue;
        const std::size_t dot = fileName.find('.', t + 10);
        if (dot == std::string::npos) return std::nullopt;
        VantascopeName parts;
        parts.base = fileName.substr(0, t);
        parts.t = std::atoi(fileName.substr(t + 2, 3).c_str());
        parts.p = std::atoi(fileName.substr(t + 7, 3).c_str());
        parts.suffix = fileName.substr(t + 10, dot - (t + 10));
        parts.extension = korvo::PathExtension(fileName);
        return parts;
    }
    return std::nullopt;
}

std::string CSmartNavVantascope::ListBaseName(const std::string& fileName) {
    const std::size_t dots = static_cast<std::size_t>(std::count(fileName.begin(), fileName.end(), '.'));
    if (dots > 1) return fileName.substr(0, fileName.find('.'));
    char separator = '.';
    for (const char candidate : {'_', '-', ' '})
        if (fileName.find(candidate) != std::string::npos) {
            separator = candidate;
            break;
        }
    return fileName.substr(0, fileName.rfind(separator));
}

int CSmartNavVantascope::InitFromFile(const std::string& givenPath) {
    if (m_bInitialised) return kNavNotPossible;
    const AppUtil util;
    const std::string path = korvo::ToForwardSlashes(givenPath);
    const std::string folder = korvo::PathFolder(path);
    const std::string frameFolderName = korvo::PathFileName(folder);
    const std::string fileName = korvo::PathFileName(path);
    m_extension = korvo::PathExtension(fileName);

    const std::optional<VantascopeName> parts = ParseName(fileName);
    // A file of the scheme lives in a numbered frame folder.
    m_bListMode = !(parts && !frameFolderName.empty() && util.IsAllDigits(frameFolderName));

    if (m_bListMode) {
        m_rootFolder = folder;
        m_baseName = ListBaseName(fileName);
        m_bTreeList = false;
        m_bSkipLabelImages = true;
        ListFolderFiles();
        // A label image opened itself is stepped through with the others of its folder.
        if (std::find(m_fileList.begin(), m_fileList.end(), path) == m_fileList.end()) {
            m_bSkipLabelImages = false;
            ListFolderFiles();
        }
        m_rangeStart = 0;
        m_listIndex = 0;
        for (std::size_t i = 0; i < m_fileList.size(); ++i)
            if (m_fileList[i] == path) {
                m_listIndex = static_cast<int>(i);
                break;
            }
    } else {
        m_rootFolder = korvo::PathFolder(folder);
        m_baseName = parts->base;
        m_suffix = parts->suffix;

        m_frames = DiscoverFrames(m_rootFolder, kFrameDigits);
        const int n = static_cast<int>(m_frames.size());
        for (int i = 0; i < n; ++i) {
            m_frames[static_cast<std::size_t>(i)].next = (i + 1) % n;
            m_frames[static_cast<std::size_t>(i)].previous = (i + n - 1) % n;
        }
        m_rangeStart = 0;
        m_rangeEnd = n - 1;

        ReadViews(folder);
        LinkViews();
        m_viewIndex = 0;
        for (std::size_t i = 0; i < m_views.size(); ++i)
            if (m_views[i].t == parts->t && m_views[i].p == parts->p) {
                m_viewIndex = static_cast<int>(i);
                break;
            }
        m_frameIndex = FindFrame(m_frames, LeadingNumber(frameFolderName));
    }
    m_bInitialised = true;
    return kNavDone;
}

void CSmartNavVantascope::ReadViews(const std::string& frameFolder) {
    const DirUtil dir;
    std::vector<std::string> files;
    dir.ListFiles(files, frameFolder);
    m_views.clear();
    for (const std::string& file : files) {
        const std::string fileName = korvo::PathFileName(file);
        if (fileName.find(".sig") != std::string::npos) continue;   // signature files beside the images
        const std::optional<VantascopeName> parts = ParseName(fileName);
        if (!parts || parts->suffix != m_suffix || parts->t >= 360) continue;
        const bool known = std::any_of(m_views.begin(), m_views.end(),
                                       [&](const NavView& v) { return v.t == parts->t && v.p == parts->p; });
        if (known) continue;   // the same view in another file type: the first listed wins
        NavView view;
        view.t = parts->t;
        view.p = parts->p;
        view.tText = PadNumber(view.t, kAngleDigits);
        view.pText = PadNumber(view.p, kAngleDigits);
        m_views.push_back(std::move(view));
    }
}

void CSmartNavVantascope::LinkViews() {
    std::map<int, int> columnOfT, rowOfP;
    for (const NavView& v : m_views) {
        columnOfT.emplace(v.t, 0);
        rowOfP.emplace(v.p, 0);
    }
    const int nT = static_cast<int>(columnOfT.size());
    const int nP = static_cast<int>(rowOfP.size());
    if (nT < 2) {
        for (std::size_t i = 0; i < m_views.size(); ++i) {
            const int self = static_cast<int>(i);
            m_views[i].left = m_views[i].right = m_views[i].up = m_views[i].down = self;
        }
        return;
    }
    int k = 0;
    for (auto& [t, column] : columnOfT) column = k++;
    k = 0;
    for (auto& [p, row] : rowOfP) row = k++;

    // grid[row][column]: the view with that P and T, or -1; used only to link the views.
    std::vector<std::vector<int>> grid(static_cast<std::size_t>(nP), std::vector<int>(static_cast<std::size_t>(nT), -1));
    for (std::size_t i = 0; i < m_views.size(); ++i)
        grid[static_cast<std::size_t>(rowOfP[m_views[i].p])][static_cast<std::size_t>(columnOfT[m_views[i].t])] =
            static_cast<int>(i);

    auto cell = [&](int row, int column) { return grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]; };
    // The first view met in the row walking from `column` one step at a time by `direction`
    // around the circle (the start column included); -1 for an empty row.
    auto walk = [&](int row, int column, int direction) {
        for (int s = 0; s < nT; ++s) {
            const int c = ((column + direction * s) % nT + nT) % nT;
            if (cell(row, c) >= 0) return cell(row, c);
        }
        return -1;
    };
    // The view of the neighbouring row nearest in T: straight across when there is one, else
    // the nearer of the first views to either side; a tie goes to the higher T.
    auto across = [&](int self, int row, int column) {
        if (cell(row, column) >= 0) return cell(row, column);
        const int right = walk(row, column + 1, +1);
        const int left = walk(row, column - 1, -1);
        if (right < 0) return self;
        const int t = m_views[static_cast<std::size_t>(self)].t;
        if (AngularDistance(m_views[static_cast<std::size_t>(left)].t, t) <
            AngularDistance(m_views[static_cast<std::size_t>(right)].t, t))
            return left;
        return right;
    };

    for (std::size_t i = 0; i < m_views.size(); ++i) {
        NavView& v = m_views[i];
        const int self = static_cast<int>(i);
        const int r = rowOfP[v.p];
        const int c = columnOfT[v.t];
        if (v.p == 90) {   // at the pole every T is the same direction
            v.left = v.right = self;
        } else {
            v.left = walk(r, c - 1, -1);
            v.right = walk(r, c + 1, +1);
        }
        v.up = r == nP - 1 ? self : across(self, r + 1, c);
        v.down = r == 0 ? self : across(self, r - 1, c);
    }
}

void CSmartNavVantascope::ListFolderFiles() {
    const DirUtil dir;
    const AppUtil util;
    m_fileList.clear();
    if (m_bTreeList) {
        dir.FindFilesByExtension(m_fileList, m_treeFolder, m_treeExtension, true);
        // A folder named like an image ("scan.tif") is listed by the search but is no image:
        // stepping onto it stopped there, every further step refused.
        std::erase_if(m_fileList, [](const std::string& path) {
            std::error_code ec;
            return std::filesystem::is_directory(path, ec);
        });
        m_rangeEnd = static_cast<int>(m_fileList.size()) - 1;
        return;
    }
    // Log files written beside a series are not images of it, unless the series itself is
    // named with "log".
    const bool baseHasLog = util.ToUpper(m_baseName).find("LOG") != std::string::npos;
    dir.FindFiles(m_fileList, m_rootFolder, m_baseName, m_extension, baseHasLog ? "" : "log");
    // A file of the series begins with the base name, followed by a separator ("p.0002.txt",
    // "img-008.tif") or the extension's dot: a name that merely holds it ("xp.txt", "rep.txt",
    // "pq.txt" beside p.txt) belongs to another series, and was loaded as one of this one (by
    // the commands over the whole set too).
    const std::string base = util.ToUpper(m_baseName);
    if (!base.empty()) std::erase_if(m_fileList, [&](const std::string& file) {
        const std::string name = util.ToUpper(korvo::PathFileName(file));
        if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0) return true;
        return std::isalnum(static_cast<unsigned char>(name[base.size()])) != 0;
    });
    // The label image a watershed writes beside its image ("c.001.tif" gives "c.001W.tif")
    // shares the series' base name, but it is a result, not a frame of the series: stepped
    // onto, it was shown (and analysed) as one more membrane image.
    if (m_bSkipLabelImages) {
        std::set<std::string> listed;
        for (const std::string& file : m_fileList) listed.insert(util.ToUpper(file));
        std::erase_if(m_fileList, [&](const std::string& file) {
            const std::size_t dot = file.rfind('.');
            if (dot == std::string::npos || dot == 0 || file[dot - 1] != 'W' || util.ToUpper(file.substr(dot)) != ".TIF")
                return false;
            return listed.count(util.ToUpper(file.substr(0, dot - 1) + "." + m_extension)) > 0;
        });
    }
    m_rangeEnd = static_cast<int>(m_fileList.size()) - 1;
    // The plain file without a number, listed last, stays in the list but out of the range.
    const std::string plain = util.ToUpper(korvo::JoinPath(m_rootFolder, m_baseName + "." + m_extension));
    if (m_rangeEnd >= 1 && util.ToUpper(m_fileList.back()) == plain) --m_rangeEnd;
}

int CSmartNavVantascope::RefreshList() {
    if (!m_bInitialised) return kNavNotPossible;
    if (!m_bListMode) return kNavDone;
    const int start = m_rangeStart;
    const int end = m_rangeEnd;
    // Positions are kept by file name: a file written meanwhile that sorts before the current
    // one (a label image, a frame filled in) moves every later index on by one, and a kept
    // index then named the file shown, so that Next stayed where it was.
    auto nameAt = [this](int index) {
        return index >= 0 && index < static_cast<int>(m_fileList.size()) ? m_fileList[static_cast<std::size_t>(index)]
                                                                         : std::string();
    };
    const std::string current = nameAt(m_listIndex), startName = nameAt(start), endName = nameAt(end);
    ListFolderFiles();
    const int last = static_cast<int>(m_fileList.size()) - 1;
    auto indexOf = [this](const std::string& name) {
        const auto it = std::find(m_fileList.begin(), m_fileList.end(), name);
        return name.empty() || it == m_fileList.end() ? -1 : static_cast<int>(it - m_fileList.begin());
    };
    if (const int at = indexOf(current); at >= 0) m_listIndex = at;
    // Marks the user set survive the refresh; the natural range grows with the folder.
    if (m_bStartMarked) {
        const int at = indexOf(startName);
        m_rangeStart = at >= 0 ? at : std::clamp(start, 0, std::max(last, 0));
    } else {
        m_rangeStart = 0;
    }
    if (m_bEndMarked) {
        const int at = indexOf(endName);
        m_rangeEnd = at >= 0 ? at : std::min(end, last);
    }
    return kNavDone;
}

int CSmartNavVantascope::InitFromFolder(const std::string& folder, const std::string& extension) {
    m_bTreeList = true;
    m_treeFolder = korvo::ToForwardSlashes(folder);
    m_treeExtension = extension;
    ListFolderFiles();
    m_bListMode = true;
    m_rangeStart = 0;
    m_listIndex = 0;
    m_bStartMarked = m_bEndMarked = false;
    m_bInitialised = true;
    return kNavDone;
}

std::string CSmartNavVantascope::BuildName(int view, int frame) const {
    if (view < 0 || view >= static_cast<int>(m_views.size()) || frame < 0 || frame >= static_cast<int>(m_frames.size()))
        return {};
    const NavView& v = m_views[static_cast<std::size_t>(view)];
    const std::string& frameText = m_frames[static_cast<std::size_t>(frame)].text;
    return korvo::JoinPath(korvo::JoinPath(m_rootFolder, frameText),
                           m_baseName + "_T" + v.tText + "_P" + v.pText + m_suffix + "." + frameText + "." +
                               m_extension);
}

int CSmartNavVantascope::ListEntry(std::string& name) const {
    if (m_listIndex < 0 || m_listIndex >= static_cast<int>(m_fileList.size())) return kNavNotPossible;
    name = m_fileList[static_cast<std::size_t>(m_listIndex)];
    return kNavDone;
}

int CSmartNavVantascope::FolderStep(int view, std::string& name) {
    m_viewIndex = view;
    name = BuildName(m_viewIndex, m_frameIndex);
    return kNavDone;
}

int CSmartNavVantascope::Next(int count, std::string& name) {
    if (m_bListMode) {
        if (m_fileList.empty()) return kNavNotPossible;
        // The folder is listed again before the step, so that the step counts from the file
        // shown in the new list.
        if (m_listIndex + count > m_rangeEnd && m_bRefreshList) {
            RefreshList();
            if (m_fileList.empty()) return kNavNotPossible;
        }
        m_listIndex += count;
        if (m_listIndex > m_rangeEnd) m_listIndex = m_rangeStart;
        m_listIndex = std::clamp(m_listIndex, 0, static_cast<int>(m_fileList.size()) - 1);
        return ListEntry(name);
    }
    if (!FolderReady()) return kNavNotPossible;
    for (int s = 0; s < count; ++s) m_frameIndex = m_frames[static_cast<std::size_t>(m_frameIndex)].next;
    return FolderStep(m_viewIndex, name);
}

int CSmartNavVantascope::Previous(int count, std::string& name) {
    if (m_bListMode) {
        if (m_fileList.empty()) return kNavNotPossible;
        m_listIndex -= count;
        if (m_listIndex < m_rangeStart) m_listIndex = m_rangeEnd;
        m_listIndex = std::clamp(m_listIndex, 0, static_cast<int>(m_fileList.size()) - 1);
        return ListEntry(name);
    }
    if (!FolderReady()) return kNavNotPossible;
    for (int s = 0; s < count; ++s) m_frameIndex = m_frames[static_cast<std::size_t>(m_frameIndex)].previous;
    return FolderStep(m_viewIndex, name);
}

int CSmartNavVantascope::ViewStep(int NavView::*neighbour, std::string& name) {
    if (m_bListMode || !FolderReady()) return kNavNotPossible;
    return FolderStep(m_views[static_cast<std::size_t>(m_viewIndex)].*neighbour, name);
}

int CSmartNavVantascope::Up(std::string& name) { return ViewStep(&NavView::up, name); }

int CSmartNavVantascope::Down(std::string& name) { return ViewStep(&NavView::down, name); }

int CSmartNavVantascope::Left(std::string& name) { return ViewStep(&NavView::left, name); }

int CSmartNavVantascope::Right(std::string& name) { return ViewStep(&NavView::right, name); }

int CSmartNavVantascope::GetCurrentName(std::string& name) {
    if (m_bListMode) return ListEntry(name);
    if (!FolderReady()) return kNavNotPossible;
    name = BuildName(m_viewIndex, m_frameIndex);
    return kNavDone;
}

void CSmartNavVantascope::MarkRangeEnd() {
    if (m_bListMode) {
        if (m_fileList.empty()) return;
        m_rangeEnd = m_listIndex;
        m_bEndMarked = true;
        return;
    }
    if (m_frames.empty()) return;
    m_frames[static_cast<std::size_t>(m_frameIndex)].next = m_rangeStart;
    m_frames[static_cast<std::size_t>(m_rangeStart)].previous = m_frameIndex;
    m_rangeEnd = m_frameIndex;
}

void CSmartNavVantascope::MarkRangeStart() {
    if (m_bListMode) {
        if (m_fileList.empty()) return;
        m_rangeStart = m_listIndex;
        m_bStartMarked = true;
        return;
    }
    if (m_frames.empty()) return;
    m_frames[static_cast<std::size_t>(m_frameIndex)].previous = m_rangeEnd;
    m_frames[static_cast<std::size_t>(m_rangeEnd)].next = m_frameIndex;
    m_rangeStart = m_frameIndex;
}

void CSmartNavVantascope::SetFrameIndex(int index) {
    if (index >= 0 && index < static_cast<int>(m_fileList.size())) m_listIndex = index;
}

int CSmartNavVantascope::PeekNext(std::string& name) {
    if (m_bListMode) {
        if (m_listIndex + 1 > m_rangeEnd || m_listIndex + 1 >= static_cast<int>(m_fileList.size()))
            return kNavNotPossible;
        name = m_fileList[static_cast<std::size_t>(m_listIndex + 1)];
        return kNavDone;
    }
    if (!FolderReady()) return kNavNotPossible;
    const NavFrameFolder& current = m_frames[static_cast<std::size_t>(m_frameIndex)];
    if (m_frames[static_cast<std::size_t>(current.next)].number < current.number) return kNavNotPossible;
    name = BuildName(m_viewIndex, current.next);
    return kNavDone;
}

int CSmartNavVantascope::PeekPrevious(std::string& name) {
    if (m_bListMode) {
        if (m_listIndex - 1 < m_rangeStart || m_listIndex - 1 < 0) return kNavNotPossible;
        name = m_fileList[static_cast<std::size_t>(m_listIndex - 1)];
        return kNavDone;
    }
    if (!FolderReady()) return kNavNotPossible;
    const NavFrameFolder& current = m_frames[static_cast<std::size_t>(m_frameIndex)];
    if (m_frames[static_cast<std::size_t>(current.previous)].number > current.number) return kNavNotPossible;
    name = BuildName(m_viewIndex, current.previous);
    return kNavDone;
}

int CSmartNavVantascope::ListAllNames(std::vector<std::string>& list) {
    list.clear();
    if (m_bListMode) {
        list = m_fileList;
        return kNavDone;
    }
    if (m_views.empty()) return kNavDone;
    for (std::size_t f = 0; f < m_frames.size(); ++f) list.push_back(BuildName(m_viewIndex, static_cast<int>(f)));
    return kNavDone;
}

bool CSmartNavVantascope::CanStepNext(int count) {
    if (!m_bListMode) return true;
    if (m_listIndex + count <= m_rangeEnd) return true;
    if (!m_bRefreshList) return false;
    RefreshList();
    return m_listIndex + count <= m_rangeEnd;
}

bool CSmartNavVantascope::CanStepPrevious(int count) {
    if (!m_bListMode) return true;
    return m_listIndex - count >= m_rangeStart;
}
