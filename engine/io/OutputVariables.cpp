#include "engine/io/OutputVariables.h"

#include "engine/io/GroupDisplacements.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <deque>
#include <unordered_map>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>

#include "engine/boundary/BCEdgeChain.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell.h"
#include "engine/driver/StepSystem.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/ExactCast.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/model/EdgeFaceRegistry.h"

namespace {

constexpr int kOutside = 10000001;

// Reals as the history table has always written them: six significant digits, %g style. A
// value that is not a number (a mean over no cells) has no value at that step: "undefined",
// as an item without a value writes, never "-nan".
std::string Real(double v) { return std::isnan(v) ? std::string("undefined") : korvo::Format("%g", v); }
std::string Int(int v) { return korvo::Format("%d", v); }
std::string IntText(const std::string& arg) { return Int(std::atoi(arg.c_str())); }

// The processor time of the process in seconds, through whole milliseconds and single
// precision, as the table's CPU_Time_S column has always been written.
std::string ProcessorSeconds()
{
    const long ms = static_cast<long>(static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC);
    return Real(static_cast<double>(static_cast<float>(static_cast<double>(ms) / 1000.0)));
}

// "3CellEdges" to "14CellEdges", then "15+CellEdges": the bins 3 to 15 of a side-count
// distribution of 16 entries.
std::vector<std::string> EdgeCountLabels()
{
    std::vector<std::string> labels;
    for (int k = 3; k < 15; ++k) labels.push_back(Int(k) + "CellEdges");
    labels.push_back("15+CellEdges");
    return labels;
}

// The multiplier of the step's register entry `index` (0 when there is none), as the items read it.
double RegisterMultiplier(const CMekonData* model, int index)
{
    if (!model || index < 0 || static_cast<std::size_t>(index) >= model->m_Multipliers.size()) return 0.0;
    return model->m_Multipliers[static_cast<std::size_t>(index)];
}

// The force along `axis` (0 x, 1 y) that a node held on a line (a "PointContact_" condition of a
// plane model: one node on its contact's line) takes from it, as a node condition's force is
// minus its multiplier: the line's one equation has the coefficients -n on the node, n the line's
// normal, so the force is the multiplier times n. False when `name` is no such condition or its
// equation is not in this step's register.
bool LineHoldForce(const OutputVariables& o, const std::string& name, int axis, double& value)
{
    const CMekonData* model = o.m_pModel;
    if (!model || axis < 0 || axis > 1) return false;
    const auto it = model->m_BoundaryConditions.find(name);
    if (it == model->m_BoundaryConditions.end()) return false;
    const auto* line = dynamic_cast<const BCEdgeN*>(it->second.get());
    if (!line || line->m_InteriorNodeIDs.size() != 1) return false;
    const int j = o.FindVariableIndex(10, name);
    if (j < 0) return false;
    const Vector2 n = line->GetNormal(line->m_FirstNodeID, line->m_LastNodeID);
    value = RegisterMultiplier(model, j) * (axis == 0 ? n.x : n.y);
    return true;
}

// "ForceX" and "ForceY" of a condition: minus the multiplier of its equation along the axis, or
// for a node held on a line the force the line puts on it; nothing at a step without either.
void PutConditionForce(OutputVariables& o, const std::string& arg, OutputItemSink& s, int axis)
{
    const std::string label = std::string(axis == 0 ? "ConstraintForceX_" : "ConstraintForceY_") + arg;
    const int j = o.FindVariableIndex(axis, arg);
    double held = 0.0;
    if (j < 0 && s.Measuring() && LineHoldForce(o, arg, axis, held)) {
        s.Put(label, [held] { return Real(held); });
        return;
    }
    if (!s.Measuring() || j >= 0) s.Put(label, [&o, j] { return Real(-RegisterMultiplier(o.m_pModel, j)); });
}

}  // namespace

// --- The built-in items --------------------------------------------------------------------
//
// Each item is one Report: it puts its columns in order, each label with the way to its value,
// and the header takes the labels of the same lines a row takes the values of. The values are
// computed only when a row or a section is written (a counter an item reports and resets moves
// only then); an item whose register is missing at a step puts nothing then, and the row
// writes "undefined" under its label.

namespace {

using ReportFunction = void (*)(OutputVariables& o, const std::string& arg, OutputItemSink& sink);

class BuiltinItem : public OutputItem {
public:
    BuiltinItem(ReportFunction report, bool modelShaped, const char* afterLabel)
        : m_Report(report), m_ModelShaped(modelShaped), m_AfterLabel(afterLabel)
    {
    }
    void Report(CMekonData&, OutputVariables& outputs, const std::string& argument, OutputItemSink& sink) override
    {
        if (m_Report) m_Report(outputs, argument, sink);
    }
    bool ModelShaped() const override { return m_ModelShaped; }
    const char* AfterLabel() const override { return m_AfterLabel; }

private:
    ReportFunction m_Report;
    bool m_ModelShaped;
    const char* m_AfterLabel;
};

}  // namespace

