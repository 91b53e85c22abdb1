#include "engine/elements/Truss.h"
#include "engine/elements/TrussForce.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/elements/NLElastic.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/elements/MaxwellForceRecord.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/FindById.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

// Words and numbers of a record's options: first from the rest of a line that a free-text
// field cut off (when there is one), then from the file itself.
class OptionFeed {
public:
    explicit OptionFeed(ModelFileInput& in) : m_in(in) {}

    // The rest of the current line becomes the next source.
    void TakeLine(std::string text, int line)
    {
        m_line = std::move(text);
        m_lineNumber = line;
        m_scanner.emplace(m_line, m_in, line);
    }
    bool Word(std::string& word)
    {
        if (OnLine()) return m_scanner->ReadWord(word, "an option word");
        return m_in.NextWord(word);
    }
    bool Int(int& value, const char* what) { return OnLine() ? m_scanner->ReadInt(value, what) : m_in.ReadInt(value, what); }
    bool Double(double& value, const char* what)
    {
        return OnLine() ? m_scanner->ReadDouble(value, what) : m_in.ReadDouble(value, what);
    }
    bool Char(char& c, const char* what) { return OnLine() ? m_scanner->ReadChar(c, what) : m_in.ReadChar(c, what); }
    // The line of the word or value read last.
    int LineNumber() const { return m_fromLine ? m_lineNumber : m_in.LineNumber(); }

private:
    bool OnLine()
    {
        m_fromLine = m_scanner && !m_scanner->AtEnd();
        return m_fromLine;
    }

    ModelFileInput& m_in;
    std::string m_line;
    int m_lineNumber = 0;
    bool m_fromLine = false;
    std::optional<LineScanner> m_scanner;
};

// The description after the word "Description": one word (one blank after the keyword is the
// separator, as are tabs), and the words after it up to the next tab while none of them is a
// later key of the record ("ResidStress", "IsRod", "InternalForce", "PropOnNC", "Age"): a record
// whose fields are separated by blanks reads its later keys, and a description of several words
// written by the program (which ends it at a tab) reads back whole. A trailing " PropOnNC" is
// the flag that the writer puts right after the description when nothing stands between them.
std::string TakeDescription(std::string_view rest, std::string& after, bool& propOnNC)
{
    std::size_t start = 0;
    if (start < rest.size() && rest[start] == ' ') {
        ++start;
    } else {
        while (start < rest.size() && rest[start] == '\t') ++start;
    }
    const std::size_t tab = rest.find('\t', start);
    std::size_t end = tab == std::string_view::npos ? rest.size() : tab;
    static constexpr std::string_view kKeys[] = {"ResidStress", "IsRod", "InternalForce", "PropOnNC", "Age"};
    // The first word is the description whatever it reads; a later key ends it.
    std::size_t at = rest.find(' ', start);
    while (at != std::string_view::npos && at < end) {
        std::size_t word = at;
        while (word < end && rest[word] == ' ') ++word;
        std::size_t wordEnd = word;
        while (wordEnd < end && rest[wordEnd] != ' ') ++wordEnd;
        const std::string_view next = rest.substr(word, wordEnd - word);
        // " PropOnNC" at the very end is the flag, taken below.
        const bool flagAtEnd = next == "PropOnNC" && wordEnd == end;
        if (!flagAtEnd && std::find(std::begin(kKeys), std::end(kKeys), next) != std::end(kKeys)) {
            end = at;
            break;
        }
        at = rest.find(' ', wordEnd);
    }
    std::string text(rest.substr(start, end - start));
    after = end < rest.size() ? std::string(rest.substr(end)) : std::string();
    constexpr std::string_view kFlag = " PropOnNC";
    if (text.size() > kFlag.size() && text.compare(text.size() - kFlag.size(), kFlag.size(), kFlag) == 0) {
        text.resize(text.size() - kFlag.size());
        propOnNC = true;
    }
    return text;
}

// Number of ResidStress values in a dimension mode.
int ResidStressCount(int dimension) { return dimension == 0 ? 1 : dimension == 1 ? 3 : dimension == 5 ? 6 : 0; }

