#pragma once

#include <cstdint>
#include <string>

#include "engine/model/CMekonData.h"

// "Truss Material Properties": six values of several truss materials shown together. A value
// common to all of them is shown with two decimals, or with the digits it takes to read back
// as itself (0.333 as "0.333"); the others start empty. On OK an empty field is not applied;
// any other text is applied as its leading number, 0 when none starts it (blanks, a word), set
// or added by the choice of the radio group. A text that starts with "nan", "inf" or a number
// beyond the double's range is refused.
struct CTrussMatPropDlg {
    static constexpr const char* kTitle = "Truss Material Properties";
    static constexpr const char* kNote = "Note:  Cleared fields will not be updated";
    static constexpr const char* kSet = "Set To these Values";
    static constexpr const char* kIncrement = "Increment by these Values (+-)";
    // The labels in the order of the record's values (tonus, K and C Kelvin, K and C Maxwell,
    // time coefficient).
    static const char* const kLabels[6];

    CTrussMatPropDlg() = default;
    explicit CTrussMatPropDlg(const CMekonData::TrussPropertySet& record);

    std::string m_Text[6];   // the entry fields, in the order of the record's values
    int m_Choice = 0;        // 0 set, 1 increment; always starts on "set"

    std::string Validate() const;
    // The record the fields describe: flags from the filled fields, the add flag from the
    // choice.
    CMekonData::TrussPropertySet Record() const;
};

// "Transform ": scale, turn and shift every node of a two-dimensional model about a reference
// node, then, when asked, shift every node at random by up to the magnitude.
struct CTransformPatchDlg {
    static constexpr const char* kTitle = "Transform ";

    double m_XFactor = 1.0;     // "X Factor" (Scale)
    double m_YFactor = 1.0;     // "Y Factor"
    double m_Degrees = 0.0;     // "Degrees CCW" (Rotate)
    int m_RefNode = 0;          // "Ref. Node ID"
    double m_X = 0.0;           // "X" (Shift)
    double m_Y = 0.0;           // "Y"
    int m_RandomShift = 0;      // "Apply" (Random Node Shifting)
    double m_Magnitude = 0.0;   // "+- Magnitude"

    std::string Validate() const { return {}; }
};

// "Random Adjustment Factors": random factors on the edges' tonus and the cells' viscosity,
// the tonus of edges of one orientation scaled, and the tonus factor of the selected edges set.
// Each part is applied after OK only when its box is ticked.
struct CTonusAdjustRandomDlg {
    static constexpr const char* kTitle = "Random Adjustment Factors";
    static constexpr const char* kNote =
        "Note:  For a random number X\nFactor = Factor(X+1), when X >0\nFactor = Factor/(-X+1), when X < 0";

    int m_ApplyToTonus = 0;         // "Apply To Tonus" (Random Adjustment)
    int m_ApplyToViscosity = 0;     // "Apply To Viscosity (mu)"
    int m_Seed = 99;                // "Seed Number"
    double m_Mean = 0.0;            // "Mean"
    double m_StdDev = 0.1;          // "Standard Deviation"
    int m_Distribution = 0;         // 0 "Normal Distribution", 1 "Log-Normal Distribution"
    int m_ApplyOrientation = 0;     // "Apply" (Tonus Adjustment based on Edge Orientation)
    double m_Orientation = 0.0;     // "Edge Orientation (Degrees)"
    double m_Tolerance = 0.0;       // "+- Tolerance (Degrees)"
    double m_OrientationFactor = 1.0;   // "Adjustment Factor"
    int m_ApplySelected = 0;        // "Apply" (Set Tonus Adjustment of Selected Edges)
    double m_SelectedFactor = 0.0;  // "Adjustment Factor"

    std::string Validate() const;
    // Applies the ticked parts to the model, in the order of the dialog; the number of
    // selected edges set (0 when that part is not ticked). `viscosityCells`, when given, takes
    // the number of cells that drew a viscosity factor (flat Cell2D cells only).
    int Apply(CMekonData& model, int* viscosityCells = nullptr) const;
};

// "Transform Edges": every vertical edge (within the tolerance) is stretched or shrunk about its
// centre to the new length.
struct CTransformEdgeDlg {
    static constexpr const char* kTitle = "Transform Edges";
    static constexpr const char* kNote = "All vertical edges (plus or minusTolerance) \nwill be transformed about their centers";

    float m_NewLength = 20.0f;   // "New Edge Length", single precision
    float m_Tolerance = 1.0f;    // "Angle Tolerance (Degrees)", single precision

    std::string Validate() const {
        if (!(m_NewLength > 0.0f)) return "New Edge Length must be greater than 0.";
        if (m_Tolerance < 0.0f) return "Angle Tolerance (Degrees) must not be negative.";
        return {};
    }
};

// "Set Selected Cells To": a colour and a cell-type name for every selected cell of the
// current image's model ("Set Selected To ...").
struct CSetSelectedToDlg {
    static constexpr const char* kTitle = "Set Selected Cells To";
    std::string m_CellType = "Normal";
    std::uint32_t m_Colour = 0x008080;   // 0x00BBGGRR: red 128, green 128, blue 0

    int Red() const { return static_cast<int>(m_Colour & 0xFF); }
    int Green() const { return static_cast<int>((m_Colour >> 8) & 0xFF); }
    int Blue() const { return static_cast<int>((m_Colour >> 16) & 0xFF); }
    // Any colour is taken; the name must be one word (not empty, no blanks), as the model
    // file keeps it, else the saved model would not load again.
    std::string Validate() const;
};
