#include "app/CellElementStats.h"

#include "engine/elements/Element.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"

#include <cmath>
#include <limits>

namespace {

// A measure as "%f" prints it, or "undefined" where it has no value (a mean over no edge, a
// stress over no area), never "nan".
std::string Number(double value) { return std::isfinite(value) ? korvo::Format("%f", value) : "undefined"; }

}  // namespace

std::vector<std::string> CellElementStatsTexts(CMekonData& model, bool selected)
{
    std::vector<std::string> out;
    OutputVariables* v = model.m_pOutputVariables.get();
    if (!v) return out;

    double edges = 0.0, meanEdge = 0.0;
    const double totalEdge = v->GetEdgeLengthStats(edges, meanEdge);
    // The edge, patch and stress measures are those of two-dimensional cells: a model without
    // any (a model of 3-D cells) has none to measure, and says so once.
    const bool noPlaneCells = !(edges > 0.0);
    if (!selected) {
        out.push_back("total Edge Length = " + Number(totalEdge) + "\nAvg Edge Length = " + Number(meanEdge) +
                      "\nNum Edges = " + Number(edges) + "\n");
        if (noPlaneCells)
            out.push_back("The model has no edge of a two-dimensional cell: the edge, patch and stress measures "
                          "that need them are undefined\n");
    }

    v->UpdateShapeStatistics(selected);
    const double kappa = v->Kappa_Composite, alpha = v->Alpha_Composite;
    const int cells = model.CountCells(selected, false, std::string());
    // Over no cell the composites are 0 / 0: say why there is no number.
    if (selected && cells == 0)
        out.push_back("Kappa Composite and Alpha Composite: no cell is selected\n");
    else
        out.push_back("Kappa Composite = " + Number(kappa) + "\nAlpha Composite = " + Number(alpha) + "\n");
    out.push_back(korvo::Format("Number of Cells = %d\n", cells));
    out.push_back(korvo::Format("total Nodes = %d\n", static_cast<int>(model.m_Nodes.size())));
    out.push_back(korvo::Format("total Edges = %d\n", static_cast<int>(model.m_Edges.size())));

    int cellPairs = 0, junctions = 0, reduced = 0, nodes = 0;
    model.CountPatchTopology(cellPairs, junctions, reduced, nodes);
    out.push_back(korvo::Format("isolated Patch Nodes = %d\n", junctions));
    out.push_back(korvo::Format("isolated Patch Edges = %d\n", cellPairs));
    out.push_back(korvo::Format("frayed Patch Nodes = %d\n", nodes));
    out.push_back(korvo::Format("frayed Patch Edges = %d\n", reduced));

    if (selected) {
        std::vector<int> chosen;
        for (const auto& [id, element] : model.m_Elements)
            if (element->m_Selected) chosen.push_back(id);
        for (int id : chosen) {
            double woundKappa = 0.0, woundAlpha = 0.0;
            int edgeCount = 0;
            model.MeasureWoundRegion(id, woundKappa, woundAlpha, edgeCount);
            out.push_back("\nWound Kappa Composite = " + Number(woundKappa) + "\nWound Alpha Composite = " +
                          Number(woundAlpha) + "\n");
            out.push_back(korvo::Format("Area of Cell %d = ", id) + Number(model.FindElement(id)->GetPolygonArea()) + "\n");
        }
        return out;
    }

    const double width = v->GetRangeX(), height = v->GetRangeY();
    const double patchArea = v->GetTotalCellArea(false, std::string());
    out.push_back("Patch Width = " + Number(width) + "\nPatch Height = " + Number(height) + "\nPatch Area = " +
                  Number(patchArea) + "\n");
    out.push_back("R (as in Tau = Rt) = " + Number(model.CalculateTauRatio()) + "\n");
    // A tissue without "Normal" cells has no Gamma (its -1 says so): the measures taken with it
    // have no value rather than the sign of that mark (a normalisation of -17.3).
    const double gammaFound = model.CalculateGamma();
    const double gamma = gammaFound < 0.0 ? std::numeric_limits<double>::quiet_NaN() : gammaFound;
    // 2 / (Gamma Rho) with the edge density Rho = total edge length / patch area.
    out.push_back("stress Normalization (2/Gamma/Rho) = " + Number(2.0 / gamma / totalEdge * patchArea) + "\n");
    out.push_back("Perimeter / SquareRoot Area = " + Number(model.GetAveragePerimeterRatio()) + "\n");
    double xx = 0.0, yy = 0.0, xy = 0.0;
    v->PatchTensorComponents(kappa, alpha, cells, patchArea, patchArea, xx, yy, xy);
    out.push_back("Constit MF Stress X = " + Number(gamma * xx) + "\nConstit MF Stress Y = " + Number(gamma * yy) +
                  "\nConstit MF Stress T = " + Number(gamma * xy) + "\n");

    std::vector<std::vector<int>> clusters;
    model.GroupCellsOfType("Wound", clusters);
    for (const std::vector<int>& cluster : clusters) {
        out.push_back("\nWound");
        for (int id : cluster) out.push_back(korvo::Format("_%d", id));
        double perimeter = 0.0, area = 0.0, k = 0.0, a = 0.0;
        int borderEdges = 0, neighbours = 0;
        v->MeasureCellGroup("Wound", cluster, perimeter, area, k, a, borderEdges, neighbours);
        out.push_back("\n\tPerimeter = " + Number(perimeter) + "\n\tArea = " + Number(area) + "\n\tKappa = " + Number(k) +
                      "\n\tAlpha = " + Number(a) + "\n");
    }
    return out;
}
