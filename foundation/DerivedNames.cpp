#include "foundation/DerivedNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/PathUtil.h"

namespace fs = std::filesystem;

DerivedNames::DerivedNames(const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) AddInput(input);
}

void DerivedNames::AddInput(const std::string& path)
{
    if (Find(path)) return;
    m_names.push_back({path, Key(path), {}});
}

std::string DerivedNames::Key(const std::string& path)
{
    // The path is walked as the system walks it: each part that is a symbolic link is replaced
    // by what it leads to, whether or not that exists yet (a link to an output not yet written
    // names that output), and ".." steps back from the folder reached. What does not exist is
    // taken as written. Links are followed 40 deep at most, as the system does; a loop stops
    // there.
    std::error_code ec;
    const fs::path given = fs::absolute(fs::path(korvo::ToForwardSlashes(path)), ec);
    if (ec) return fs::path(korvo::ToForwardSlashes(path)).lexically_normal().generic_string();
    const fs::path parts = given.relative_path();
    std::vector<fs::path> rest(parts.begin(), parts.end());
    std::reverse(rest.begin(), rest.end());   // the next part at the back
    fs::path resolved = given.root_path();
    int links = 0;
    while (!rest.empty()) {
        const fs::path part = std::move(rest.back());
        rest.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        const fs::path next = resolved / part;
        if (links < 40 && fs::is_symlink(fs::symlink_status(next, ec))) {
            const fs::path target = fs::read_symlink(next, ec);
            if (!ec) {
                ++links;
                if (target.is_absolute()) resolved = target.root_path();
                const fs::path relative = target.relative_path();
                std::vector<fs::path> more(relative.begin(), relative.end());
                for (auto it = more.rbegin(); it != more.rend(); ++it) rest.push_back(*it);
                continue;
            }
        }
        resolved = next;
    }
    return resolved.lexically_normal().generic_string();
}

const DerivedNames::Name* DerivedNames::Find(const std::string& path) const
{
    const std::string key = Key(path);
    for (const Name& name : m_names)
        if (name.key == key) return &name;
    // Hard links of one file have names of their own.
    std::error_code ec;
    const fs::path file(korvo::ToForwardSlashes(path));
    if (!fs::exists(file, ec)) return nullptr;
    for (const Name& name : m_names)
        if (fs::equivalent(file, fs::path(korvo::ToForwardSlashes(name.given)), ec) && !ec) return &name;
    return nullptr;
}

std::string DerivedNames::WhyTaken(const std::string& path) const
{
    const Name* name = Find(path);
    if (!name) return {};
    if (name->owner.empty()) return "it is the input " + name->given;
    return "the result of " + name->owner + " is written there";
}

std::string DerivedNames::Take(const std::vector<std::string>& candidates, const std::string& owner)
{
    for (const std::string& candidate : candidates) {
        if (candidate.empty() || Find(candidate)) continue;
        m_names.push_back({candidate, Key(candidate), owner.empty() ? candidate : owner});
        return candidate;
    }
    return {};
}

bool DerivedNames::TakeAll(const std::vector<std::string>& names, const std::string& owner)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (Find(names[i])) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (Key(names[j]) == Key(names[i])) return false;
    }
    for (const std::string& name : names) m_names.push_back({name, Key(name), owner.empty() ? name : owner});
    return true;
}