// The components of a node's position used by the mode: 1, 2 or 3 (0 in other modes).
int Components(const CMekonData* model)
{
    return model ? ComponentsOfDimension(model->m_Dimension) : 0;
}

}  // namespace

Truss::Truss()
{
    m_ElementType = kTypeCode;
    m_ControlType = 0;
}

// --- Record ---

bool Truss::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    if (!in.ReadWord(m_MaterialName, "the material name of a truss")) return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);
    int first = 0, second = 0;
    if (!in.ReadInt(first, "the first node id of a truss")) return false;
    if (!in.ReadInt(second, "the second node id of a truss")) return false;
    if (!in.ReadDouble(m_CrossSection, "the cross-section of a truss")) return false;
    if (!in.ReadDouble(m_GrowthRate, "the growth rate of a truss")) return false;
    m_NodeIDs = {first, second};

    OptionFeed feed(in);
    feed.Word(token);
    if (token == "Color") {
        char c = 0;
        feed.Char(c, "'(' after Color");
        feed.Int(m_Color[0], "the red component of Color");
        feed.Char(c, "',' in Color");
        feed.Int(m_Color[1], "the green component of Color");
        feed.Char(c, "',' in Color");
        feed.Int(m_Color[2], "the blue component of Color");
        feed.Char(c, "')' after Color");
        feed.Word(token);
    }
    if (token == "ShrinkStep") {
        feed.Int(m_ShrinkStep, "the ShrinkStep count");
        feed.Word(token);
    }
    if (token == "Description") {
        const int line = in.LineNumber();
        const std::string rest(in.RestOfLine());
        std::string after;
        m_Description = TakeDescription(rest, after, m_PropOnNC);
        feed.TakeLine(after, line);
        feed.Word(token);
    }
    if (token == "ResidStress") {
        double ignored = 0.0;
        const int n = ResidStressCount(m_pOwner ? m_pOwner->m_Dimension : -1);
        for (int i = 0; i < n; ++i) feed.Double(ignored, "a ResidStress value");
        feed.Word(token);
    }
    if (token == "IsRod") {
        m_IsRod = true;
        feed.Word(token);
    }
    if (token == "InternalForce") {
        feed.Double(m_InternalForce, "the InternalForce value");
        feed.Word(token);
    }
    if (token == "PropOnNC") {
        m_PropOnNC = true;
        feed.Word(token);
    }
    if (token == "Age") {
        feed.Double(m_Age, "the Age of a truss");
        feed.Word(token);
    }
    // The Maxwell branch's force history (maxwellrecord), and the axial force it made.
    if (token == "MaxwellForce") {
        const int line = feed.LineNumber();
        int count = 0;
        if (feed.Int(count, "the MaxwellForce count")) {
            const std::string refused = maxwellrecord::CountRefusal("truss", m_ID, count);
            if (!refused.empty()) {
                in.Fail(refused);
                return false;
            }
        }
        m_MaxwellForce.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0);
        for (double& v : m_MaxwellForce)
            if (feed.Double(v, "a MaxwellForce value") && !std::isfinite(v)) {
                in.Fail(korvo::Format("truss %d: a MaxwellForce value is no finite number", m_ID));
                return false;
            }
        if (!in.Failed()) maxwellrecord::TakeOrStartFromZero(in, line, "truss", m_ID, 2 * Components(m_pOwner), m_MaxwellForce);
        feed.Word(token);
    }
    if (token == "AxialMaxwellForce") {
        feed.Double(m_AxialMaxwellForce, "the AxialMaxwellForce of a truss");
        feed.Word(token);
    }
    return !in.Failed();
}

