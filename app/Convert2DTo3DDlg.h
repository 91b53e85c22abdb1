#pragma once

namespace korvo {
class Prompts;
}

// "Convert 2D cell mesh to 3D Mesh": the thickness of the extrusion (default 0), with the note
// that the file is saved with "_3D" appended to its name. The thickness is kept as typed (a
// double): in single precision a typed 0.1 would reach the model as 0.100000001490116.
class Convert2DTo3DDlg {
public:
    static constexpr const char* kTitle = "Convert 2D cell mesh to 3D Mesh";
    static constexpr const char* kPrompt = "Thickness  (Note: File will be saved with _3D appended to name) ";

    double m_Thickness = 0.0;

    // Asks for the thickness; true on OK with m_Thickness taken, false on Cancel.
    bool DoModal(korvo::Prompts& prompts);
};
