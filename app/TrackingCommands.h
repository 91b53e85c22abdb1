#pragma once

class CommandRegistry;

// Gives the tracking commands ("Track Selected", "Time Track Selected", "Track All Points to
// Next Image", "Track All Points to Prev Image") and "Generate Edges From Points" their
// handlers.
void BindTrackingCommands(CommandRegistry& registry);

namespace KorvoCommandId {
inline constexpr int kTrackSelected = 32812;
inline constexpr int kTimeTrackSelected = 32813;
inline constexpr int kTrackAllToNext = 32814;
inline constexpr int kTrackAllToPrev = 32815;
inline constexpr int kGenerateEdgesFromPoints = 32946;
}  // namespace KorvoCommandId
