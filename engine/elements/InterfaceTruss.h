#pragma once

#include <string>
#include <vector>

#include "engine/elements/Element.h"

// Two-node bond across an interface (element type 14, control ECInterface). Mechanically a
// simplified truss (L0' = L0, no table tonus, no maximum-length guard); on top of that a
// small random state machine: a bond may become a tether or break free and a tether may break
// free, with probabilities that grow with the time since the bond's birth and with the load on
// it. A change swaps the material for "TRTether" or "TRFree".
//
// Record: id "InterfaceTruss" material control node1 node2 crossSection growthRate state
// "Birth" time, then optionally ShrinkStep n and ResidStress (read and dropped).
class InterfaceTruss : public Element {
public:
    static constexpr int kTypeCode = 14;   // the model file's code of the type
    enum State { kInvalid = -1, kTether = 0, kBond = 1, kFree = 2 };

    InterfaceTruss();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // Controlled shortening as a truss's.
    void UpdateGeometry() override;
    void SetStiffness() override;
    void SetBodyForce(const std::vector<double>& force) override;
    // -E x strain x CrossSection along the bond, E the elastic modulus only (the min-length
    // guard stiffens the matrix, not the force); nothing when E is 0.
    void SetElasticForce() override;
    void SetMaxwellForce() override;
    // The bond check in the steps whose number is a multiple of CheckBondsEvery (none when it
    // is 0); returns 0.
    int CheckAfterStep() override;
    // (2 d)^2 per elastic, viscous and Maxwell modulus that is not 0, plus one more block
    // while the minimum-length guard applies.
    int GetNumTriplets() override;

    // "BondInterface" 1, "TetherInterface" 0, "FreeInterface" 2, any other word -1.
    static int StateFromName(const std::string& word);
    // The record word of m_State ("InvalidInterface" for -1 or any other value).
    const char* StateName() const;
    // The load on the bond from the conditions of its upper node (the end with the larger y,
    // the second on a tie): a node condition's prescribed y load, or minus the multiplier of
    // its y constraint, and the reaction of a top face condition (MAX mode) on that node.
    double GetInterfaceLoad() const;
    // One bond check with the load x: three uniform draws, then at most one state change. A
    // change to a state whose material ("TRTether", "TRFree") the model lacks is logged and
    // not made: the bond keeps its state and material.
    void UpdateState(double x);

    Matrix m_ElasticMatrix, m_ViscousMatrix, m_MaxwellMatrix, m_MinLengthMatrix;
    std::vector<double> m_MaxwellForce;
    double m_CrossSection = 0.0;
    int m_ShrinkStep = 0;
    bool m_ReportShort = true;
    bool m_ReportStiff = true;
    double m_Birth = -1.0;   // model time of the bond's birth; -1: unknown
    int m_State = kBond;

private:
    bool IsShort() const;
    void ChangeState(int state, const char* material);
};
