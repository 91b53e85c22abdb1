#pragma once

class CommandRegistry;

// Binds the document's whole-model edits of the engine model of the current entry:
// conversions to Cell2D, deletion, edge division, wounds, truss networks, edge forces and the
// patch transform. Each is enabled while the current entry holds an engine model; those the
// menu offers only for model documents also need the document to be one.
void BindModelEditCommands(CommandRegistry& registry);
