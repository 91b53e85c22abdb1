#pragma once

class CommandRegistry;

// Binds the document's model tool commands ("Convert Cell2D to Cell3D (Extrude)") to their
// handlers; each is enabled while the document's current entry holds an engine model.
void BindModelToolCommands(CommandRegistry& registry);
