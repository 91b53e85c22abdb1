/*
 * Writes and reads the record that describes the box of a 3D tissue and how its forming points are
 * placed. The spacing mode decides which settings follow the box line, so Write and Read must keep
 * the same words in the same order. Read hands on the first word after the record, from which the
 * caller continues with the next block.
 */
#include "engine/io/Voronoi3DParameters.h"

#include <cmath>

#include "engine/io/ModelFileInput.h"
#include "engine/model/MessageLog.h"

// The default box has a volume of 1e9; shared by ten points, that is a cube of side 464.2 each,
// and 0.9 of it is 417.7. Later changes of the box or of NumPoints do not update the value.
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
    // Labels are read to step over them and are not compared: the position of a value decides its
    // meaning.
    in.ReadWord(label, "the BoxY label");
    in.ReadDouble(BoxY, "BoxY");
    in.ReadWord(label, "the BoxZ label");
    in.ReadDouble(BoxZ, "BoxZ");
    std::string mode;
    // After a failed read or at the end of the input, mode stays empty and becomes -1. A failure
    // skips the warning below, matches no mode and returns false at the end.
    const bool hasMode = !in.Failed() && in.NextWord(mode);
    SpacingMode = SpacingModeFromName(mode);
    if (!in.Failed() && SpacingMode < 0) {
        // A placement this program does not know: the box is kept and the model loads (a save
        // writes the box line alone, which reads back the same way). What follows the word
        // cannot be told apart from settings of a placement unknown here, so the words up to
        // the next block are left out, and said.
        const int line = in.LineNumber();
        std::string skipped;
        int count = 0;
        if (hasMode && modelfile::StartsWith(mode, "BEGIN")) {
            // This word already opens the next block, so it is handed back instead of being
            // skipped.
            word = mode;
        } else {
            while (in.NextWord(word) && !modelfile::StartsWith(word, "BEGIN")) {
                // The message quotes the first six words; with eight skipped, count is 8 and dots
                // stand for the other two.
                if (count++ < 6) skipped += (skipped.empty() ? "'" : " '") + word + "'";
            }
            if (count > 6) skipped += " ...";
        }
        const std::string what = hasMode && !modelfile::StartsWith(mode, "BEGIN")
                                     ? "the spacing mode '" + mode + "' is not known"
                                     : "the record has no spacing mode";
        MessageLog::Instance()->Write(
            "WARNING " + in.FileName() + ": line " + std::to_string(line) + ": 3D Voronoi record: " + what +
            " (HexSpacing, RectangularSpacing, RandomSpacing or CustomSpacing): the box is kept, no placement of the "
            "forming points is read, and a save writes the box line alone" +
            (count > 0 ? "; the words after it are left out: " + skipped : "") + "\n");
        return true;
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
        // A BEGIN word here means the name is missing and the next block's opening word was taken
        // for it.
        if (in.ReadWord(CustomSpacingFile, "the custom spacing file name") &&
            modelfile::StartsWith(CustomSpacingFile, "BEGIN"))
            in.Fail("the CustomSpacing record has no file name");
    }
    // Running out of words here is no error, so the result is ignored and Failed decides.
    in.NextWord(word);
    return !in.Failed();
}