std::vector<OutputVariables::Item>& OutputVariables::ItemTable()
{
    // Kept for the program's life, with the table.
    static std::deque<BuiltinItem> objects;
    const auto item = [](const char* word, int code, bool takesArgument, ReportFunction report,
                         bool modelShaped = false, const char* afterLabel = "\t") {
        return Item{word, code, takesArgument, &objects.emplace_back(report, modelShaped, afterLabel)};
    };
    // The register's multiplier of an item's argument (a name, or for 7 a cell id) as the
    // item's code looks it up; -1 when the step has no such register.
    using O = OutputVariables;
    using S = OutputItemSink;
    using A = const std::string&;
    static std::vector<Item> items = {
        item("ForceX", 0, true,
             [](O& o, A arg, S& s) { PutConditionForce(o, arg, s, 0); }),
        item("ForceY", 1, true,
             [](O& o, A arg, S& s) { PutConditionForce(o, arg, s, 1); }),
        item("ForceZ", 2, true,
             [](O& o, A arg, S& s) {
                 const int j = o.FindVariableIndex(2, arg);
                 if (!s.Measuring() || j >= 0) s.Put("ConstraintForceZ_" + arg, [&] { return Real(-o.Multiplier(j)); });
             }),
        item("Pressure", 7, true,
             [](O& o, A arg, S& s) {
                 // The section names the cell by its register's id; the header by the argument.
                 const int j = s.Measuring() ? o.FindVariableIndex(7, arg) : -1;
                 if (j == -1) s.Put("Pressure_" + arg, [] { return std::string("undefined"); });
                 else
                     s.PutColumn("Pressure_" + arg, "Pressure_" + Int(o.m_RegisterIDs[static_cast<std::size_t>(j)]),
                                 [&] { return Real(-o.Multiplier(j)); });
             },
             false, "\t/"),   // the header has always put "/" after a cell's pressure column
        item("Pressure_All", 8, false,
             [](O& o, A, S& s) {
                 // The header names every element; a row has the cells that hold a register at
                 // that step, each under its own element's column.
                 if (!s.Measuring()) {
                     for (const auto& [id, element] : o.m_pModel->m_Elements)
                         s.Put("Pressure_" + Int(id), [] { return std::string(); });
                     return;
                 }
                 for (std::size_t i = 0; i < o.m_RegisterKinds.size() && i < o.m_RegisterIDs.size(); ++i)
                     if (o.m_RegisterKinds[i] == 7)
                         s.Put("Pressure_" + Int(o.m_RegisterIDs[i]),
                               [&] { return Real(-o.Multiplier(static_cast<int>(i))); });
             }),
        item("Proportional", 9, true,
             [](O& o, A arg, S& s) {
                 const int j = o.FindVariableIndex(9, arg);
                 if (!s.Measuring() || j >= 0) s.Put("Proportional_" + arg, [&] { return Real(-o.Multiplier(j)); });
             }),
        item("EdgeForce", 10, true, nullptr),
        item("EdgeForceX", 11, true, nullptr),
        item("EdgeForceY", 12, true, nullptr),
        item("AvgPressure", 13, false,
             [](O& o, A, S& s) {
                 s.Put("AvgPressure", [&] { return Real(o.GetAveragePressure(false)); });
                 s.Put("RMSPressure", [&] { return Real(o.GetAveragePressure(true)); });
             }),
        item("AvgPressureByType", 14, false,
             [](O& o, A, S& s) {
                 double interior = 0.0, plate = 0.0, medium = 0.0;
                 if (s.Measuring()) o.GetAveragePressureByType(interior, plate, medium);
                 s.Put("AvgPressureInterior", [&] { return Real(interior); });
                 s.Put("AvgPressureMedium", [&] { return Real(medium); });
                 s.Put("AvgPressurePlate", [&] { return Real(plate); });
             }),
        item("NumNeighbourChange", 15, false,
             [](O& o, A, S& s) {
                 if (s.Measuring()) {
                     o.TotalNeighbourChange += o.NumNeighbourChange;
                     o.TotalUniqueNeighbourChange += o.NumUniqueNeighbourChange;
                     o.TotalTripletNeighbourChange += o.NumTripletNeighbourChange;
                 }
                 s.Put("NumNeighbourChange", [&] { return Int(o.NumNeighbourChange); });
                 s.Put("TotalNeighbourChange", [&] { return Int(o.TotalNeighbourChange); });
                 s.Put("TotalUniqueNeighbourChange", [&] { return Int(o.TotalUniqueNeighbourChange); });
                 s.Put("TotalTripletNeighbourChange", [&] { return Int(o.TotalTripletNeighbourChange); });
                 if (s.Measuring()) o.NumNeighbourChange = o.NumUniqueNeighbourChange = o.NumTripletNeighbourChange = 0;
             }),
        item("NumPseudopods", 16, false,
             [](O& o, A, S& s) {
                 if (s.Measuring()) {
                     o.NumLivingPseudopods = o.CountPseudopods();
                     o.TotalCreatedPseudopods += o.NumCreatedPseudopods;
                 }
                 s.Put("NumLivingPseudopods", [&] { return Int(o.NumLivingPseudopods); });
                 s.Put("NumCreatedPseudopods", [&] { return Int(o.NumCreatedPseudopods); });
                 s.Put("TotalCreatedPseudopods", [&] { return Int(o.TotalCreatedPseudopods); });
                 s.Put("NumFinishedPseudopods", [&] { return Int(o.TotalCreatedPseudopods - o.NumLivingPseudopods); });
                 s.Put("TotalPseudopodLength", [&] { return Real(o.TotalPseudopodLength); });
                 s.Put("LamellipodWork", [&] { return Real(o.GetLamellipodWork()); });
                 if (s.Measuring()) o.NumCreatedPseudopods = 0;
             }),
        item("CellShape", 17, false,
             [](O& o, A, S& s) {
                 const int dimension = o.m_pModel->m_Dimension;
                 if (s.Measuring()) o.UpdateShapeStatistics(false);
                 if (dimension == 1) {
                     s.Put("Kappa_Average", [&] { return Real(o.Kappa_Average); });
                     s.Put("Alpha_Average", [&] { return Real(o.Alpha_Average); });
                     s.Put("Kappa_Composite", [&] { return Real(o.Kappa_Composite); });
                     s.Put("Alpha_Composite", [&] { return Real(o.Alpha_Composite); });
                 } else if (dimension == 5) {
                     s.Put("Kappa1_Average", [&] { return Real(o.Kappa1_Average); });
                     s.Put("Kappa2_Average", [&] { return Real(o.Kappa2_Average); });
                 }
             }),
        item("CellInfo", 18, true,
             [](O& o, A arg, S& s) {
                 if (o.m_pModel->m_Dimension != 1) return;
                 double kappa = 1.0, alpha = 0.0;
                 int edges = 0;
                 if (s.Measuring()) {
                     Element* element = o.m_pModel->FindElement(std::atoi(arg.c_str()));
                     if (element && IsOfType<Cell2D>(element))
                         static_cast<Cell2D&>(*element).GetEllipseShape(kappa, alpha, edges);
                 }
                 s.Put("Kappa_" + arg, [&] { return Real(kappa); });
                 s.Put("Alpha_" + arg, [&] { return Real(alpha); });
                 s.Put("NumNodes_" + arg, [&] { return Int(edges); });
             }),
        item("MultiCellInfo", 19, true,
             [](O& o, A arg, S& s) {
                 CMekonData& m = *o.m_pModel;
                 if (m.m_Dimension != 1) return;
                 double kappa = 1.0, alpha = 0.0;
                 int count = 0;
                 if (s.Measuring()) {
                     const Element* element = m.FindElement(std::atoi(arg.c_str()));
                     if (element && IsOfType<Cell2D>(element))
                         m.MeasureWoundRegion(std::atoi(arg.c_str()), kappa, alpha, count);
                 }
                 s.Put("WoundKappa_" + arg, [&] { return Real(kappa); });
                 s.Put("WoundAlpha_" + arg, [&] { return Real(alpha); });
                 s.Put("WoundNumNodes_" + arg, [&] { return Int(count); });
             }),
        item("PatchShape", 20, true,
             [](O& o, A arg, S& s) {
                 const int id = std::atoi(arg.c_str());
                 s.Put("Kappa_" + arg, [&] { return Real(o.GetPatchKappa(id)); });
                 s.Put("Alpha_" + arg, [&] { return Real(o.GetPatchAlpha(id)); });
                 s.Put("Density_" + arg, [&] { return Real(o.GetPatchDensity(id)); });
                 s.Put("Area_", [&] { return Real(o.GetTotalCellArea(false, "Normal")); });
             }),
        item("AvgPatchShape", 21, false,
             [](O& o, A, S& s) { s.Put("AvgKappaComp", [&] { return Real(o.GetAveragePatchKappa()); }); }),
        item("EdgeLength", 22, true,
             [](O& o, A arg, S& s) { s.Put("EdgeLength_" + arg, [&] { return Real(o.GetEdgeConditionLength(arg)); }); }),
        item("EdgeAngle", 23, true,
             [](O& o, A arg, S& s) { s.Put("EdgeAngle_" + arg, [&] { return Real(o.GetEdgeConditionAngle(arg)); }); }),
        item("Stretch", 24, true,
             [](O& o, A arg, S& s) { s.Put("Stretch_" + arg, [&] { return Real(o.GetEdgeConditionStretch(arg)); }); }),
        item("StressX", 25, true,
             [](O& o, A arg, S& s) {
                 const int j = o.FindVariableIndex(25, arg);
                 if (!s.Measuring() || j >= 0)
                     s.Put("StressX_" + arg, [&] { return Real(-o.Multiplier(j) / o.GetRangeY()); });
             }),
        item("StressY", 26, true,
             [](O& o, A arg, S& s) {
                 const int j = o.FindVariableIndex(26, arg);
                 if (!s.Measuring() || j >= 0)
                     s.Put("StressY_" + arg, [&] { return Real(-o.Multiplier(j) / o.GetRangeX()); });
             }),
        item("PatchY", 27, false, [](O& o, A, S& s) { s.Put("PatchHeight", [&] { return Real(o.GetRangeY()); }); }),
        item("PatchX", 28, false, [](O& o, A, S& s) { s.Put("PatchWidth", [&] { return Real(o.GetRangeX()); }); }),
        item("AvgStiffness", 29, false,
             [](O& o, A, S& s) { s.Put("AvgStiffness", [&] { return Real(o.GetAverageStiffness()); }); }),
        item("ElemSpecial1", 30, false,
             [](O& o, A, S& s) {
                 for (const auto& [id, element] : o.m_pModel->m_Elements)
                     s.Put(Int(id) + "Special1", [&] { return Real(element->m_Special1); });
             }),
        item("ElemSpecial2", 31, false,
             [](O& o, A, S& s) {
                 for (const auto& [id, element] : o.m_pModel->m_Elements)
                     s.Put(Int(id) + "Special2", [&] { return Real(element->m_Special2); });
             }),
        item("NumCells", 32, false,
             [](O& o, A, S& s) { s.Put("Number_Cells", [&] { return Int(o.CountNormalCells()); }); }),
        item("R", 33, false, [](O& o, A, S& s) { s.Put("R", [&] { return Real(o.m_pModel->CalculateTauRatio()); }); }),
        item("MFLength", 34, false,
             [](O& o, A, S& s) { s.Put("MFLength", [&] { return Real(o.GetTotalEdgeLength()); }); }),
        item("MitosisLength", 35, false,
             [](O& o, A, S& s) {
                 s.Put("TotalMitosisEdgeLength", [&] { return Real(o.TotalMitosisEdgeLength); });
                 s.Put("MitosisWork", [&] { return Real(o.GetMitosisWork()); });
             }),
        item("MFStress", 36, false,
             [](O& o, A, S& s) {
                 s.Put("MFStressX", [&] { return Real(o.GetPatchStressX()); });
                 s.Put("MFStressY", [&] { return Real(o.GetPatchStressY()); });
                 s.Put("MFStressT", [&] { return Real(o.GetPatchStressT()); });
             }),
        item("DetailedMFStress", 37, false,
             [](O& o, A, S& s) {
                 if (s.Measuring()) o.UpdateDetailedMFStress();
                 s.Put("MFStressXAvgCuts", [&] { return Real(o.MFStressXAvgCuts); });
                 s.Put("MFCountXAvgCuts", [&] { return Real(o.MFCountXAvgCuts); });
                 s.Put("MFStressXConstit", [&] { return Real(o.MFStressXConstit); });
                 s.Put("MFStressYAvgCuts", [&] { return Real(o.MFStressYAvgCuts); });
                 s.Put("MFCountYAvgCuts", [&] { return Real(o.MFCountYAvgCuts); });
                 s.Put("MFStressYConstit", [&] { return Real(o.MFStressYConstit); });
                 s.Put("MFStressTAvgCuts", [&] { return Real(o.MFStressTAvgCuts); });
                 s.Put("MFCountTAvgCuts", [&] { return Real(o.MFCountTAvgCuts); });
                 s.Put("MFStressTConstit", [&] { return Real(o.MFStressTConstit); });
                 s.PutSectionOnly("Area_", [&] { return Real(o.GetTotalCellArea(false, "Normal")); });
             }),
        item("PeriodicBoxSize", 38, false,
             [](O& o, A, S& s) {
                 if (s.Measuring()) o.UpdatePeriodicBoxSize();
                 s.Put("XBoxSize", [&] { return Real(o.XBoxSize); });
                 s.Put("YBoxSize", [&] { return Real(o.YBoxSize); });
                 if (o.m_pModel->m_Dimension == 5) s.Put("ZBoxSize", [&] { return Real(o.ZBoxSize); });
             }),
        item("InterfaceStats", 39, false,
             [](O& o, A, S& s) {
                 std::map<std::string, double> areas;
                 std::map<std::string, int> counts;
                 if (o.m_pModel->SumFaceAreasByTypePair(areas, counts) < 0 && s.Measuring())
                     o.SayPartialSums("InterfaceStats", o.m_pModel->LastError());
                 for (const auto& [k, v] : areas) s.Put(k + "_Area", [&] { return Real(v); });
                 for (const auto& [k, v] : counts) s.Put(k + "_Count", [&] { return Int(v); });
             },
             true),
        item("InterfaceStats2D", 40, false,
             [](O& o, A, S& s) {
                 // Lengths, then curvatures (the interfaces' fits), then displacements by
                 // group; a mean over an empty group is 0.
                 CMekonData& m = *o.m_pModel;
                 auto mean = [](double sum, int count) { return count > 0 ? sum / count : 0.0; };
                 std::map<std::string, double> lengths, curvatures, displacements;
                 std::map<std::string, int> lengthCounts, curvatureCounts, displacementCounts;
                 if (m.SumEdgeLengthsByTypePair(lengths, lengthCounts) < 0 && s.Measuring())
                     o.SayPartialSums("InterfaceStats2D", m.LastError());
                 m.SumCurvaturesByTypePair(curvatures, curvatureCounts);
                 ComputeGroupDisplacements(m, displacements, displacementCounts);
                 for (const auto& [k, v] : lengths) s.Put(k + "_Length", [&] { return Real(v); });
                 for (const auto& [k, v] : lengthCounts) s.Put(k + "_Count", [&] { return Int(v); });
                 // (Looking a group's count up adds the group to the counts when it has none:
                 // the count columns after these name it too.)
                 for (const auto& [k, v] : curvatures) {
                     const double average = mean(v, curvatureCounts[k]);
                     s.Put(k + "_AvgCurvature", [&] { return Real(average); });
                 }
                 for (const auto& [k, v] : curvatureCounts) s.Put(k + "_CurvCount", [&] { return Int(v); });
                 for (const auto& [k, v] : displacements) {
                     const double average = mean(v, displacementCounts[k]);
                     s.Put(k + "_AvgDisplacement", [&] { return Real(average); });
                 }
                 for (const auto& [k, v] : displacementCounts) s.Put(k + "_DisplacementCount", [&] { return Int(v); });
             },
             true),
        item("AngleStats2D", 41, false,
             [](O& o, A, S& s) {
                 s.Put("TripletAngleErrors", [&] { return Real(o.m_pModel->GetMedianJunctionAngleError()); });
             }),
        item("ShapeStats", 42, false,
             [](O& o, A, S& s) {
                 std::map<std::string, double> table;
                 o.m_pModel->GetCurvatureStatistics(table);
                 for (const auto& [k, v] : table) s.Put(k, [&] { return Real(v); });
             },
             true),
        item("PShapeStats", 43, false,
             [](O& o, A, S& s) {
                 std::map<std::string, double> table;
                 o.m_pModel->GetAverageCurvatures(table);
                 for (const auto& [k, v] : table) s.Put(k, [&] { return Real(v); });
             },
             true),
        item("EShapeStats", 44, false,
             [](O& o, A, S& s) {
                 std::map<std::string, double> table;
                 o.m_pModel->GetPlaneCurvatureStatistics(table);
                 for (const auto& [k, v] : table) s.Put(k, [&] { return Real(v); });
             },
             true),
        item("NumEdgesHistogram", 45, false,
             [](O& o, A, S& s) {
                 CMekonData& m = *o.m_pModel;
                 double all[16] = {};
                 if (s.Measuring()) m.GetEdgeCountHistogram(all, 16);
                 const std::vector<std::string> labels = EdgeCountLabels();
                 for (int k = 3; k < 16; ++k) s.Put(labels[static_cast<std::size_t>(k - 3)], [&] { return Real(all[k]); });
                 s.Put("NumDividingCells", [&] { return Int(static_cast<int>(m.m_DivisionHistogram[0])); });
                 for (int k = 3; k < 16; ++k)
                     s.Put(labels[static_cast<std::size_t>(k - 3)],
                           [&] { return Real(m.m_DivisionHistogram[static_cast<std::size_t>(k)]); });
             }),
        item("VolumeStats", 46, false,
             [](O& o, A, S& s) {
                 std::map<std::string, double> volumes;
                 if (o.m_pModel->SumCellVolumesByType(volumes) < 0 && s.Measuring())
                     o.SayPartialSums("VolumeStats", o.m_pModel->LastError());
                 for (const auto& [k, v] : volumes) s.Put(k + "_Vol", [&] { return Real(v); });
             },
             true),
        item("AccEulerStats", 47, false,
             [](O& o, A, S& s) {
                 std::map<std::string, int> faces, edges, vertices;
                 o.m_pModel->CountFacesEdgesVerticesByType(faces, edges, vertices);
                 for (const auto& [k, v] : faces) s.Put(k + "_F", [&] { return Int(v); });
                 for (const auto& [k, v] : edges) s.Put(k + "_E", [&] { return Int(v); });
                 for (const auto& [k, v] : vertices) s.Put(k + "_V", [&] { return Int(v); });
             },
             true),
        item("AvgEulerStats", 48, false, nullptr),
        item("RedDCLStats", 49, false,
             [](O& o, A, S& s) {
                 double distance = 0.0, perCell = 0.0;
                 if (o.m_pModel->SampleRedCells3D(distance, perCell, 30.0) > 0) {
                     s.Put("RedDCL", [&] { return Real(distance); });
                     s.Put("AvgCoord", [&] { return Real(perCell); });
                 }
             },
             true),
        item("CellHeight", 50, true,
             [](O& o, A arg, S& s) {
                 s.Put("CellHeight_" + IntText(arg), [&] { return Real(o.m_pModel->GetCellHeight(std::atoi(arg.c_str()))); });
             }),
        item("AvgCellHeight", 51, false,
             [](O& o, A, S& s) {
                 std::map<std::string, std::vector<double>> heights;
                 o.m_pModel->CollectCellHeightsByType(heights);
                 const EngineUtil util;
                 for (const auto& [k, list] : heights) {
                     double mean = 0.0, sd = 0.0, min = 0.0, max = 0.0, rms = 0.0;
                     util.VectorStatistics(list, mean, sd, min, max, rms);
                     // The statistics give 0 for a single value; the mean of one height is that height.
                     if (list.size() == 1) mean = list.front();
                     s.PutColumn("CellHeight_" + k + "_Mean", "CellHeight_" + k + "Mean", [&] { return Real(mean); });
                     s.PutColumn("CellHeight_" + k + "_SDev", "CellHeight_" + k + "SDev", [&] { return Real(sd); });
                 }
             },
             true),
        item("NodePos", 52, true,
             [](O& o, A arg, S& s) {
                 const int dimension = o.m_pModel->m_Dimension;
                 const Node* node = o.m_pModel->FindNode(std::atoi(arg.c_str()));
                 const std::string id = IntText(arg);
                 auto at = [&](int axis) { return node ? Real(node->m_Current[axis]) : std::string("undefined"); };
                 if (dimension == 1 || dimension == 5) {
                     s.Put("NodeX_" + id, [&] { return at(0); });
                     s.Put("NodeY_" + id, [&] { return at(1); });
                 }
                 if (dimension == 5) s.Put("NodeZ_" + id, [&] { return at(2); });
             }),
        item("CellPos", 53, true,
             [](O& o, A arg, S& s) {
                 if (o.m_pModel->m_Dimension != 1) return;
                 const Element* element = o.m_pModel->FindElement(std::atoi(arg.c_str()));
                 const std::string id = IntText(arg);
                 const Vector2 c = element && s.Measuring() ? element->GetNodeCentroid() : Vector2();
                 s.Put("CellX_" + id, [&] { return element ? Real(c.x) : std::string("undefined"); });
                 s.Put("CellY_" + id, [&] { return element ? Real(c.y) : std::string("undefined"); });
             }),
        item("MeshCentroid", 54, false,
             [](O& o, A, S& s) {
                 const Vector2 c = s.Measuring() ? o.m_pModel->GetCellAreaCentroid() : Vector2();
                 s.Put("MeshCentroidX", [&] { return Real(c.x); });
                 s.Put("MeshCentroidY", [&] { return Real(c.y); });
             }),
        item("TensionTable", 55, false,
             [](O& o, A, S& s) {
                 // Without an "ECCell1" cell control (or one without cell types) the table has
                 // no entries to report: "undefined" keeps the row aligned with its header.
                 const auto& controls = o.m_pModel->m_ElementControls;
                 const auto it = controls.find("ECCell1");
                 const auto* control = it == controls.end() ? nullptr : dynamic_cast<const ECCell*>(it->second.get());
                 const bool known = control && !control->m_CellTypeNames.empty();
                 s.Put("CellTonus11", [&] {
                     if (!known) return std::string("undefined");
                     const std::string& t = control->m_CellTypeNames.front();
                     return Real(control->GetEdgeProperty(t, t));
                 });
                 s.Put("CellTonus1M", [&] {
                     if (!known) return std::string("undefined");
                     return Real(control->GetEdgeProperty(control->m_CellTypeNames.front(), "Medium"));
                 });
             }),
        item("Area", 56, true,
             [](O& o, A arg, S& s) {
                 s.Put("Area" + arg, [&] {
                     Element* element = o.m_pModel->FindElement(std::atoi(arg.c_str()));
                     // The element's size: one listed clockwise (a negative signed area) reports
                     // as its mirror image does.
                     double area = -1.0;
                     if (element && IsOfType<Cell2D>(element))
                         area = std::fabs(static_cast<Cell2D&>(*element).CalculateArea());
                     else if (element)
                         area = std::fabs(element->GetPolygonArea());
                     return Real(area);
                 });
             }),
        item("NodeNodeDistance", 57, true,
             [](O& o, A arg, S& s) { s.Put("Distance_" + arg, [&] { return Real(o.GetNodeNodeDistance(arg)); }); }),
        item("VFMSummary", 58, true,
             [](O& o, A arg, S& s) {
                 double values[4] = {0.0, 0.0, 0.0, 0.0};
                 if (s.Measuring())
                     o.m_pModel->GetWoundTensionAverages(std::atoi(arg.c_str()), values[0], values[1], values[2], values[3]);
                 static const char* const names[4] = {"AvgVFMWoundBorderTension_", "AvgVFMBorderBorderTension_",
                                                      "AvgVFMBorderNormalTension_", "AvgVFMNormalNormalTension_"};
                 for (int k = 0; k < 4; ++k)
                     s.PutColumn(names[k] + arg, names[k] + IntText(arg), [&] { return Real(values[k]); });
             }),
        item("GeometricParameters", 59, false,
             [](O& o, A, S& s) {
                 double circM = 0, circS = 0, crinM = 0, crinS = 0, wedgeM = 0, wedgeS = 0, isoM = 0, isoS = 0;
                 double woundArea = 0, ring1 = 0, woundCirc = 0, woundCrin = 0, ring2 = 0;
                 if (s.Measuring())
                     o.m_pModel->GetWoundShapeStatistics(circM, circS, crinM, crinS, wedgeM, wedgeS, isoM, isoS,
                                                         woundArea, ring1, woundCirc, woundCrin, ring2);
                 const std::pair<const char*, double*> columns[] = {
                     {"CircularityAvg", &circM},    {"CircularitySDev", &circS},   {"WedgenessAvg", &wedgeM},
                     {"WedgenessSDev", &wedgeS},    {"IsoAngularityAvg", &isoM},   {"IsoAngularitySDev", &isoS},
                     {"CrinularityAvg", &crinM},    {"CrinularitySDev", &crinS},   {"WoundArea", &woundArea},
                     {"Ring1Area", &ring1},         {"Ring2Area", &ring2},         {"WoundCircularity", &woundCirc},
                     {"WoundCrinularity", &woundCrin}};
                 for (const auto& [label, value] : columns) s.Put(label, [&] { return Real(*value); });
             }),
        item("CWCurv", 60, true,
             [](O& o, A arg, S& s) {
                 s.Put("CWCurv" + arg, [&] {
                     double curvature = 0.0;   // the ring-1 curvature of a "Ring1" cell, else 0
                     Element* element = o.m_pModel->FindElement(std::atoi(arg.c_str()));
                     if (element && IsOfType<Cell2D>(element))
                         static_cast<Cell2D&>(*element).GetRing1Curvature(curvature);
                     return Real(curvature);
                 });
             }),
        item("WoundInfo", 61, false,
             [](O& o, A, S& s) {
                 std::vector<std::vector<int>> clusters;
                 o.m_pModel->GroupCellsOfType("Wound", clusters);
                 for (std::size_t k = 0; k < clusters.size(); ++k) {
                     double perimeter = 0.0, area = 0.0, kappa = 0.0, alpha = 0.0;
                     int edges = 0, neighbours = 0;
                     o.MeasureCellGroup("Wound", clusters[k], perimeter, area, kappa, alpha, edges, neighbours);
                     const std::string w = "Wound" + Int(static_cast<int>(k) + 1);
                     s.Put(w + "Area", [&] { return Real(area); });
                     s.Put(w + "Perimeter", [&] { return Real(perimeter); });
                     s.Put(w + "Kappa", [&] { return Real(kappa); });
                     s.Put(w + "Alpha", [&] { return Real(alpha); });
                     s.Put(w + "NumEdges", [&] { return Int(edges); });
                     s.Put(w + "NumCells", [&] { return Int(neighbours); });
                 }
             },
             true),
        item("Energy", 62, false, [](O& o, A, S& s) { s.Put("Energy", [&] { return Real(o.GetTotalEdgeEnergy()); }); }),
        item("ProtrusionShapeMeasures", 63, false,
             [](O& o, A, S& s) {
                 for (const auto& [id, element] : o.m_pModel->m_Elements) {
                     if (!IsOfType<Cell2D>(element)) continue;
                     auto& cell = static_cast<Cell2D&>(*element);
                     if (cell.m_LamellipodSource == 0) continue;
                     double aspect = 0.0, angle = 0.0;
                     int edges = 0;
                     cell.GetEllipseShape(aspect, angle, edges);
                     s.Put("MinAngle_" + Int(id), [&] { return Real(cell.GetMinJunctionAngle()); });
                     s.Put("AspectRatio_" + Int(id), [&] { return Real(aspect); });
                 }
             },
             true),
    };
    return items;
}

