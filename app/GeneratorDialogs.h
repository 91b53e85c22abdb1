#pragma once

#include <string>
#include <vector>

#include "meshgen/CCircEpithelium.h"
#include "meshgen/CQuadBlock.h"
#include "meshgen/CTruss1D.h"

class CDrawMekon2DOptions;
class CMekonData;

namespace korvo {
class Profile;
class Progress;
}

// "Generate Circular Epithelium": the settings of the ring-shaped epithelium. All but the
// radii and shifts are kept in the profile section "CircEpitheliumDefaults" from one
// generation to the next; the radii and shifts start at 500, 333, 0 and 0 every time.
struct CCircEpitheliumDlg : CircEpitheliumSettings {
    static constexpr const char* kTitle = "Generate Circular Epithelium";
    static constexpr const char* kSection = "CircEpitheliumDefaults";
    // Shown in the dialog: the default constants give the mesoderm's apical surface a tonus
    // and no elastic constant at all, so its outermost apical edges shorten until a step pulls
    // their ends past each other (near step 296 of 500 with every other default), then until
    // they vanish and the step's system turns singular (at step 354). The folded edges are not
    // exchanged: their nodes are corners of the cytoplasm's quadrilaterals.
    static constexpr const char* kDefaultsNote =
        "With the default constants (a Mesoderm Apical Tonus of 5 and no Kelvin or Maxwell "
        "modulus) the mesoderm's outermost apical edges shorten until they fold over their cells "
        "and vanish, and the run stops on a singular matrix at step 354 of 500, naming those "
        "trusses and the cells they fold. A Mesoderm Apical K Kelvin of 50 keeps them and the "
        "whole run goes.";

    // One material constant: its profile key (the setting's name), its label in the form and
    // its place in the settings.
    struct Constant {
        const char* key;
        const char* label;
        double CircEpitheliumSettings::*field;
    };
    // The 30 tonus, Kelvin and Maxwell constants in the order they are written (mesoderm
    // apical, basal, radial, then ectoderm; within each T, KK, CK, KM, CM), then the six
    // time coefficients.
    static const std::vector<Constant>& Constants();

    CCircEpitheliumDlg() = default;
    // The settings as the profile keeps them (its defaults where it has none).
    explicit CCircEpitheliumDlg(const korvo::Profile& profile);

    // "Set Defaults": every setting to its default except the six time coefficients.
    void OnSetDefaults();
    std::string Validate() const { return CircEpitheliumSettings::Validate(); }
    // Writes the kept settings ("%f" for reals); false when the profile could not be saved.
    bool SaveToProfile(korvo::Profile& profile) const;
    // A new model of the settings (which must have passed Validate); always made, in well
    // under a second (node ids stay below 10000).
    bool IsLarge() const { return false; }
    bool Generate(CMekonData& model, korvo::Progress* progress) const;
};

// "Generate Quad Elements": a rectangular block of quadrilaterals; the values start afresh
// every time.
struct CQuadElementsDlg : QuadBlockSettings {
    static constexpr const char* kTitle = "Generate Quad Elements";
    std::string Validate() const { return QuadBlockSettings::Validate(); }
    // Blocks that take more than a moment are made off the window's thread.
    bool IsLarge() const { return Bays() > 40000; }
    // False when cancelled through `progress` (may be null).
    bool Generate(CMekonData& model, korvo::Progress* progress) const;
};

// "Generate 1D Truss Elements": two rows of rod trusses joined by cross trusses; the values
// start afresh every time.
struct CGen1DTrussDlg : Truss1DSettings {
    static constexpr const char* kTitle = "Generate 1D Truss Elements";
    std::string Validate() const { return Truss1DSettings::Validate(); }
    bool IsLarge() const { return m_NumSegments1 + static_cast<long long>(m_NumSegments2) > 100000; }
    // False when cancelled through `progress` (may be null).
    bool Generate(CMekonData& model, korvo::Progress* progress) const;
};

// "Epithelium Display": which parts of an epithelium model are drawn. The cytoplasm is
// hidden, drawn whole (its cells) or drawn by layers (its quadrilaterals).
struct CEpitheliumDisplayDlg {
    static constexpr const char* kTitle = "Epithelium Display";

    CEpitheliumDisplayDlg() = default;
    explicit CEpitheliumDisplayDlg(const CDrawMekon2DOptions& options);

    int m_ShowYolk = 1;
    int m_ShowCytoplasm = 1;
    int m_ShowVitelline = 1;
    int m_ShowLayers = 0;
    int m_ShowCellMembranes = 1;

    std::string Validate() const { return {}; }
    // OK: the switches into the drawing options.
    void OnClickedOK(CDrawMekon2DOptions& options) const;
};
