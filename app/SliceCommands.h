#pragma once

class CommandRegistry;

// Commands of slice stacks and of models derived from a slice's model.
void BindSliceCommands(CommandRegistry& registry);

namespace KorvoCommandId {
inline constexpr int kCreateCellPE2DModel = 33032;
}  // namespace KorvoCommandId
