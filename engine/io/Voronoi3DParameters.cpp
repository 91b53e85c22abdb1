#include "engine/io/Voronoi3DParameters.h"

#include <cmath>

#include "engine/io/ModelFileInput.h"

Voronoi3DParameters::Voronoi3DParameters() : MinSpacing(0.9 * std::cbrt(1e9) / std::cbrt(10.0)) {}

int Voronoi3DParameters::SpacingModeFromName(const std::string& word)
{
    if (word == "HexSpacing") return 0;
    if (word == "RectangularSpacing") return 1;
    if (word == "RandomSpacing") return 2;
    if (word == "CustomSpacing") return 3;
    return -1;
}

void Voronoi3DParameters::Write(std::ostream& out) const
{
    if (!Enabled) return;
    out << "BoxX\t" << BoxX << "\tBoxY\t" << BoxY << "\tBoxZ\t" << BoxZ << '\n';
    switch (SpacingMode) {
    case 0: out << "HexSpacing\tnumPointsPerDir\t" << NumPointsPerDir << '\n'; break;
    case 1: out << "RectangularSpacing\tnumPointsPerDir\t" << NumPointsPerDir << '\n'; break;
    case 2:
        out << "RandomSpacing\tSeed\t" << Seed << "\tPeriodicBC\t" << (PeriodicBC ? 1 : 0) << '\n';
        out << "NumPoints\t" << NumPoints << "\tMinSpacing\t" << MinSpacing << "\tMaxTries\t" << MaxTries << '\n';
        break;
    case 3: out << "CustomSpacing\t" << CustomSpacingFile << '\n'; break;
    default: break;
    }
}

bool Voronoi3DParameters::Read(ModelFileInput& in, std::string& word)
{
    Enabled = true;
    std::string label;
    // `word` is the first word of the record: the label before BoxX.
    in.ReadDouble(BoxX, "BoxX");
    in.ReadWord(label, "the BoxY label");
    in.ReadDouble(BoxY, "BoxY");
    in.ReadWord(label, "the BoxZ label");
    in.ReadDouble(BoxZ, "BoxZ");
    std::string mode;
    in.ReadWord(mode, "the spacing mode");
    SpacingMode = SpacingModeFromName(mode);
    // An unknown or missing mode would be saved without one, and the saved record would not
    // read back.
    if (!in.Failed() && SpacingMode < 0) {
        in.Fail("unknown spacing mode '" + mode +
                "' in the 3D Voronoi record (HexSpacing, RectangularSpacing, RandomSpacing or CustomSpacing)");
        return false;
    }
    if (SpacingMode == 0 || SpacingMode == 1) {
        in.ReadWord(label, "the numPointsPerDir label");
        in.ReadInt(NumPointsPerDir, "numPointsPerDir");
    } else if (SpacingMode == 2) {
        int periodic = 0;
        in.ReadWord(label, "the Seed label");
        in.ReadUInt(Seed, "Seed");
        in.ReadWord(label, "the PeriodicBC label");
        in.ReadInt(periodic, "PeriodicBC");
        PeriodicBC = periodic != 0;
        in.ReadWord(label, "the NumPoints label");
        in.ReadInt(NumPoints, "NumPoints");
        in.ReadWord(label, "the MinSpacing label");
        in.ReadDouble(MinSpacing, "MinSpacing");
        in.ReadWord(label, "the MaxTries label");
        in.ReadInt(MaxTries, "MaxTries");
    } else if (SpacingMode == 3) {
        if (in.ReadWord(CustomSpacingFile, "the custom spacing file name") &&
            modelfile::StartsWith(CustomSpacingFile, "BEGIN"))
            in.Fail("the CustomSpacing record has no file name");
    }
    in.NextWord(word);
    return !in.Failed();
}
