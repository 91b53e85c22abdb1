#include "engine/boundary/BCFunction.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "engine/boundary/NodeIdWord.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/FindById.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/ExactCast.h"
#include "engine/elements/ElementRegistry.h"
#include "platform/Format.h"

namespace {

// A node id: its word's leading digits, 0 (no node) when it has none; a word that is not a
// whole number is said ("3.5" is node 3), and the record reads on.
bool ReadId(LineScanner& line, const ModelFileInput& in, int recordLine, int& id, const std::string& condition)
{
    std::string_view word;
    if (!line.NextWord(word)) {
        line.Fail("expected a node id in the " + condition + " condition, found the end of the line");
        return false;
    }
    id = NodeIdFromWord(word, in, recordLine, condition);
    return true;
}

}  // namespace

BCFunction::BCFunction() { m_Type = kFunction; }

void BCFunction::Clear()
{
    m_CoeffX.clear();
    m_CoeffY.clear();
    m_CoeffZ.clear();
    m_NodeIDs.clear();
    m_NodeNumbers.clear();
    m_Value = 0.0;
    m_ElementConstraint = false;
    m_ElementID = -1;
    m_Type = kFunction;
}

int BCFunction::CoefficientsPerNode() const
{
    return ComponentsOfDimension(m_pOwner ? m_pOwner->m_Dimension : -1);
}

bool BCFunction::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    int recordLine = 0;
    const std::string record = ReadRecordText(in, recordLine);
    LineScanner line(record, in, recordLine);
    const int perNode = CoefficientsPerNode();
    if (perNode == 0) {
        // The record is named, and the message ends its line (it ran into the next one).
        MessageLog::Instance()->Write("error BCFucntion::ReadBC not defined for current dimension" +
                                      korvo::Format(" (%s, line %d)\n", in.FileName().c_str(), in.LineNumber()));
    } else {
        // Nodes as (coefficients, id) groups, then the value: the number after the last group.
        double first = 0.0;
        if (line.ReadDouble(first, "a coefficient or the value of a function condition")) {
            while (line.PeekNumber()) {
                double y = 0.0, z = 0.0, next = 0.0;
                int id = 0;
                if (perNode >= 2 && !line.ReadDouble(y, "a y coefficient")) break;
                if (perNode == 3 && !line.ReadDouble(z, "a z coefficient")) break;
                if (!ReadId(line, in, recordLine, id, name)) break;
                if (!line.ReadDouble(next, "the next coefficient or the value")) break;
                m_CoeffX.push_back(first);
                if (perNode >= 2) m_CoeffY.push_back(y);
                if (perNode == 3) m_CoeffZ.push_back(z);
                m_NodeIDs.push_back(id);
                first = next;
            }
            m_Value = first;
            std::string_view word;
            if (line.NextWord(word)) {
                if (word == "Element") {
                    m_ElementConstraint = true;
                    line.ReadInt(m_ElementID, "the element id");
                } else {
                    line.Fail("unexpected '" + std::string(word) + "' after the value of the " + name + " condition");
                }
            }
        }
    }
    m_NodeNumbers.assign(m_NodeIDs.size(), kNumberUnknown);
    in.NextWord(token);
    return !in.Failed();
}

void BCFunction::UpdateNodesFromNumbers()
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return;
    const std::size_t n = std::min(m_NodeNumbers.size(), m_NodeIDs.size());
    for (std::size_t i = 0; i < n; ++i) {
        int& number = m_NodeNumbers[i];
        if (number == kNumberUnknown) {
            const int carried = GetNodeNumber(m_NodeIDs[i]);
            number = carried >= 100 ? carried : kNotFollowed;
        } else if (number != kNotFollowed) {
            if (const int found = FindNodeByNumber(number); found != 0) m_NodeIDs[i] = found;
        }
    }
}

void BCFunction::Write(std::ostream& out)
{
    UpdateNodesFromNumbers();
    const int perNode = CoefficientsPerNode();
    out << m_Name << '\t' << TypeWord(m_Type) << '\t';
    if (perNode > 0) {
        for (std::size_t i = 0; i < m_NodeIDs.size(); ++i) {
            out << (i < m_CoeffX.size() ? m_CoeffX[i] : 0.0) << '\t';
            if (perNode >= 2) out << (i < m_CoeffY.size() ? m_CoeffY[i] : 0.0) << '\t';
            if (perNode == 3) out << (i < m_CoeffZ.size() ? m_CoeffZ[i] : 0.0) << '\t';
            out << m_NodeIDs[i] << '\t';
        }
    }
    out << m_Value;
    if (m_ElementConstraint) out << "\tElement\t" << m_ElementID;
    out << '\n';
}

int BCFunction::GetNumTriplets()
{
    Element* element = nullptr;
    return CountForApply(element);
}

