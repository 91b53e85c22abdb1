#pragma once

#include <string>
#include <utility>
#include <vector>

// The names one command gives the files it derives from its inputs. A command that names its
// outputs after its inputs (a snapshot after a model, a repaired mesh after a slice, a
// digitisation after a traction pair) knows all its inputs before it writes anything, and
// takes each output's name here: a name that is one of the inputs, or that another output of
// the same command took already, is not given out again, so no output lands on a file the
// command still has to read or on another of its results.
//
// Paths are compared as the files they name: a relative and an absolute path of one file, a
// path through a link and the file itself (whether or not that file exists yet: a link to an
// output not yet written is that output's name), and two hard links of one file are the same
// name.
class DerivedNames {
public:
    DerivedNames() = default;
    explicit DerivedNames(const std::vector<std::string>& inputs);

    void AddInput(const std::string& path);

    // "" when `path` is free; else why not: "it is the input <input>" or "<owner> writes it
    // already" (owner as given to Take).
    std::string WhyTaken(const std::string& path) const;

    // Takes the first free name of `candidates` for the output of `owner` (what the output is
    // made from, named in WhyTaken) and returns it; "" when every candidate is taken (nothing
    // is taken then).
    std::string Take(const std::vector<std::string>& candidates, const std::string& owner);

    // Takes every name of `names` for `owner`, or none: true when all of them were free.
    bool TakeAll(const std::vector<std::string>& names, const std::string& owner);

private:
    struct Name {
        std::string given;   // as the caller wrote it
        std::string key;     // the file it names, resolved
        std::string owner;   // "" for an input
    };
    static std::string Key(const std::string& path);
    const Name* Find(const std::string& path) const;

    std::vector<Name> m_names;
};
