#include "engine/boundary/BoundaryCondition.h"

#include "engine/boundary/NodeIdWord.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/boundary/ConditionTypes.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/FindById.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

const char* BoundaryCondition::TypeWord(int code)
{
    const ConditionType* type = ConditionTypes::ByCode(code);
    return type ? type->word.data() : "?";
}

void BoundaryCondition::Warn(std::string_view text) const
{
    std::string line = "WARNING: boundary condition ";
    line += m_Name;
    line += ": ";
    line += text;
    line += '\n';
    MessageLog::Instance()->Write(line);
}

void BoundaryCondition::AddConstraintEquation(double value, std::span<const double> coefficients,
                                              std::span<const int> dofs)
{
    CMekonData& model = *m_pOwner;
    const int nodeUnknowns = model.m_TotalDofs;
    const int row = nodeUnknowns + model.m_EquationCursor;
    const std::size_t n = std::min(coefficients.size(), dofs.size());
    const auto inside = [nodeUnknowns](int dof) { return dof >= 0 && dof < nodeUnknowns; };
    std::size_t insideCount = 0;
    for (std::size_t i = 0; i < n; ++i) insideCount += inside(dofs[i]) ? 1 : 0;
    const bool anyInside = insideCount > 0;
    // An equation none of whose terms reaches a node would leave its row empty and the step's
    // matrix singular: it is held at zero instead (multiplier = 0).
    const bool heldAtZero = n > 0 && !anyInside;

    if (row >= 0 && static_cast<std::size_t>(row) < model.m_RightHandSide.size())
        model.m_RightHandSide[static_cast<std::size_t>(row)] = heldAtZero ? 0.0 : value;
    else
        Warn("its equation lies outside the right-hand side of the step; its value is dropped");

    // Every term reaches a node (a cell's area equation, say): its pairs go in as one run
    // when the share has room for all of them, else one by one below.
    if (insideCount == n && model.AddTripletPairs(row, dofs.data(), coefficients.data(), n)) {
        ++model.m_EquationCursor;
        return;
    }
    bool diagonalSet = false;
    for (std::size_t i = 0; i < n; ++i) {
        const int dof = dofs[i];
        if (inside(dof)) {
            model.AddTriplet(row, dof, coefficients[i]);
            model.AddTriplet(dof, row, coefficients[i]);
        } else {
            // Keeps the announced count without touching an unknown that is not there.
            model.AddTriplet(row, row, heldAtZero && !diagonalSet ? 1.0 : 0.0);
            model.AddTriplet(row, row, 0.0);
            diagonalSet = true;
        }
    }
    if (heldAtZero) Warn("no node of its equation is in the model; the equation is held at zero");
    else if (n > 0 && insideCount < n)
        Warn("a node of its equation is missing or has no degree of freedom; that term is left out");
    ++model.m_EquationCursor;
}

void BoundaryCondition::AddNodalLoad(double value, int dof)
{
    std::vector<double>& loads = m_pOwner->m_BodyForces;
    if (dof >= 0 && static_cast<std::size_t>(dof) < loads.size())
        loads[static_cast<std::size_t>(dof)] += value;
    else
        Warn("a load on a degree of freedom outside the model is dropped");
}

void BoundaryCondition::RegisterConstraint(int id, int code)
{
    m_pOwner->m_pOutputVariables->AddRegister(m_Name, id, code);
}

int BoundaryCondition::GetNodeNumber(int nodeId) const
{
    const Node* node = m_pOwner->FindNode(nodeId);
    return node ? static_cast<int>(node->m_ConstraintNumber) : 0;
}

void BoundaryCondition::SetNodeNumber(int nodeId, int number)
{
    if (Node* node = m_pOwner->FindNode(nodeId)) node->m_ConstraintNumber = static_cast<std::uint16_t>(number & 0xFFFF);
}

int BoundaryCondition::FindNodeByNumber(int number) const
{
    const auto wanted = static_cast<std::uint16_t>(number & 0xFFFF);
    for (const auto& [id, node] : m_pOwner->m_Nodes)
        if (node->m_ConstraintNumber == wanted) return id;
    return 0;
}

int BoundaryCondition::TakeCornerNumber(int nodeId, int& cornerCounter) const
{
    int number = GetNodeNumber(nodeId);
    if (number == 0) number = cornerCounter;
    if (number >= cornerCounter) cornerCounter = number + 1;
    return number;
}

void BoundaryCondition::DropMissingNodes(std::vector<int>& ids, const char* one, const char* many) const
{
    WarnMissingNodes(ids, one, many);
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&](int id) { return !m_pOwner->FindNode(id); }), ids.end());
}

void BoundaryCondition::WarnMissingNodes(const std::vector<int>& ids, const char* one, const char* many) const
{
    // One warning for the whole list: a list that runs past the model's nodes would otherwise
    // bury the log under a line per id.
    std::vector<int> missing;
    for (int id : ids)
        if (!m_pOwner->FindNode(id)) missing.push_back(id);
    if (missing.empty()) return;
    if (missing.size() == 1) {
        Warn(korvo::Format(one, missing.front()));
        return;
    }
    constexpr std::size_t kShown = 10;
    std::string list;
    for (std::size_t k = 0; k < missing.size() && k < kShown; ++k) list += (k ? ", " : "") + std::to_string(missing[k]);
    if (missing.size() > kShown) list += ", ...";
    Warn(korvo::Format(many, missing.size(), list.c_str()));
}

int BoundaryCondition::FirstDof(int nodeId) const
{
    const Node* node = FindById(m_pOwner->m_Nodes, nodeId);
    if (!node || node->GetNodeIndex() < 0 || node->GetNodeIndex() == Node::kUnsetIndex) return -1;
    const long long dof = static_cast<long long>(node->GetNodeIndex()) * m_pOwner->m_DofsPerNode;
    return dof > m_pOwner->m_TotalDofs ? -1 : static_cast<int>(dof);
}

std::string BoundaryCondition::ReadRecordText(ModelFileInput& in, int& firstLine)
{
    std::string text;
    std::string_view line = in.RestOfLine();
    firstLine = in.LineNumber();
    for (;;) {
        // The word "CONT": blank or tab (or the line's start) before it, blank, tab or the
        // line's end after it.
        std::size_t at = std::string_view::npos;
        for (std::size_t from = 0; (from = line.find("CONT", from)) != std::string_view::npos; from += 4) {
            const bool startsWord = from == 0 || line[from - 1] == ' ' || line[from - 1] == '\t';
            const bool endsWord = from + 4 == line.size() || line[from + 4] == ' ' || line[from + 4] == '\t';
            if (startsWord && endsWord) {
                at = from;
                break;
            }
        }
        if (at == std::string_view::npos) {
            text.append(line);
            return text;
        }
        text.append(line.substr(0, at));
        text += ' ';
        if (in.Failed() || in.AtEnd()) return text;
        line = in.RestOfLine();
    }
}

bool BoundaryCondition::ReadIdList(ModelFileInput& in, std::vector<int>& ids, const std::string& condition)
{
    int line = 0;
    const std::string text = ReadRecordText(in, line);
    LineScanner words(text, in, line);
    std::string_view word;
    // A word that is no whole number is read by its leading digits (0, no node, when it has
    // none) and said, so that the rest of the file still loads.
    while (words.NextWord(word)) ids.push_back(NodeIdFromWord(word, in, line, condition));
    return !in.Failed();
}

void BoundaryCondition::WriteIdList(std::ostream& out, std::span<const int> ids)
{
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0 && i % 20 == 0) out << "CONT\n\t\t\t";
        out << ids[i] << ' ';
    }
}
