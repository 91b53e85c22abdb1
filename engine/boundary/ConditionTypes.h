#pragma once

#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"

// The table of condition types: each type stands in it once, with the code and the word the
// model file gives it, the class a record of that word becomes and what model-level code asks
// of the type. A new type registers one line beside its class (see RegisterConditionType); the
// reader, the writer, the model's AddBoundaryCondition and every report take words and classes
// from here. Model-level code asks for a class with ConditionAs, never for a code.
struct ConditionType {
    int code = -1;
    std::string_view word;
    // Makes a condition of the type; nullptr for a word that stands in the table without a
    // class (the model file may name it, no engine builds it).
    std::unique_ptr<BoundaryCondition> (*make)() = nullptr;
    // The exact class `make` gives; nullptr with it.
    const std::type_info* type = nullptr;
};

class ConditionTypes {
public:
    // The type of a code or a word; nullptr when none stands in the table.
    static const ConditionType* ByCode(int code);
    static const ConditionType* ByWord(std::string_view word);
    // Every type by increasing code.
    static std::vector<const ConditionType*> All();
    // A new condition of the code with its code set; nullptr for a code without a class.
    static std::unique_ptr<BoundaryCondition> Make(int code);
    // Adds a type; false (and the table unchanged) when its code or its word is taken or the
    // code is negative.
    static bool Add(const ConditionType& type);
};

// Registers condition class T under a code and a word, for one line at namespace scope:
//     static const bool kMine = RegisterConditionType<BCMine>(42, "Mine");
template <class T>
bool RegisterConditionType(int code, std::string_view word)
{
    return ConditionTypes::Add(
        {code, word, [] { return std::unique_ptr<BoundaryCondition>(std::make_unique<T>()); }, &typeid(T)});
}

// The condition as exactly class T (const allowed), nullptr for a condition of any other class,
// a class derived from T included: a corner is a node condition of its own type, not a "Node".
template <class T, class From>
T* ConditionAs(From* condition)
{
    return condition && typeid(*condition) == typeid(T) ? static_cast<T*>(condition) : nullptr;
}
