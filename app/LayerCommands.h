#pragma once

class CommandRegistry;

// The document's layer commands (the "&Layers" menu) and the application's feature-grid and
// digitising settings commands, bound into the command table.
void AddLayerCommands(CommandRegistry& registry);
void BindFeatureGridCommands(CommandRegistry& registry);