namespace {

// The words and objects of registered items, kept while the program runs.
std::deque<std::string>& RegisteredWords()
{
    static std::deque<std::string> words;
    return words;
}
std::deque<std::unique_ptr<OutputItem>>& RegisteredObjects()
{
    static std::deque<std::unique_ptr<OutputItem>> objects;
    return objects;
}

}  // namespace

const std::vector<OutputVariables::Item>& OutputVariables::Items() { return ItemTable(); }

bool OutputVariables::AddItem(const std::string& word, int code, bool takesArgument, std::unique_ptr<OutputItem> object)
{
    // Codes up to 63 are the built-in items' (3 to 6 unused but kept out too).
    if (code <= 63 || word.empty() || !object || FindItem(word) || FindItem(code)) return false;
    const char* kept = RegisteredWords().emplace_back(word).c_str();
    OutputItem* keptObject = RegisteredObjects().emplace_back(std::move(object)).get();
    ItemTable().push_back({kept, code, takesArgument, keptObject});
    return true;
}

const OutputVariables::Item* OutputVariables::FindItem(const std::string& word)
{
    for (const Item& item : Items())
        if (word == item.word) return &item;
    return nullptr;
}

const OutputVariables::Item* OutputVariables::FindItem(int code)
{
    for (const Item& item : Items())
        if (item.code == code) return &item;
    return nullptr;
}

