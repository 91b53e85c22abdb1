#pragma once

class CommandRegistry;

// Adds the document's ImageProcessing commands (filters, rotation, crop, pad, cylinder
// unwrapping, pre-processing, statistics, balance, fabric), enabled while the active
// document has a current image.
void AddImageCommands(CommandRegistry& registry);
// Gives "Image PreProcessing" and "Batch Process Images" their handlers.
void BindApplicationImageCommands(CommandRegistry& registry);
