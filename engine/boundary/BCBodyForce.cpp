/*
 * Reads, writes and applies a body force: one vector of components given to a set of model
 * elements. The owning model supplies the number of components and the elements, so the owner has
 * to be set before a condition is read. Apply then works only from the id list, whether it was
 * typed or filled for All.
 */
#include "engine/boundary/BCBodyForce.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/DimensionCode.h"
#include "platform/Format.h"

BCBodyForce::BCBodyForce() { m_Type = kBodyForce; }

int BCBodyForce::ComponentCount() const
{
    return ComponentsOfDimension(m_pOwner ? m_pOwner->m_Dimension : -1);
}

void BCBodyForce::TakeAllElements()
{
    // Cleared first, so a repeated call lists no id twice; without an owner the list ends up
    // empty.
    m_ElementIDs.clear();
    if (!m_pOwner) return;
    for (const auto& [id, element] : m_pOwner->m_Elements) m_ElementIDs.push_back(id);
}

bool BCBodyForce::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    m_Force.assign(static_cast<std::size_t>(ComponentCount()), 0.0);
    for (double& component : m_Force) in.ReadDouble(component, "a body-force component");
    if (in.Failed()) return false;

    int recordLine = 0;
    const std::string record = ReadRecordText(in, recordLine);
    LineScanner line(record, in, recordLine);
    std::string_view word;
    if (line.NextWord(word) && word == "All") {
        m_AllElements = true;
        TakeAllElements();
        if (line.NextWord(word)) line.Fail("unexpected '" + std::string(word) + "' after All in the " + name + " condition");
    } else if (!word.empty()) {
        // The first word was consumed by the test for All, so this scanner starts after it and the
        // word is converted separately.
        LineScanner ids(line.Rest(), in, recordLine);
        std::int64_t first = 0;
        // The whole word must be a number: "12x" parses two of its three characters and is
        // refused. The 64-bit value lets the range be checked before narrowing to int.
        if (ParseIntPrefix(word, first) != word.size() || first < INT32_MIN || first > INT32_MAX) {
            line.Fail("expected an element id or All in the " + name + " condition, found '" + std::string(word) + "'");
        } else {
            m_ElementIDs.push_back(static_cast<int>(first));
            int id = 0;
            while (ids.OptInt(id, "an element id")) m_ElementIDs.push_back(id);
        }
    }
    in.NextWord(token);
    return !in.Failed();
}

void BCBodyForce::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << '\t';
    const std::size_t count = static_cast<std::size_t>(ComponentCount());
    // Missing components are written as 0: with a count of 3 and 1, 2 stored, the record gets 1,
    // 2, 0.
    for (std::size_t i = 0; i < count; ++i) out << (i < m_Force.size() ? m_Force[i] : 0.0) << '\t';
    if (m_AllElements) {
        out << "All\n";
        return;
    }
    for (int id : m_ElementIDs) out << id << '\t';
    out << '\n';
}

void BCBodyForce::Apply()
{
    std::vector<int> missing;
    for (int id : m_ElementIDs) {
        if (Element* element = m_pOwner->FindElement(id)) element->SetBodyForce(m_Force);
        else missing.push_back(id);
    }
    // A listed element that is not there (a typed id, or a cell a topology change removed)
    // gets no force: said when that first happens and whenever the number of them changes,
    // not in every step.
    if (missing.size() != m_MissingSaid && !missing.empty()) {
        std::string list;
        for (std::size_t k = 0; k < missing.size() && k < 10; ++k) list += (k ? ", " : "") + std::to_string(missing[k]);
        if (missing.size() > 10) list += ", ...";
        Warn(korvo::Format("%zu of its elements are not in the model and get no force: %s", missing.size(), list.c_str()));
    }
    // Stored even when zero, so counts of 2, 0, 2 over successive calls warn twice.
    m_MissingSaid = missing.size();
}