std::string OutputVariables::CheckOutputList(const CMekonData& model)
{
    // An item that comes without its measure says what it needs (every built-in item is
    // computed now).
    for (int code : model.m_Controls.m_OutputTypes) {
        const Item* item = FindItem(code);
        const char* what = item && item->object ? item->object->Needs(model) : nullptr;
        if (!what) continue;
        return model.m_FileName + ": the output variable \"" + item->word +
               "\" cannot be reported by this version of the engine: it needs " + what;
    }
    return {};
}

bool OutputVariables::ArgumentIsElementId(int code)
{
    // Pressure, CellInfo, MultiCellInfo, PatchShape, CellHeight, CellPos, Area, VFMSummary, CWCurv.
    static constexpr int kCodes[] = {7, 18, 19, 20, 50, 53, 56, 58, 60};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

std::string OutputVariables::MissingElementWarnings(const CMekonData& model)
{
    const std::vector<int>& codes = model.m_Controls.m_OutputTypes;
    const std::vector<std::string>& arguments = model.m_Controls.m_OutputArguments;
    std::string said;
    for (std::size_t k = 0; k < codes.size() && k < arguments.size(); ++k) {
        if (!ArgumentIsElementId(codes[k])) continue;
        const std::string& arg = arguments[k];
        char* end = nullptr;
        const long id = std::strtol(arg.c_str(), &end, 10);
        if (arg.empty() || *end != '\0' || model.FindElement(static_cast<int>(id))) continue;
        const Item* item = FindItem(codes[k]);
        said += korvo::Format("WARNING the output \"%s %s\" names element %s, which the model does not hold: its "
                              "columns hold placeholders while the element is missing (a cell renumbered since the "
                              "output list was made keeps its old id there)\n",
                              item ? item->word : "?", arg.c_str(), arg.c_str());
    }
    return said;
}

void OutputVariables::SayPartialSums(const std::string& item, const std::string& why)
{
    if (!m_PartialSumsSaid.insert(item).second) return;
    MessageLog::Instance()->Write("WARNING " + item + ": " + why +
                                  "; the sums of the row stop there and hold only what came before it (said "
                                  "once a run)\n");
}

void OutputVariables::AddRegister(const std::string& name, int id, int kind)
{
    m_RegisterNames.push_back(name);
    m_RegisterIDs.push_back(id);
    m_RegisterKinds.push_back(kind);
    ++m_RegisterChanges;
}

void OutputVariables::ClearRegisters()
{
    m_RegisterNames.clear();
    m_RegisterIDs.clear();
    m_RegisterKinds.clear();
    m_VerifiedCount = 0;
    ++m_RegisterChanges;
}

namespace {

std::string RegisterKey(int kind, const std::string& name) { return std::to_string(kind) + ' ' + name; }

}  // namespace

std::size_t OutputVariables::IndexRegisters() const
{
    const std::size_t n = std::min({m_RegisterKinds.size(), m_RegisterIDs.size(), m_RegisterNames.size()});
    if (m_SeenChanges == m_RegisterChanges && m_VerifiedCount == n) return n;
    // The registers known to match need no comparison; from there on, the first that differs
    // from the indexed one (or lies past them) is where the index is built again.
    const std::size_t indexed = m_IndexedNames.size();
    std::size_t first = std::min(m_VerifiedCount, n);
    while (first < n && first < indexed && m_RegisterKinds[first] == m_IndexedKinds[first] &&
           m_RegisterIDs[first] == m_IndexedIDs[first] && m_RegisterNames[first] == m_IndexedNames[first])
        ++first;
    if (first < n) {
        // The keys of the indexed registers from `first` on that point there go; a key whose
        // first register lies before `first` still points at it.
        for (std::size_t i = first; i < indexed; ++i) {
            if (m_IndexedKinds[i] == 7)
                if (const auto it = m_IndexByID.find(m_IndexedIDs[i]);
                    it != m_IndexByID.end() && static_cast<std::size_t>(it->second) >= first)
                    m_IndexByID.erase(it);
            if (const auto it = m_IndexByName.find(RegisterKey(m_IndexedKinds[i], m_IndexedNames[i]));
                it != m_IndexByName.end() && static_cast<std::size_t>(it->second) >= first)
                m_IndexByName.erase(it);
        }
        m_IndexedNames.resize(first);
        m_IndexedIDs.resize(first);
        m_IndexedKinds.resize(first);
        for (std::size_t i = first; i < n; ++i) {
            const int index = static_cast<int>(i);
            if (m_RegisterKinds[i] == 7) m_IndexByID.emplace(m_RegisterIDs[i], index);
            m_IndexByName.emplace(RegisterKey(m_RegisterKinds[i], m_RegisterNames[i]), index);
            m_IndexedNames.push_back(m_RegisterNames[i]);
            m_IndexedIDs.push_back(m_RegisterIDs[i]);
            m_IndexedKinds.push_back(m_RegisterKinds[i]);
        }
    }
    m_VerifiedCount = n;
    m_SeenChanges = m_RegisterChanges;
    return n;
}

int OutputVariables::FindVariableIndex(int code, const std::string& name) const
{
    if (code == 8 || (code >= 13 && code <= 24) || (code >= 27 && code <= 63)) return 0;
    const std::size_t present = IndexRegisters();
    // A key whose register lies past the present lists is not among them (nor, as they match
    // the indexed ones up to there, anywhere before).
    const auto found = [present](int index) { return static_cast<std::size_t>(index) < present ? index : -1; };
    if (code == 7) {
        auto it = m_IndexByID.find(std::atoi(name.c_str()));
        return it == m_IndexByID.end() ? -1 : found(it->second);
    }
    const int kind = code == 25 ? 0 : code == 26 ? 1 : code;
    auto it = m_IndexByName.find(RegisterKey(kind, name));
    return it == m_IndexByName.end() ? -1 : found(it->second);
}

double OutputVariables::Multiplier(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_pModel->m_Multipliers.size()) return 0.0;
    return m_pModel->m_Multipliers[static_cast<std::size_t>(index)];
}

