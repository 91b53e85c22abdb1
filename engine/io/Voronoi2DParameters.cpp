/*
 * Derives two sizes from the patch settings, tests points against the patch, and saves the record:
 * an enabled one writes its settings, a disabled one gives back the lines Read collected in
 * ReadText.
 */
#include "engine/io/Voronoi2DParameters.h"

#include <cmath>

#include "engine/io/ModelFileInput.h"

void Voronoi2DParameters::UpdatePointEstimate()
{
    // With the defaults, 1000 * 1000 / 50 / 50 * 4 / 6 = 266.67 gives 266; a circular patch then
    // has 266 * 0.8 = 212.8, so 212.
    PointEstimate = static_cast<int>(Width * Length / Spacing / Spacing * 4 / 6);
    if (Circular) PointEstimate = static_cast<int>(PointEstimate * 0.8);
}

int Voronoi2DParameters::UpdateCharacteristicLength()
{
    // An area of 1000 x 1000 over 200 cells is 5000, whose root 70.7 is cut to 70.
    CharacteristicLength = static_cast<int>(std::sqrt(Width * Length / NumberOfCells));
    return CharacteristicLength;
}

bool Voronoi2DParameters::IsInsidePatch(int x, int y) const
{
    if (Circular) {
        // Width plays no part in a circle: Length is the diameter in both directions.
        const double cx = XOffset + Length / 2, cy = YOffset + Length / 2;
        return std::hypot(x - cx, y - cy) < Length / 2;
    }
    return XOffset < x && x < XOffset + Length && YOffset < y && y < YOffset + Width;
}

void Voronoi2DParameters::Write(std::ostream& out) const
{
    if (!Enabled) {
        out << ReadText;
        return;
    }
    if (Circular)
        out << "Patch circular\tDiameter = " << Length << '\n';
    else
        out << "Patch Dimensions\t" << Length << '\t' << Width << '\n';
    if (!Circular) {
        // No line break ends the sides, so the forming points follow on the same line.
        out << (TopStraight ? "Top Straight\t" : "Top Free\t") << (BottomStraight ? "Bottom Straight\t" : "Bottom Free\t")
            << (LeftStraight ? "Left Straight\t" : "Left Free\t") << (RightStraight ? "Right Straight\t" : "Right Free\t");
    }
    out << "Forming Points " << NumberOfCells << "\tspace Between = " << Spacing << "\tMin Side Length = "
        << MinSideLength << '\n';
    out << "SearchRange = " << SearchRange << "\tmaxTries = " << MaxTries << "\tcharacteristicLength = "
        << CharacteristicLength << "\tseed Num = " << Seed << "\tformingPointFreeBand = " << FreeBand
        << "\tReflectBandWidth = " << ReflectBandWidth << '\n';
}

void Voronoi2DParameters::Read(ModelFileInput& in, std::string& word)
{
    // The rest of the line goes with its first word, unless a block begins on it (the block
    // ends at that word).
    bool blockOnLine = false;
    in.PeekWords([&blockOnLine](std::string_view next, bool sameLine) {
        if (!sameLine) return false;
        blockOnLine = next.substr(0, 5) == "BEGIN";
        return !blockOnLine;
    });
    // Ahead of a BEGIN word this call takes one word and leaves the others to later calls.
    ReadText += word;
    if (!blockOnLine) ReadText += in.RestOfLine();
    ReadText += '\n';
    in.NextWord(word);
}
