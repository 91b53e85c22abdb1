#pragma once

#include <ostream>
#include <string>

class ModelFileInput;

// Settings of the two-dimensional Voronoi tissue generator. A plain value record; every
// model owns one and writes it (block BEGIN_2DVORONOI) only when Enabled. Lengths are in the
// model's length unit.
class Voronoi2DParameters {
public:
    bool Enabled = false;
    double Length = 1000.0;   // the diameter when Circular
    double Width = 1000.0;
    double XGain = 1.0;
    double YGain = 1.0;
    bool Circular = false;
    bool TopStraight = true;
    bool BottomStraight = true;
    bool LeftStraight = true;
    bool RightStraight = true;
    double Spacing = 50.0;
    int NumberOfCells = 200;
    double MinSideLength = 10.0;
    int PointEstimate = 100;          // derived; refreshed only by the setters that say so
    int SearchRange = 100;
    int MaxTries = 10000;
    int CharacteristicLength = 109;   // derived
    int Seed = 2020;
    double FreeBand = 3.0;            // percent
    double XOffset = 0.0;
    double YOffset = 0.0;
    double ReflectBandWidth = 3.0;
    bool RandomSeed = false;
    bool GenerateOutputFile = false;
    bool Periodic = false;
    bool HexMesh = false;
    double HexRandomVariation = 0.0;

    void SetXGain(double v) { XGain = v; }
    void SetYGain(double v) { YGain = v; }
    void SetCircular(bool v) { Circular = v; }
    void SetTopStraight(bool v) { TopStraight = v; }
    void SetBottomStraight(bool v) { BottomStraight = v; }
    void SetLeftStraight(bool v) { LeftStraight = v; }
    void SetRightStraight(bool v) { RightStraight = v; }
    void SetAllSidesFree() { TopStraight = BottomStraight = LeftStraight = RightStraight = false; }
    void SetHexMesh(bool v) { HexMesh = v; }
    void SetSearchRange(int v) { SearchRange = v; }
    void SetMaxTries(int v) { MaxTries = v; }
    void SetSeed(int v) { Seed = v; }
    void SetFreeBand(double v) { FreeBand = v; }
    void SetXOffset(double v) { XOffset = v; }
    void SetYOffset(double v) { YOffset = v; }
    void SetReflectBandWidth(double v) { ReflectBandWidth = v; }
    void SetRandomSeed(bool v) { RandomSeed = v; }
    void SetGenerateOutputFile(bool v) { GenerateOutputFile = v; }
    void SetMinSideLength(int v) { MinSideLength = v; }
    void SetLength(double v) { Length = v; UpdatePointEstimate(); UpdateCharacteristicLength(); }
    void SetWidth(double v) { Width = v; UpdatePointEstimate(); UpdateCharacteristicLength(); }
    void SetSpacing(double v) { Spacing = v; UpdatePointEstimate(); }
    int SetNumberOfCells(int v) { NumberOfCells = v; return UpdateCharacteristicLength(); }

    // PointEstimate = int(Width * Length / Spacing / Spacing * 4 / 6), times 0.8 when Circular.
    void UpdatePointEstimate();
    // CharacteristicLength = int(sqrt(Width * Length / NumberOfCells)); returns it.
    int UpdateCharacteristicLength();

    double GetXGain() const { return XGain; }
    double GetYGain() const { return YGain; }
    bool IsCircular() const { return Circular; }
    bool IsTopStraight() const { return TopStraight; }
    bool IsBottomStraight() const { return BottomStraight; }
    bool IsLeftStraight() const { return LeftStraight; }
    bool IsRightStraight() const { return RightStraight; }
    bool IsHexMesh() const { return HexMesh; }
    int GetNumberOfCells() const { return NumberOfCells; }
    double GetMinSideLength() const { return MinSideLength; }
    int GetSearchRange() const { return SearchRange; }
    int GetCharacteristicLength() const { return CharacteristicLength; }
    int GetSeed() const { return Seed; }
    double GetFreeBand() const { return FreeBand; }
    double GetXOffset() const { return XOffset; }
    double GetYOffset() const { return YOffset; }
    double GetReflectBandWidth() const { return ReflectBandWidth; }
    bool IsRandomSeed() const { return RandomSeed; }
    bool IsGenerateOutputFile() const { return GenerateOutputFile; }
    bool IsPeriodic() const { return Periodic; }
    double GetLength() const { return Length; }
    double GetWidth() const { return Width; }
    double GetSpacing() const { return Spacing; }
    int GetPointEstimate() const { return PointEstimate; }
    int GetMaxTries() const { return MaxTries; }

    // Strictly inside the patch (circle of diameter Length, or the Length x Width rectangle),
    // with the origin at (XOffset, YOffset).
    bool IsInsidePatch(int x, int y) const;

    // Three lines when Enabled; else the lines read from a file, as they were; nothing otherwise.
    void Write(std::ostream& out) const;
    // Takes one line of the block (from `word`, its first word, to its end) and keeps it as
    // text: the model keeps its own values, and a save writes the lines back unchanged, so a
    // model read from a file still says how its tissue was generated. The next word goes to
    // `word`.
    void Read(ModelFileInput& in, std::string& word);
    // The lines of the block the model was read with (empty for a generated model).
    std::string ReadText;
    // True when Write writes something.
    bool HasRecord() const { return Enabled || !ReadText.empty(); }
};