double OutputVariables::GetConstraintMultiplier(const std::string& name) const
{
    const int j = FindVariableIndex(9, name);
    return j < 0 ? 0.0 : Multiplier(j);
}

// --- Measures -------------------------------------------------------------------------

void OutputVariables::NodeExtent(int axis, double& lo, double& hi) const
{
    lo = hi = 0.0;
    if (m_pModel->m_Nodes.empty()) return;
    lo = hi = m_pModel->m_Nodes.begin()->second->m_Current[axis];
    for (const auto& [id, node] : m_pModel->m_Nodes) {
        lo = std::min(lo, node->m_Current[axis]);
        hi = std::max(hi, node->m_Current[axis]);
    }
}

double OutputVariables::GetRangeX() const
{
    double lo = 0.0, hi = 0.0;
    NodeExtent(0, lo, hi);
    return hi - lo;
}

double OutputVariables::GetRangeY() const
{
    double lo = 0.0, hi = 0.0;
    NodeExtent(1, lo, hi);
    return hi - lo;
}

double OutputVariables::GetTotalCellArea(bool onlyType, const std::string& typeName)
{
    // Each cell counts with its size, whichever way round it is listed, so a tissue listed
    // clockwise sums to the area of its mirror image.
    double total = 0.0;
    for (const auto& [id, element] : m_pModel->m_Elements) {
        if (IsOfType<Cell>(element)) {
            total += std::fabs(element->GetPolygonArea());
        } else if (IsOfType<Cell2D>(element)) {
            auto& cell = static_cast<Cell2D&>(*element);
            if (!onlyType || cell.m_CellType == typeName) total += std::fabs(cell.CalculateArea());
        } else if (IsOfType<Cell2DXYZ>(element)) {
            // A cell of a surface keeps the area of its own plane, taken at its geometry update
            // (the plane polygon area of Cell2D does not apply to it); every one counts.
            total += std::fabs(static_cast<const Cell2DXYZ&>(*element).m_Area);
        }
    }
    return total;
}

