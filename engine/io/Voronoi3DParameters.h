#pragma once

#include <ostream>
#include <string>

class ModelFileInput;

// Settings of the three-dimensional Voronoi tissue generator. Every model owns one; the model
// file carries it (block BEGIN_3DVORONOI) when Enabled, and reading the block enables it.
class Voronoi3DParameters {
public:
    bool Enabled = false;
    int SpacingMode = 2;    // 0 hexagonal, 1 rectangular, 2 random, 3 from a file, -1 unknown
    double BoxX = 1000.0, BoxY = 1000.0, BoxZ = 1000.0;
    double OriginX = 0.0, OriginY = 0.0, OriginZ = 0.0;   // not written
    int NumPoints = 10;
    double MinSpacing;      // 0.9 * 1000 / cbrt(10)
    double SpacingFactor = 1.0;
    unsigned Seed = 777;
    bool RandomSeed = false;
    bool PeriodicBC = true;
    bool ForcePeriodic = true;
    int MaxTries = 10000;
    int NumPointsPerDir = 19;
    std::string CustomSpacingFile;
    std::string OutputFile = "D:\\temp\\vorGen.txt";

    Voronoi3DParameters();

    static int SpacingModeFromName(const std::string& word);

    void Write(std::ostream& out) const;
    // Reads one record; `word` holds the record's first word on entry and the word after the
    // record on return. False when the input failed.
    bool Read(ModelFileInput& in, std::string& word);
};