void Truss::Write(std::ostream& out)
{
    // A run going on from a snapshot reads the record's numbers back (its age, which a table
    // tonus follows, its growth rate): each reads back as the number the run had.
    const ExactNumbersScope exact(out);
    out << m_ID << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << GetNodeID(0) << '\t' << GetNodeID(1) << '\t';
    PutDouble(out, m_CrossSection);
    out << '\t';
    PutDouble(out, m_GrowthRate);
    out << "\tColor (" << m_Color[0] << ',' << m_Color[1] << ',' << m_Color[2] << ')';
    if (m_ShrinkStep > 0) out << "\tShrinkStep " << m_ShrinkStep;
    if (!m_Description.empty()) {
        // The description ends at the next tab of the record: tabs and line ends inside it
        // cannot be kept and are written as blanks.
        std::string text = m_Description;
        for (char& c : text)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        out << "\tDescription " << text;
    }
    if (m_IsRod) out << "\tIsRod";
    // The sum of the axial forces once a step has computed them; a truss read and written
    // without a step keeps the force its record gave.
    if (m_AxialForcesSet || m_InternalForce == 0.0)
        m_InternalForce = m_AxialMaxwellForce + m_AxialElasticForce + m_AxialViscousForce;
    if (m_InternalForce != 0) {
        out << "\tInternalForce ";
        PutDouble(out, m_InternalForce);
    }
    if (m_PropOnNC) out << " PropOnNC";
    out << "\tAge ";
    PutDouble(out, m_Age);
    maxwellrecord::Write(out, m_MaxwellForce);
    if (m_AxialMaxwellForce != 0.0) {
        out << "\tAxialMaxwellForce ";
        PutDouble(out, m_AxialMaxwellForce);
    }
    out << '\n';
}

// --- Queries ---

bool Truss::ConnectsNodes(int a, int b) const
{
    return m_NodeIDs.size() >= 2 &&
           ((m_NodeIDs[0] == a && m_NodeIDs[1] == b) || (m_NodeIDs[0] == b && m_NodeIDs[1] == a));
}

int Truss::ReplaceNode(int oldId, int newId)
{
    for (int& id : m_NodeIDs)
        if (id == oldId) {
            id = newId;
            return 1;
        }
    return -1;
}

double Truss::GetStrain() const
{
    if (m_NodeIDs.size() < 2) return 0.0;
    const double L = GetLength(m_NodeIDs[0], m_NodeIDs[1]);
    const double L0 = GetInitialLength(m_NodeIDs[0], m_NodeIDs[1]);
    return m_IsRod ? L - L0 : (L - L0) / L0;
}

void Truss::GetConnectedTrusses(std::vector<int>& ids) const
{
    ids.clear();
    if (!m_pOwner || m_NodeIDs.size() < 2) return;
    for (const auto& [id, element] : m_pOwner->m_Elements) {
        if (element.get() == this || !IsOfType<Truss>(element)) continue;
        for (int node : element->m_NodeIDs)
            if (node == m_NodeIDs[0] || node == m_NodeIDs[1]) {
                ids.push_back(id);
                break;
            }
    }
}

void Truss::UpdateDisconnectedFlag(int flag)
{
    if (!m_pOwner || m_NodeIDs.empty()) return;
    Node* node = m_pOwner->FindNode(m_NodeIDs[0]);
    if (!node) return;
    if (flag == 1) {
        if (!node->m_Disconnected) {
            node->m_Disconnected = true;
            Log(korvo::Format("Node %d disconnected from Vitelline\n", node->m_ID));
        }
    } else if (flag == 0) {
        node->m_Disconnected = false;
    }
}

// --- Shared axial helpers ---

void Truss::AddAxialStiffness(const Element& element, Matrix& K, double L, double k)
{
    const int d = Components(element.m_pOwner);
    if (d == 0 || element.m_NodeIDs.size() < 2) return;
    const int a = element.m_NodeIDs[0], b = element.m_NodeIDs[1];
    double n[3] = {0.0, 0.0, 0.0};
    n[0] = element.GetDeltaX(a, b) / L;
    if (d > 1) n[1] = element.GetDeltaY(a, b) / L;
    if (d > 2) n[2] = element.GetDeltaZ(a, b) / L;
    if (d == 1) n[0] = 1.0;   // one degree of freedom: the matrix is k, -k, -k, k
    for (int p = 0; p < d; ++p)
        for (int q = 0; q < d; ++q) {
            const double v = k * n[p] * n[q];
            K[p][q] += v;
            K[d + p][d + q] += v;
            K[p][d + q] -= v;
            K[d + p][q] -= v;
        }
}