double OutputVariables::GetEdgeMapLengthStats(double& count, double& mean) const
{
    double total = 0.0;
    count = 0.0;
    for (const auto& [id, edge] : m_pModel->m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
        const double length = edge->GetLength();
        // A border edge counts half whichever of its two cells is the outside: a file may name
        // the outside first, and the same tissue must give the same length.
        if (e && (e->m_Cell2 == kOutside || e->m_Cell1 == kOutside)) {
            total += 0.5 * length;
            count += 0.5;
        } else {
            total += length;
            count += 1.0;
        }
    }
    mean = total / count;
    return total;
}

namespace {

// Total length of the edges of the Cell elements: an edge shared by two cells once (by the
// cell of the smaller id), an edge towards the medium with half its length. `count` adds 1 per
// edge counted (0.5 for a halved one).
double CellEdgeLength(const CMekonData& model, double& count)
{
    double total = 0.0;
    count = 0.0;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = korvo::DownCast<const Cell>(element.get());
        if (!cell) continue;
        const int n = static_cast<int>(cell->m_NodeIDs.size());
        for (int i = 0; i < n && i < static_cast<int>(cell->m_Neighbours.size()); ++i) {
            const int neighbour = cell->m_Neighbours[static_cast<std::size_t>(i)];
            if (static_cast<unsigned>(neighbour) <= static_cast<unsigned>(cell->m_ID)) continue;
            const double length = cell->GetNodeDistance(cell->GetNodeID(i), cell->GetNodeID(i + 1));
            const bool medium = neighbour == Cell::kMedium;
            total += medium ? 0.5 * length : length;
            count += medium ? 0.5 : 1.0;
        }
    }
    return total;
}

}  // namespace

double OutputVariables::GetTotalEdgeLength()
{
    // Cell2D models keep their edges in the edge map; Cell elements walk their own node lists.
    for (const auto& [id, element] : m_pModel->m_Elements)
        if (IsOfType<Cell2D>(element) || IsOfType<Cell2DXYZ>(element)) {
            double count = 0.0, mean = 0.0;
            return GetEdgeMapLengthStats(count, mean);
        }
    double count = 0.0;
    return CellEdgeLength(*m_pModel, count);
}

double OutputVariables::GetEdgeLengthStats(double& count, double& mean)
{
    for (const auto& [id, element] : m_pModel->m_Elements)
        if (IsOfType<Cell2D>(element)) return GetEdgeMapLengthStats(count, mean);
    const double total = CellEdgeLength(*m_pModel, count);
    mean = total / count;
    return total;
}

int OutputVariables::CountNormalCells() const { return m_pModel->CountCells(false, false, "Normal"); }

double OutputVariables::GetAverageCellRadius()
{
    const int count = CountNormalCells();
    if (count == 0) return 20.0;
    const double area = std::fabs(GetTotalCellArea(false, "Normal"));
    return std::sqrt(area / count / 3.14159265359);
}

int OutputVariables::CountPseudopods() const
{
    // Every kind of living pseudopod: node-based cells', 2D edges', 3D faces' and the
    // lamellipodia that run between 3D cells along their edges.
    // The rules ask at every pass, over models of many sub-elements: the kinds are told apart
    // by their exact types first (no class derives from Cell or CSEdge3DA).
    int count = 0;
    for (const auto& [id, element] : m_pModel->m_Elements)
        if (IsOfType<Cell>(*element) && static_cast<const Cell&>(*element).m_Pseudopod) ++count;
    for (const auto& [id, edge] : m_pModel->m_Edges) {
        if (IsOfType<CSEdge3DA>(*edge)) {
            if (static_cast<const CSEdge3DA&>(*edge).m_LamellipodActive) ++count;
        } else if (const auto* e = korvo::DownCast<const CSEdge2DA>(edge.get()); e && e->m_Lamellipod) {
            ++count;
        }
    }
    for (const auto& [id, face] : m_pModel->m_Faces)
        if (const auto* f = korvo::DownCast<const CSFace3DA>(face.get()); f && f->m_Filopod) ++count;
    return count;
}

