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
    // The path is walked as the system walks it (korvo::FileNameLeadsTo): each part that is a
    // symbolic link is replaced by what it leads to, whether or not that exists yet (a link to
    // an output not yet written names that output), and ".." steps back from the folder
    // reached. Links that go round (more than 40 deep) leave the name as written.
    if (std::string file = korvo::FileNameLeadsTo(path); !file.empty()) return file;
    std::error_code ec;
    const fs::path given = fs::absolute(fs::path(korvo::ToForwardSlashes(path)), ec);
    return (ec ? fs::path(korvo::ToForwardSlashes(path)) : given).lexically_normal().generic_string();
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
