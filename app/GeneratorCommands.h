#pragma once

class CommandRegistry;

// The menu generators of ready-to-run models (circular epithelium, quad block, truss rows)
// and the epithelium display switches.
void BindGeneratorCommands(CommandRegistry& registry);

namespace KorvoCommandId {
inline constexpr int kGenerateCircEpithelium = 32932;
inline constexpr int kCircEpitheliumDisplay = 32933;
inline constexpr int kGenerateTruss1D = 32994;
inline constexpr int kGenerateQuadElements = 32896;
}  // namespace KorvoCommandId