double OutputVariables::GetAverageStiffness() const
{
    const CMekonData& m = *m_pModel;
    if (!m.m_pStepSystem) return -1.0;
    const StepSystem::AssembledMatrix K = m.m_pStepSystem->Assembled();
    if (K.columnStarts.empty() || K.values.empty()) return -1.0;
    // The node unknowns come first: their columns end where column nE starts.
    const std::size_t column = std::min(static_cast<std::size_t>(std::max(0, m.m_TotalDofs)), K.columnStarts.size() - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(std::max<StepSystem::AssembledMatrix::Index>(0, K.columnStarts[column])),
                                   K.values.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < k; ++i) sum += std::fabs(K.values[i]);
    return sum / static_cast<double>(k);
}

double OutputVariables::GetTotalEdgeEnergy() const
{
    double total = 0.0;
    const EdgeTonusReader tonus(*m_pModel);
    for (const auto& [id, edge] : m_pModel->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) total += e->GetLength() * tonus.Tonus(*e);
    return total;
}

double OutputVariables::GetAverageEdgeTonus() const
{
    double total = 0.0;
    int count = 0;
    const EdgeTonusReader tonus(*m_pModel);
    for (const auto& [id, edge] : m_pModel->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && IsOfType<CSEdge2DA>(edge)) {
            total += tonus.Tonus(*e);
            ++count;
        }
    return total / count;
}

double OutputVariables::GetLamellipodWork() const
{
    double total = 0.0;
    for (const auto& [id, edge] : m_pModel->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) total += e->GetLamellipodWork();
    return total;
}

double OutputVariables::GetMitosisWork() const
{
    double total = 0.0;
    for (const auto& [id, edge] : m_pModel->m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get())) total += e->GetDivisionEdgeWork();
    return total;
}

double OutputVariables::GetNodeNodeDistance(const std::string& pair) const
{
    const std::size_t dash = pair.find('-');
    const int a = std::atoi(pair.substr(0, dash).c_str());
    const int b = dash == std::string::npos ? a : std::atoi(pair.substr(dash + 1).c_str());
    const Node* node = m_pModel->FindNode(a);
    if (!node || !m_pModel->FindNode(b)) return -1.0;
    return node->DistanceToNode(b);
}

namespace {

// The edge condition (EdgeN or EdgeTN) of that name; nullptr for another type or no condition.
const BCEdgeChain* FindEdgeCondition(const CMekonData& model, const std::string& name)
{
    const auto it = model.m_BoundaryConditions.find(name);
    if (it == model.m_BoundaryConditions.end()) return nullptr;
    return dynamic_cast<const BCEdgeChain*>(it->second.get());
}

}  // namespace

double OutputVariables::GetEdgeConditionLength(const std::string& name) const
{
    const BCEdgeChain* c = FindEdgeCondition(*m_pModel, name);
    return c ? c->GetCurrentLength() : 0.0;
}

double OutputVariables::GetEdgeConditionAngle(const std::string& name) const
{
    const BCEdgeChain* c = FindEdgeCondition(*m_pModel, name);
    return c ? c->GetAngle() : 0.0;
}

double OutputVariables::GetEdgeConditionStretch(const std::string& name) const
{
    const BCEdgeChain* c = FindEdgeCondition(*m_pModel, name);
    return c ? c->GetStretch() : 0.0;
}

// --- Written forms --------------------------------------------------------------------

namespace {

// The last header line of a step table (the line that starts its columns with "Time" and
// "CPU_Time_S"), with its line end; empty when it has none.
std::string LastHistoryHeader(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line, last;
    // Only the start of a line is kept: a line longer than any header (a damaged or sparse
    // file of zeros, one line of gigabytes) is read through without being held.
    constexpr std::size_t kLongestHeader = std::size_t(16) << 20;
    char chunk[1 << 16];
    bool whole = true;   // the line so far is kept whole
    while (in) {
        in.getline(chunk, sizeof chunk);
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        const bool ended = !in.fail() || in.eof();   // a line end was taken, or the file ended
        // gcount counts the line end taken, which getline does not store.
        const std::size_t stored = (!in.fail() && !in.eof()) ? got - 1 : got;
        if (whole && line.size() + stored <= kLongestHeader) line.append(chunk, stored);
        else whole = false;
        if (in.fail() && !in.eof()) in.clear();   // the chunk filled before the line ended
        if (ended || in.eof()) {
            if (whole && line.rfind("Time\tCPU_Time_S\t", 0) == 0) last = line + "\n";
            line.clear();
            whole = true;
            if (in.eof()) break;
        }
    }
    return last;
}

// The time field of the last line of a step table ("" for an empty table). Only the start of
// each line is held (a row's time is short), and only a regular file is read.
std::string LastRowTime(const std::string& path)
{
    constexpr std::size_t kKept = 64;
    std::string line, last;
    bool empty = true;
    korvo::ReadInputPieces(path, [&](std::size_t, std::string_view piece, bool ends) {
        if (ends && !piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
        empty = empty && piece.empty();
        line.append(piece.substr(0, kKept - std::min(kKept, line.size())));
        if (ends) {
            if (!empty) last = line;
            line.clear();
            empty = true;
        }
        return true;
    });
    return last.substr(0, last.find('\t'));
}

}  // namespace

void CMekonData::StartStepTableRowCount()
{
    const double time = m_Controls.m_ActiveTime;
    if (m_RunGoesOn) {
        m_LastRowExactTime = time;
        m_LastRowTimeText = Real(time);
        m_RowsAtLastRowTime = std::max(1, m_Controls.m_StepTableRowsAtTime);
    } else {
        m_LastRowExactTime = std::numeric_limits<double>::quiet_NaN();
        m_LastRowTimeText.clear();
        m_RowsAtLastRowTime = 0;
    }
}

void CMekonData::NoteStepTableRow(double time, const std::string& text)
{
    // The row of the time the last was written at is that row again (a run going on writing
    // the row of the state it starts from, in a folder of its own).
    if (time == m_LastRowExactTime) return;
    // A count given by a snapshot stops short of the largest int rather than pass it.
    m_RowsAtLastRowTime = text == m_LastRowTimeText ? std::min(m_RowsAtLastRowTime, INT_MAX - 1) + 1 : 1;
    m_LastRowExactTime = time;
    m_LastRowTimeText = text;
}

int CMekonData::StepTableRowAt(double time) const
{
    if (time == m_LastRowExactTime) return m_RowsAtLastRowTime;
    return Real(time) == m_LastRowTimeText ? std::min(m_RowsAtLastRowTime, INT_MAX - 1) + 1 : 1;
}

int CMekonData::OpenHistoryTable()
{
    if (m_FileName.empty()) {
        MessageLog::Instance()->Write("Cannot Create or Open file : the model has no file name to name its history table after\n");
        return -1;
    }
    m_HistoryFileName = RunFileBase() + ".xls";
    std::error_code ec;
    const bool exists = std::filesystem::exists(m_HistoryFileName, ec);
    if (!OpenVariablesFile(m_HistoryStream, m_HistoryFileName, exists)) return -1;
    m_HistoryOpen = true;
    // A run going on adds to the table of the run it goes on from, whose last row is, for a
    // run stopped and taken up again where it lies, the row of the state the run starts from.
    m_HistoryLastRowTime = exists && m_RunGoesOn ? LastRowTime(m_HistoryFileName) : std::string();
    if (!exists) {
        m_pOutputVariables->WriteHistoryHeader(m_HistoryStream);
        m_HistoryStream.flush();
    } else {
        // The rows appended to an earlier table line up with the columns its header names. When
        // the run's items name other columns (an item added or taken away since), the table
        // gets the run's own header first, so every row stays under the header it belongs to.
        std::ostringstream header;
        m_pOutputVariables->WriteHistoryHeader(header);
        if (LastHistoryHeader(m_HistoryFileName) != header.str()) {
            m_HistoryStream << header.str();
            m_HistoryStream.flush();
        }
    }
    return 1;
}

bool OutputVariables::IsModelShaped(int code)
{
    const Item* item = FindItem(code);
    return item && item->object && item->object->ModelShaped();
}

void OutputVariables::WriteHistoryHeader(std::ostream& out)
{
    RecordHeaderColumns();
    const auto& codes = m_pModel->m_Controls.m_OutputTypes;
    std::string line = "Time\tCPU_Time_S\t";
    for (std::size_t i = 0; i < m_HeaderColumns.size(); ++i) {
        const Item* item = FindItem(codes[i]);
        const char* after = item && item->object ? item->object->AfterLabel() : "\t";
        for (const std::string& label : m_HeaderColumns[i]) line += label + after;
    }
    out << line << '\n';
}

void OutputVariables::RecordHeaderColumns()
{
    const CMekonData& m = *m_pModel;
    const auto& codes = m.m_Controls.m_OutputTypes;
    const auto& args = m.m_Controls.m_OutputArguments;
    m_HeaderColumns.assign(codes.size(), {});
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const Item* item = FindItem(codes[i]);
        if (!item || !item->object) continue;   // a code without an item has no columns
        OutputItemSink sink(&m_HeaderColumns[i]);
        item->object->Report(*m_pModel, *this, i < args.size() ? args[i] : std::string(), sink);
    }
}

