/*
 * Keeps the one table per program that maps a condition type's code or word to the function
 * building its class. The built-in types enter through Put while the table is constructed, and
 * later registrations reach the same Put through Add, so both obey the same uniqueness checks.
 * Lookups hand out pointers into the table, and Make relies on ByCode to find the type before
 * building.
 */
#include "engine/boundary/ConditionTypes.h"

#include <deque>
#include <mutex>
#include <string>

#include "engine/boundary/BCBodyForce.h"
#include "engine/boundary/BCContactControl.h"
#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCCustom.h"
#include "engine/boundary/BCEdgeF.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCEdgeTN.h"
#include "engine/boundary/BCEllipsoid.h"
#include "engine/boundary/BCFace3D.h"
#include "engine/boundary/BCFrictionForce.h"
#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BCNodeDrag.h"
#include "engine/boundary/BCPeriodic.h"
#include "engine/boundary/BCPointTriN3D.h"
#include "engine/boundary/BCPressure.h"
#include "engine/boundary/BCRigidBoundary.h"
#include "engine/boundary/BCStress.h"
#include "engine/boundary/BCVolume.h"

namespace {

// The lambda captures nothing, so it converts to the plain function pointer in ConditionType, and
// the type_info it is paired with lives as long as the program.
template <class T>
ConditionType Builtin(int code, std::string_view word)
{
    return {code, word, [] { return std::unique_ptr<BoundaryCondition>(std::make_unique<T>()); }, &typeid(T)};
}

ConditionType Classless(int code, std::string_view word) { return {code, word, nullptr, nullptr}; }

struct Table {
    std::mutex lock;
    // The types, where they stay (a pointer handed out holds while the program runs), their
    // words with them, and the index by code (nullptr: no type under that code).
    std::deque<ConditionType> types;
    // Appending to a deque leaves existing elements in place, so views into these strings stay
    // valid. In a vector, growth would move short strings whose characters sit inside the string
    // object.
    std::deque<std::string> words;
    std::vector<const ConditionType*> byCode;

    Table()
    {
        using BC = BoundaryCondition;
        for (const ConditionType& t : {
                 Builtin<BCNode>(BC::kNode, "Node"),
                 Classless(1, "Contact"),
                 Classless(2, "DL"),
                 Classless(3, "AngleRoller"),
                 Builtin<BCFunction>(BC::kFunction, "Function"),
                 Builtin<BCBodyForce>(BC::kBodyForce, "BodyForce"),
                 Builtin<BCEdgeN>(BC::kEdgeN, "EdgeN"),
                 Builtin<BCEdgeTN>(BC::kEdgeTN, "EdgeTN"),
                 Builtin<BCEdgeF>(BC::kEdgeF, "EdgeF"),
                 Builtin<BCFace3D>(BC::kFace3D, "Face3D"),
                 Builtin<BCNodeDrag>(BC::kNodeDrag, "NodeDrag"),
                 Builtin<BCCorner>(BC::kCorner, "Corner"),
                 Builtin<BCPointTriN3D>(BC::kPointTriN, "PointTriN"),
                 Builtin<BCVolume>(BC::kVolume, "Volume"),
                 Builtin<BCFrictionForce>(BC::kFriction, "Friction"),
                 Builtin<BCPeriodic>(BC::kPeriodic, "Periodic"),
                 Builtin<BCRigidBoundary>(BC::kRigidBoundary, "RigidBoundary"),
                 Builtin<BCPressure>(BC::kPressure, "Pressure"),
                 Builtin<BCStress>(BC::kStress, "Stress"),
                 Builtin<BCEllipsoid>(BC::kEllipsoid, "Ellipsoid"),
                 Builtin<BCContactControl>(BC::kContactControl, "ContactControl"),
                 Builtin<BCCustom>(BC::kCustom, "Custom"),
             })
            Put(t);
    }

    // Takes the entry by value because its word is redirected below. Every refusal comes before
    // the first change, so a rejected type leaves nothing behind.
    bool Put(ConditionType t)
    {
        if (t.code < 0 || t.word.empty()) return false;
        const auto code = static_cast<std::size_t>(t.code);
        if (code < byCode.size() && byCode[code]) return false;
        for (const ConditionType& other : types)
            if (other.word == t.word) return false;
        // Codes may leave gaps: adding 42 after the built-in codes 0 to 21 grows the index from 22
        // to 43 slots, with 22 to 41 left null.
        if (code >= byCode.size()) byCode.resize(code + 1, nullptr);
        // The view must point at the table's own copy before the entry is stored, since the
        // caller's characters may not outlive the call.
        t.word = words.emplace_back(t.word);   // NUL-terminated, for TypeWord
        byCode[code] = &types.emplace_back(t);
        return true;
    }
};

// Built on first use, so a registration from another file's static initialiser finds the
// built-in types already there.
Table& TheTable()
{
    static Table table;
    return table;
}

}  // namespace

const ConditionType* ConditionTypes::ByCode(int code)
{
    const Table& t = TheTable();
    if (code < 0 || static_cast<std::size_t>(code) >= t.byCode.size()) return nullptr;
    return t.byCode[static_cast<std::size_t>(code)];
}

const ConditionType* ConditionTypes::ByWord(std::string_view word)
{
    for (const ConditionType& type : TheTable().types)
        if (type.word == word) return &type;
    return nullptr;
}

std::vector<const ConditionType*> ConditionTypes::All()
{
    std::vector<const ConditionType*> all;
    // Walks the index instead of the deque, which is in registration order; types without a class
    // are included.
    for (const ConditionType* type : TheTable().byCode)
        if (type) all.push_back(type);
    return all;
}

std::unique_ptr<BoundaryCondition> ConditionTypes::Make(int code)
{
    const ConditionType* type = ByCode(code);
    // Both tests are needed: code 2 is found in the table, yet has no function to call.
    if (!type || !type->make) return nullptr;
    std::unique_ptr<BoundaryCondition> condition = type->make();
    // The base starts m_Type at 0, which is also the code of "Node", so the real code is set here
    // for whatever class was built.
    condition->m_Type = code;
    return condition;
}

bool ConditionTypes::Add(const ConditionType& type)
{
    Table& t = TheTable();
    // Put searches and then appends, so two registrations must not interleave. The constructor
    // needs no lock because initialisation of the local static already runs once.
    const std::lock_guard<std::mutex> hold(t.lock);
    return t.Put(type);
}