void Truss::AddForceAlongLine(const CMekonData& model, std::vector<double>& F, double magnitude, int a, int b)
{
    AddForceAlongLine(F, magnitude, FindById(model.m_Nodes, a), FindById(model.m_Nodes, b), Components(&model));
}

namespace {

// AddForceAlongLine for any number of components (the plane case is written out there).
[[gnu::noinline]] void AddForceAlongLineOf(std::vector<double>& F, double magnitude, const Node* na, const Node* nb, int d)
{
    const int ka = na->GetNodeIndex(), kb = nb->GetNodeIndex();
    double delta[3] = {0.0, 0.0, 0.0};
    double length2 = 0.0;
    for (int p = 0; p < d; ++p) {
        delta[p] = nb->m_Current[p] - na->m_Current[p];
        length2 += delta[p] * delta[p];
    }
    const double length = std::sqrt(length2);
    for (int p = 0; p < d; ++p) {
        const double f = magnitude * delta[p] / length;
        const auto ia = static_cast<std::size_t>(ka) * static_cast<std::size_t>(d) + static_cast<std::size_t>(p);
        const auto ib = static_cast<std::size_t>(kb) * static_cast<std::size_t>(d) + static_cast<std::size_t>(p);
        if (ka >= 0 && ia < F.size()) F[ia] += f;
        if (kb >= 0 && ib < F.size()) F[ib] -= f;
    }
}

}  // namespace

void Truss::AddForceAlongLine(std::vector<double>& F, double magnitude, const Node* na, const Node* nb, int d)
{
    if (d == 0 || !na || !nb) return;
    if (d != 2) {
        AddForceAlongLineOf(F, magnitude, na, nb, d);
        return;
    }
    // The plane models' case (every edge of a tissue at every step), written out.
    AddPlaneForceAlongLine(F.data(), F.size(), magnitude, *na, *nb);
}

// --- Step operations ---

void Truss::Guards(bool& shortGuard, bool& longGuard) const
{
    shortGuard = longGuard = false;
    if (m_NodeIDs.size() < 2) return;
    const double L = GetLength(m_NodeIDs[0], m_NodeIDs[1]);
    const double L0r = m_IsRod ? 1.0 : GetInitialLength(m_NodeIDs[0], m_NodeIDs[1]);
    const double ratio = L / L0r;
    shortGuard = GetMinLengthStiffness() != 0.0 && GetMinLengthFraction() >= ratio;
    longGuard = GetMaxLengthStiffness() != 0.0 && GetMaxLengthFraction() <= ratio;
}

int Truss::GetNumTriplets()
{
    const int d = DofsPerNode();
    if (m_NodeIDs.size() < 2) return 0;
    int g = (GetElasticModulus() != 0.0) + (GetViscosity() != 0.0) + (GetMaxwellModulus() != 0.0);
    bool shortGuard = false, longGuard = false;
    Guards(shortGuard, longGuard);
    g += shortGuard + longGuard;
    return (2 * d) * (2 * d) * g;
}

