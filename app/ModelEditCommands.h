#pragma once

class CommandRegistry;

// The command ids of the model edits: their rows in the command table.
namespace modeledit {
inline constexpr int kDeleteSelectedElements = 32881;
inline constexpr int kCreateEdgeFromSelectedNodes = 32892;
inline constexpr int kConvertCellToCell2D = 32918;
inline constexpr int kConvertQuadToCell2D = 32978;
inline constexpr int kTransformPatch = 32912;
inline constexpr int kApplyWoundToSelectedEdges = 32923;
inline constexpr int kApplyWoundToSelectedCell2Ds = 32927;
inline constexpr int kAddTrussElementsToEdges = 32925;
inline constexpr int kAddTrussElementsToWoundEdges = 33030;
inline constexpr int kDivideWoundEdges = 33037;
inline constexpr int kDivideAllEdges = 33019;
inline constexpr int kRemoveAllIntermediateNodes = 33048;
inline constexpr int kSelectMediumElements = 33013;
inline constexpr int kAddRigidStringCircle = 32988;
inline constexpr int kSetSelectedEdgesTrussMatProps = 32984;
}  // namespace modeledit

// Binds the document's whole-model edits of the engine model of the current entry:
// conversions to Cell2D, deletion, edge division, wounds, truss networks, edge forces and the
// patch transform. Each is enabled while the current entry holds an engine model; those the
// menu offers only for model documents also need the document to be one.
void BindModelEditCommands(CommandRegistry& registry);
