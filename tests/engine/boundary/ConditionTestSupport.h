#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/io/ModelFileReader.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

namespace conditiontest {

// The header of a model file of the given dimension word, up to the conditions block.
inline std::string Header(const char* dimension)
{
    return std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\t") + dimension + "\n\nBEGIN_BLOCK\n";
}

// Reads `text` (a whole model file) into `model`; the reader's message when it fails.
inline std::string ReadText(CMekonData& model, const std::string& text, const char* name = "bc.txt")
{
    ModelFileReader reader;
    std::string word;
    if (reader.ReadModelText(model, text, name, word)) return {};
    return reader.Error().empty() ? std::string("failed without a message") : reader.Error();
}

// Reads a model of the dimension word whose blocks are `blocks` (nodes, edges ... with their
// block words) and whose conditions block holds the one record `record` (its name, the type
// word and the fields); numbers the nodes 0, 1 ... in id order and returns the condition.
template <class Condition>
Condition& LoadWithCondition(CMekonData& model, const char* dimension, const std::string& blocks, const std::string& record)
{
    const std::string text = Header(dimension) + blocks + "BEGIN_BOUNDARY_CONDITIONS\n" + record + "\nBEGIN_CONTROLS\n";
    EXPECT_EQ(ReadText(model, text), "");
    int index = 0;
    for (auto& [id, node] : model.m_Nodes) node->SetNodeIndex(index++);
    return static_cast<Condition&>(*model.m_BoundaryConditions.at(record.substr(0, record.find('\t'))));
}

// A node at (x, y, z) whose block of unknowns starts at `index` x degrees of freedom.
inline Node& AddNode(CMekonData& model, int id, int index, double x, double y, double z = 0.0)
{
    model.AddNodeXYZ(id, x, y, z);
    Node& n = *model.FindNode(id);
    n.SetNodeIndex(index);
    return n;
}

// Sizes the step's system as the driver does: node unknowns from the nodes, the right-hand
// side for `equations` more, the load vector, and `triplets` matrix entries.
inline void SizeSystem(CMekonData& model, int triplets, int equations)
{
    model.m_TotalDofs = static_cast<int>(model.m_Nodes.size()) * model.m_DofsPerNode;
    model.m_RightHandSide.assign(static_cast<std::size_t>(model.m_TotalDofs + equations), 0.0);
    model.m_BodyForces.assign(static_cast<std::size_t>(model.m_TotalDofs), 0.0);
    model.m_EquationCursor = 0;
    model.BeginTriplets(triplets);
}

// What one condition added in one step.
struct StepResult {
    int announcedTriplets = 0, announcedEquations = 0;
    int addedTriplets = 0, addedEquations = 0;
};

// One step of one condition as the driver runs it: count, size, apply inside its share.
inline StepResult ApplyStep(CMekonData& model, BoundaryCondition& bc)
{
    StepResult r;
    r.announcedTriplets = bc.GetNumTriplets();
    r.announcedEquations = bc.GetNumEquations();
    SizeSystem(model, r.announcedTriplets, r.announcedEquations);
    model.m_pOutputVariables->m_RegisterNames.clear();
    model.m_pOutputVariables->m_RegisterIDs.clear();
    model.m_pOutputVariables->m_RegisterKinds.clear();
    model.m_AutoIDNodes.clear();
    model.BeginTripletShare(r.announcedTriplets, BoundaryCondition::TypeWord(bc.m_Type), -1, bc.m_Name);
    bc.Apply();
    const int difference = model.EndTripletShare();
    r.addedTriplets = model.TripletCount() + difference;
    r.addedEquations = model.m_EquationCursor;
    return r;
}

// The record a condition writes, with the model file's number format.
inline std::string Written(BoundaryCondition& bc)
{
    std::ostringstream out;
    out.precision(15);
    bc.Write(out);
    return out.str();
}

// One constraint equation of the step as the triplets hold it: its value and its (degree of
// freedom, coefficient) terms in the order they were written (each term's first entry).
struct Equation {
    double value = 0.0;
    std::vector<std::pair<int, double>> terms;
};

// The constraint equations the step's triplets and right-hand side hold, in equation order.
inline std::vector<Equation> Equations(const CMekonData& model)
{
    const int n = model.m_TotalDofs;
    std::vector<Equation> out(static_cast<std::size_t>(model.m_EquationCursor));
    for (std::size_t k = 0; k < out.size(); ++k) out[k].value = model.m_RightHandSide[static_cast<std::size_t>(n) + k];
    for (int t = 0; t < model.TripletCount(); ++t) {
        const auto at = static_cast<std::size_t>(t);
        const int row = model.m_TripletRows[at], col = model.m_TripletCols[at];
        if (row >= n && col < n && static_cast<std::size_t>(row - n) < out.size())
            out[static_cast<std::size_t>(row - n)].terms.emplace_back(col, model.m_TripletValues[at]);
    }
    return out;
}

}  // namespace conditiontest
