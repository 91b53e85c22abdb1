#pragma once

class CommandRegistry;

// The Peltra menu (the outside mesh tool's jobs) and the point-measure commands, bound into
// the command table.
void AddMeshToolCommands(CommandRegistry& registry);
