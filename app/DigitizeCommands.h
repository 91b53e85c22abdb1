#pragma once

class CKorvoDoc;
class CommandRegistry;

// Gives the document's digitisation commands of the table their handlers: the digitisation
// file ("Save ObjectData", "Save ALL ObjectData", "Load Object Data", "ReLoad Object Data"),
// the marks in every image, points and edges of the current image, "Set Polygon Reference
// Areas", "Distance Between Selected Points", "Grid" and the triplet commands. The commands
// must be registered already (their rows keep their texts and accelerators).
void BindDigitizeCommands(CommandRegistry& registry);

// "Save ObjectData" as the menu chooses it: CKorvoDoc::OnSaveObjectData, but an empty
// digitisation without a file of its own is not written and the user is told so.
void SaveObjectDataCommand(CKorvoDoc& doc);