void Truss::SetStiffness()
{
    if (!m_pOwner || m_NodeIDs.size() < 2) return;
    const int a = m_NodeIDs[0], b = m_NodeIDs[1];
    const double L = GetLength(a, b);
    const double L0r = m_IsRod ? 1.0 : GetInitialLength(a, b);
    const std::size_t size = static_cast<std::size_t>(2 * DofsPerNode());
    for (Matrix* m : {&m_ElasticMatrix, &m_ViscousMatrix, &m_MaxwellMatrix, &m_MinLengthMatrix, &m_MaxLengthMatrix})
        m->assign(size, std::vector<double>(size, 0.0));

    const double E = GetElasticModulus();
    if (E != 0.0) {
        AddAxialStiffness(*this, m_ElasticMatrix, L, E * m_CrossSection / L0r);
        AddToGlobalTriplets(m_ElasticMatrix);
    }
    const double G = GetMaxwellModulus();
    if (G != 0.0) {
        AddAxialStiffness(*this, m_MaxwellMatrix, L, G * m_CrossSection / L0r);
        AddToGlobalTriplets(m_MaxwellMatrix);
    }
    const double viscosity = GetViscosity();
    if (viscosity != 0.0) {
        AddAxialStiffness(*this, m_ViscousMatrix, L, viscosity * m_CrossSection / L0r / m_pOwner->m_CurrentStep);
        AddToGlobalTriplets(m_ViscousMatrix);
    }
    std::vector<double>& tonusForces = m_pOwner->m_TonusForces;
    const double tonus = GetTonus();
    if (tonus != 0.0) AddForceAlongLine(*m_pOwner, tonusForces, tonus * m_CrossSection, a, b);
    const double tableTonus = GetTableTonus();
    if (tableTonus != 0.0) AddForceAlongLine(*m_pOwner, tonusForces, tableTonus, a, b);

    bool isShort = false, isLong = false;
    Guards(isShort, isLong);
    if (isShort) {
        if (m_ReportStiff) {
            Log("Truss" + korvo::Format(" %d", m_ID) + " below min length Making Stiff\n");
            m_ReportStiff = false;
        }
        AddAxialStiffness(*this, m_MinLengthMatrix, L, m_CrossSection * GetMinLengthStiffness() / L0r);
        AddToGlobalTriplets(m_MinLengthMatrix);
    }
    if (GetMaxLengthStiffness() != 0.0) {
        if (isLong) {
            AddAxialStiffness(*this, m_MaxLengthMatrix, L, m_CrossSection * GetMaxLengthStiffness() / L0r);
            AddToGlobalTriplets(m_MaxLengthMatrix);
        }
        UpdateDisconnectedFlag(GetMinLengthFraction() > L / L0r ? 1 : 0);
    }
    const double lengthTonus = GetLengthTonus();
    if (lengthTonus != 0.0 && !isShort)
        AddForceAlongLine(*m_pOwner, tonusForces, lengthTonus * m_CrossSection * L0r / L, a, b);
}

void Truss::SetElasticForce()
{
    if (!m_pOwner || m_NodeIDs.size() < 2) return;
    const int a = m_NodeIDs[0], b = m_NodeIDs[1];
    const int d = Components(m_pOwner);
    const Node* na = m_pOwner->FindNode(a);
    const Node* nb = m_pOwner->FindNode(b);
    if (!na || !nb) return;
    const double L = GetLength(a, b);
    const double L0 = GetInitialLength(a, b);
    const double strain = GetStrain();

    double c = GetElasticModulus();
    if (GetMaxLengthStiffness() != 0.0 && GetMaxLengthFraction() <= L / L0) c += GetMaxLengthStiffness();
    if (GetMinLengthStiffness() != 0.0 && GetMinLengthFraction() >= L / L0) c += GetMinLengthStiffness();
    // A truss with no stiffness at its length (a string gone slack) bears no elastic force: the
    // force of its last taut step stayed in its InternalForce, which a run going on from a
    // snapshot, knowing only the record, did not keep.
    m_AxialElasticForce = 0.0;
    if (c != 0.0) {
        double F = -c * strain * m_CrossSection;
        if (m_MaterialType == 4)
            if (const auto* curve = dynamic_cast<const NLElastic*>(GetMaterial())) F = -curve->GetStress(strain) * m_CrossSection;
        std::vector<double>& forces = m_pOwner->m_ElasticForces;
        for (int p = 0; p < d; ++p) {
            const double weight = m_IsRod ? 1.0 : (nb->m_Current[p] - na->m_Current[p]) / L;
            const auto ia = static_cast<std::size_t>(na->GetNodeIndex()) * static_cast<std::size_t>(d) + static_cast<std::size_t>(p);
            const auto ib = static_cast<std::size_t>(nb->GetNodeIndex()) * static_cast<std::size_t>(d) + static_cast<std::size_t>(p);
            if (na->GetNodeIndex() >= 0 && ia < forces.size()) forces[ia] += weight * F;
            if (d == 1) m_Special1 = weight * F;
            if (nb->GetNodeIndex() >= 0 && ib < forces.size()) forces[ib] -= weight * F;
        }
        m_AxialElasticForce = -F;
    }

    // Axial viscous force from the change of length in this step, over the components of the
    // dimension mode.
    const std::vector<double>& du = m_pOwner->m_StepDisplacements;
    double now2 = 0.0, before2 = 0.0;
    for (int p = 0; p < d; ++p) {
        const auto ia = static_cast<std::size_t>(na->GetNodeIndex()) * static_cast<std::size_t>(d) + static_cast<std::size_t>(p);
        const auto ib = static_cast<std::size_t>(nb->GetNodeIndex()) * static_cast<std::size_t>(d) + static_cast<std::size_t>(p);
        const double ua = ia < du.size() ? du[ia] : 0.0;
        const double ub = ib < du.size() ? du[ib] : 0.0;
        const double now = na->m_Current[p] - nb->m_Current[p];
        const double before = (na->m_Current[p] - ua) - (nb->m_Current[p] - ub);
        now2 += now * now;
        before2 += before * before;
    }
    const double dL = std::sqrt(now2) - std::sqrt(before2);
    m_AxialForcesSet = true;
    m_AxialViscousForce = GetViscosity() * dL / m_pOwner->m_CurrentStep * (m_IsRod ? 1.0 : m_CrossSection / L0);
}