int BCFunction::CountForApply(Element*& element)
{
    // A two-dimensional cell's index of its area constraint is reset here and set by Apply.
    element = m_ElementConstraint && m_pOwner ? FindById(m_pOwner->m_Elements, m_ElementID) : nullptr;
    if (auto* cell = korvo::DownCast<Cell2D>(element)) cell->m_AreaConstraintIndex = 0;
    return 2 * static_cast<int>(m_NodeIDs.size()) * CoefficientsPerNode();
}

void BCFunction::Apply() { ApplyCounted(m_ElementConstraint ? FindById(m_pOwner->m_Elements, m_ElementID) : nullptr); }

namespace {

// BoundaryCondition::FirstDof with the model's tables in hand (the same answers): the first
// equation of the node, -1 for a missing or unnumbered node or one past the model's unknowns.
inline int FirstDofIn(const CMekonData& model, int nodeId)
{
    const Node* node = FindById(model.m_Nodes, nodeId);
    if (!node || node->GetNodeIndex() < 0 || node->GetNodeIndex() == Node::kUnsetIndex) return -1;
    const long long dof = static_cast<long long>(node->GetNodeIndex()) * model.m_DofsPerNode;
    return dof > model.m_TotalDofs ? -1 : static_cast<int>(dof);
}

}  // namespace

void BCFunction::ApplyCounted(Element* element)
{
    // Only a condition read from a file follows node numbers; a cell's has none to follow.
    if (!m_NodeNumbers.empty()) UpdateNodesFromNumbers();
    const int perNode = CoefficientsPerNode();
    const std::vector<double>* lists[3] = {&m_CoeffX, &m_CoeffY, &m_CoeffZ};
    // A cell's equation (a few nodes) is gathered on the stack; a long list in the scratch.
    constexpr std::size_t kOnStack = 48;
    const std::size_t terms = m_NodeIDs.size() * static_cast<std::size_t>(perNode > 0 ? perNode : 0);
    double coefficientsOnStack[kOnStack];
    int dofsOnStack[kOnStack];
    double* coefficients = coefficientsOnStack;
    int* dofs = dofsOnStack;
    if (terms > kOnStack) {
        m_Coefficients.resize(terms);
        m_Dofs.resize(terms);
        coefficients = m_Coefficients.data();
        dofs = m_Dofs.data();
    }
    std::size_t k = 0;
    if (perNode == 2) {   // the plane's cells: x and y per node
        const std::size_t nx = m_CoeffX.size(), ny = m_CoeffY.size();
        const CMekonData& model = *m_pOwner;
        for (std::size_t i = 0; i < m_NodeIDs.size(); ++i, k += 2) {
            const int base = FirstDofIn(model, m_NodeIDs[i]);
            coefficients[k] = i < nx ? m_CoeffX[i] : 0.0;
            coefficients[k + 1] = i < ny ? m_CoeffY[i] : 0.0;
            dofs[k] = base < 0 ? -1 : base;
            dofs[k + 1] = base < 0 ? -1 : base + 1;
        }
    } else {
        for (std::size_t i = 0; i < m_NodeIDs.size(); ++i) {
            const int base = FirstDof(m_NodeIDs[i]);
            for (int a = 0; a < perNode; ++a, ++k) {
                const std::vector<double>& c = *lists[a];
                coefficients[k] = i < c.size() ? c[i] : 0.0;
                dofs[k] = base < 0 ? -1 : base + a;
            }
        }
    }
    AddConstraintEquation(m_Value, std::span<const double>(coefficients, terms), std::span<const int>(dofs, terms));
    m_Value = 0.0;
    if (m_ElementConstraint) {
        RegisterConstraint(m_ElementID, kRegisterCell);
        // The cell keeps the index of this equation among the step's constraint equations.
        if (element && IsOfType<Cell2D>(element))
            if (auto* cell = korvo::DownCast<Cell2D>(element)) cell->m_AreaConstraintIndex = m_pOwner->m_EquationCursor - 1;
    } else {
        RegisterConstraint(0, kRegisterOther);
    }
}

void BCFunction::TransformPoints(double m00, double m01, double m02, double m10, double m11, double m12,
                                 double m20, double m21, double m22)
{
    (void)m02;
    (void)m12;
    (void)m22;
    m_CoeffZ.clear();
    const std::size_t n = m_NodeIDs.size();
    m_CoeffX.resize(n, 0.0);
    m_CoeffY.resize(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = m_CoeffX[i], y = m_CoeffY[i];
        m_CoeffX[i] = m00 * x + m01 * y;
        m_CoeffY[i] = m10 * x + m11 * y;
        m_CoeffZ.push_back(m20 * x + m21 * y);
    }
}
