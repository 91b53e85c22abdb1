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
// Colours, marks and types of the model's cells and edges.
inline constexpr int kStoreCellColours = 32893;
inline constexpr int kSetCellColoursFromStore = 32894;
inline constexpr int kColorByStrain = 32897;
inline constexpr int kColorByAge = 32920;
inline constexpr int kColorByNumberOfSides = 32931;
inline constexpr int kRandomCellColourVariation = 32919;
inline constexpr int kHighlightPeriodicNodes = 32916;
inline constexpr int kSetElementsThickness = 32917;
inline constexpr int kSetSelectedToDarkType = 32908;
inline constexpr int kSetSelectedToLightType = 32909;
inline constexpr int kSetSelectedEdgesToApical = 32980;
inline constexpr int kSetSelectedEdgesToBasal = 32981;
inline constexpr int kMergeWoundCells = 33038;
inline constexpr int kOpenMekonFileToOverlay = 32992;
// Segmented images to models.
inline constexpr int kPrepareForConversion = 33031;
inline constexpr int kConvertWatershedToCell2D = 33007;
inline constexpr int kCreateEquilibraMeshes = 33051;
}  // namespace modeledit

// Binds the document's whole-model edits of the engine model of the current entry:
// conversions to Cell2D, deletion, edge division, wounds, truss networks, edge forces and the
// patch transform; the colours, marks and cell types; the overlay model; and the
// preparation and conversion of a segmented (label) image into a Cell2D model. Each is enabled while the current entry holds an engine model; those the
// menu offers only for model documents also need the document to be one.
void BindModelEditCommands(CommandRegistry& registry);