void OutputVariables::ItemValues(int code, const std::string& arg, std::vector<Value>& out)
{
    const Item* item = FindItem(code);
    if (!item || !item->object) return;
    OutputItemSink sink(&out);
    item->object->Report(*m_pModel, *this, arg, sink);
}

void OutputVariables::AppendAlignedRow(const std::vector<std::string>& columns, const std::vector<Value>& values,
                                       bool modelShaped, std::string& row, std::vector<std::string>* leftOut)
{
    // Every row has one field per header label, so that each value stays under its label: an
    // item without a value at this step (a force before the first solve, a component the
    // dimension lacks, an element that is gone) writes "undefined"; a value whose column the
    // header does not name (an element added since) is left out. Model-shaped items write 0
    // for a column without a value (a wound that closed).
    const char* missing = modelShaped ? "0" : "undefined";
    std::size_t k = 0;
    for (const Value& v : values) {
        if (v.sectionOnly) continue;
        if (k >= columns.size() || v.Column() != columns[k]) break;
        ++k;
    }
    std::size_t reported = 0;
    for (const Value& v : values) reported += v.sectionOnly ? 0 : 1;
    if (k == columns.size() && k == reported) {   // the usual case: the values the header named, in order
        for (const Value& v : values)
            if (!v.sectionOnly) row += v.text + "\t";
        return;
    }
    // Columns of one label (the side-count bins) take that label's values in turn.
    std::unordered_map<std::string, std::deque<const std::string*>> byColumn;
    for (const Value& v : values)
        if (!v.sectionOnly) byColumn[v.Column()].push_back(&v.text);
    for (const std::string& column : columns) {
        auto it = byColumn.find(column);
        if (it == byColumn.end() || it->second.empty()) {
            row += missing;
        } else {
            row += *it->second.front();
            it->second.pop_front();
        }
        row += "\t";
    }
    if (!leftOut) return;
    // What no column took, in the item's order (each label's values are taken from the front).
    for (const Value& v : values) {
        if (v.sectionOnly) continue;
        auto& left = byColumn[v.Column()];
        if (!left.empty() && left.front() == &v.text) {
            leftOut->push_back(v.Column());
            left.pop_front();
        }
    }
}

void OutputVariables::SayColumnsLeftOut(int code, const std::vector<std::string>& labels)
{
    const Item* item = FindItem(code);
    const std::string word = item ? item->word : std::to_string(code);
    if (!m_LeftOutSaid.insert(word).second) return;
    std::string list;
    for (std::size_t k = 0; k < labels.size() && k < 12; ++k) list += (k ? ", " : "") + labels[k];
    if (labels.size() > 12) list += ", ...";
    const CMekonData& m = *m_pModel;
    MessageLog::Instance()->Write(
        "WARNING " + m.m_HistoryFileName + ": at time " + Real(m.m_Controls.m_ActiveTime) + " " + word + " reports " +
        list + ", which the step history has no column for: its columns were fixed when its header was written, so " +
        "these values are left out of its rows (said once a run; each snapshot's BEGIN_OUTPUT_VARIABLES section " +
        "lists every value)\n");
}

void OutputVariables::WriteOutputVariables(std::ostream* section, bool writeSection, bool writeRow)
{
    CMekonData& m = *m_pModel;
    writeSection = writeSection && section;
    if (writeRow && !m.m_HistoryOpen && m.OpenHistoryTable() != 1) writeRow = false;

    const std::string time = Real(m.m_Controls.m_ActiveTime);
    const std::string cpu = ProcessorSeconds();
    std::string sectionText, row;
    if (writeSection) sectionText = "Time\t" + time + "\nCPU_Time_S\t" + cpu + "\n";
    // The state a run going on starts from has its row in the table already when the run it
    // goes on from wrote it last: the table then holds each step's row once, as the whole
    // run's does.
    if (writeRow && !m.m_HistoryLastRowTime.empty()) {
        if (m.m_HistoryLastRowTime == time && m.m_Controls.m_ActiveTime == m.m_RunStartTime) writeRow = false;
        m.m_HistoryLastRowTime.clear();
    }
    if (writeRow) row = time + "\t" + cpu + "\t";

    const auto& codes = m.m_Controls.m_OutputTypes;
    const auto& args = m.m_Controls.m_OutputArguments;
    std::vector<Value> values;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        values.clear();
        ItemValues(codes[i], i < args.size() ? args[i] : std::string(), values);
        for (const Value& v : values)
            if (writeSection) sectionText += v.label + "\t" + v.text + "\n";
        if (!writeRow) continue;
        if (i < m_HeaderColumns.size()) {
            std::vector<std::string> leftOut;
            AppendAlignedRow(m_HeaderColumns[i], values, IsModelShaped(codes[i]), row, &leftOut);
            if (!leftOut.empty()) SayColumnsLeftOut(codes[i], leftOut);
            continue;
        }
        for (const Value& v : values)
            if (!v.sectionOnly) row += v.text + "\t";
    }
    if (writeSection) *section << sectionText << '\n';
    if (writeRow) {
        m.m_HistoryStream << row << '\n';
        m.m_HistoryStream.flush();
        m.NoteStepTableRow(m.m_Controls.m_ActiveTime, time);
        if (!m.m_HistoryStream.good()) {
            // Close the table so that the next reported step opens it again and appends.
            MessageLog::Instance()->Write("ERROR " + m.m_HistoryFileName + ": a row of the step history could not be written (disk full?)\n");
            NoteOutputFailure(m.m_HistoryFileName + ": a row of the step history could not be written (disk full?)");
            m.m_HistoryStream.close();
            m.m_HistoryStream.clear();
            m.m_HistoryOpen = false;
        }
    }
}
