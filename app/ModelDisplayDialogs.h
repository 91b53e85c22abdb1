#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CDrawMekon2DOptions;

// "Mekon Vectors": the vector part of a document's model drawing options. Every "Update" (and
// every colour chosen, and OK) writes the values into the options and redraws, so Cancel keeps
// what was already updated. Nothing goes to the profile.
struct CMekonDispVectorsDlg {
    static constexpr const char* kTitle = "Mekon Vectors";
    static constexpr const char* kShiftGroup =
        "Superimposed Shift\n(Between This and  Next Sim)\n(Must Open as File Set)";

    CMekonDispVectorsDlg() = default;
    explicit CMekonDispVectorsDlg(CDrawMekon2DOptions* options);

    int m_ShowDisplacement = 0;       // "Show Displacement Vectors"
    int m_ShowSpecial1 = 0;           // "Show Special1 Vectors"
    int m_ShowSpecial2 = 0;           // "Show Special2 Vectors"
    int m_ShowSpecial3 = 0;           // "Show Special3 Vectors"
    int m_ShowComponents = 0;         // "Show Vector Components"
    float m_ScaleFactor = 10.0f;      // "Scale Factor", held in single precision
    double m_Cutoff = 0.0;            // "Cutoff Value"
    float m_ShiftX = 0.0f;            // "X" of the superimposed shift
    float m_ShiftY = 0.0f;            // "Y"
    unsigned m_LineWidth = 4;         // "Line Width"
    std::uint32_t m_LineColour = 0;   // "Colour" beside "Line Width" (0x00BBGGRR)
    unsigned m_HeadRadius = 0;        // "Arrow Head Radius"
    std::uint32_t m_HeadColour = 0x00FFFF;   // "Colour" beside "Arrow Head Radius"

    // Redraws every open document ("Update", the colour buttons and OK call it after
    // ApplySettings); may be empty.
    std::function<void()> m_refresh;

    std::string Validate() const { return {}; }
    // Copies every value into the options.
    void ApplySettings() const;
    // ApplySettings, then the redraw.
    void Update() const;

private:
    CDrawMekon2DOptions* m_options = nullptr;
};