void Truss::SetMaxwellForce()
{
    if (!m_pOwner || m_NodeIDs.size() < 2) return;
    const int d = Components(m_pOwner);
    const std::size_t size = static_cast<std::size_t>(2 * d);
    if (m_MaxwellForce.empty()) m_MaxwellForce.assign(size, 0.0);
    const Node* na = m_pOwner->FindNode(m_NodeIDs[0]);
    const Node* nb = m_pOwner->FindNode(m_NodeIDs[1]);
    if (!na || !nb) return;
    const double G = GetMaxwellModulus();
    const double eta = GetMaxwellViscosity();
    if (G != 0.0 && eta != 0.0 && m_MaxwellMatrix.size() == size && m_MaxwellForce.size() == size) {
        const std::vector<double>& steps = m_pOwner->m_StepDisplacements;
        std::vector<std::size_t> at(size);
        std::vector<double> du(size, 0.0);
        for (int p = 0; p < d; ++p) {
            at[static_cast<std::size_t>(p)] = static_cast<std::size_t>(na->GetNodeIndex()) * size / 2 + static_cast<std::size_t>(p);
            at[static_cast<std::size_t>(d + p)] = static_cast<std::size_t>(nb->GetNodeIndex()) * size / 2 + static_cast<std::size_t>(p);
        }
        for (std::size_t i = 0; i < size; ++i) du[i] = at[i] < steps.size() ? steps[at[i]] : 0.0;
        const double decay = 1.0 - std::exp(-G * m_pOwner->m_CurrentStep / eta);
        std::vector<double>& forces = m_pOwner->m_MaxwellForces;
        for (std::size_t i = 0; i < size; ++i) {
            double f = 0.0;
            for (std::size_t j = 0; j < size; ++j) f += m_MaxwellMatrix[i][j] * du[j];
            m_MaxwellForce[i] = m_MaxwellForce[i] * (1.0 - decay) + f;
            if (at[i] < forces.size()) forces[at[i]] += m_MaxwellForce[i];
        }
    }
    m_AxialForcesSet = true;
    if (m_pOwner->m_Dimension == 1 && m_MaxwellForce.size() >= 2) {
        const double h0 = m_MaxwellForce[0], h1 = m_MaxwellForce[1];
        const double size0 = std::sqrt(h0 * h0 + h1 * h1);
        const double along = h0 * (nb->m_Current[0] - na->m_Current[0]) + h1 * (nb->m_Current[1] - na->m_Current[1]);
        const double m = along < 0.0 ? size0 : -size0;
        m_AxialMaxwellForce = (m_AxialMaxwellForce + m) / 2.0;
    }
}

void Truss::UpdateGeometry() { ShrinkTowardsTarget(m_ShrinkStep, m_ReportShort); }

void Truss::SetBodyForce(const std::vector<double>& force) { AddBarBodyForce(force, m_CrossSection); }
