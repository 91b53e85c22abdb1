#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "engine/elements/Element.h"

class ECQuad;

// Four-node bilinear quadrilateral of a flat piece of tissue of thickness t (element type 2,
// control ECQuad, XY dimension mode). Integrated with the n x n Gauss-Legendre rule of its
// control's GaussPoints count (n = 1..5); the rule of the first set-up stays with the element.
//
// Natural coordinates (xi, eta) in [-1, 1]^2; node 1 at (-1, -1), node 2 at (+1, -1), node 3
// at (+1, +1), node 4 at (-1, +1). Strains (exx, eyy, gxy) with the engineering shear strain;
// element degrees of freedom node by node, x then y.
//
// Per step up to three 8 x 8 matrices go into the step's system, one per non-zero material
// constant: the elastic stiffness (E), the Maxwell-branch stiffness (Em) and the viscous matrix
// (eta) divided by the step size. Each is the integral of B^T D B over the element's area
// times t, in the configuration at the start of the step. A matrix with an entry that is not
// finite (a collapsed or tangled shape, an unusable material) is reported with the element's
// id and goes in as zeros, so the triplet count still agrees, and the element is listed with
// the model (CMekonData::RefuseElementMatrix), whose driver then refuses to solve the step.
//
// After the solve the elastic forces (int B0^T D B u dA, u the total displacement) go into
// the model's elastic force vector and the Maxwell-branch history H (H += Km du - a H, with
// a = Em / (2 (1 + nu)) dt / eta_m) into the Maxwell force vector; the driver subtracts both
// from the next step's right-hand side.
//
// Record: id "Quad" material control, then in the XY mode the four node ids, the thickness and
// the growth rate.
class Quad : public Element {
public:
    static constexpr int kTypeCode = 2;   // the model file's code of the type
    Quad();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // With the control's VolumeConstraint: this step's area constraint towards InitialArea
    // (the area at the first update).
    void UpdateGeometry() override;
    void SetStiffness() override;
    // Spreads the body force (force per volume: b[0] x, b[1] y) over the nodes: N_k b t dA.
    void SetBodyForce(const std::vector<double>& force) override;
    void SetElasticForce() override;
    void SetMaxwellForce() override;
    // n^2 d^2 per non-zero constant among eta, Em and E (a NaN counts as non-zero).
    int GetNumTriplets() override;

    // Sets up the n-point Gauss-Legendre rule when the element has none yet; n above 5 is
    // reported on every call and changes nothing.
    void SetGaussConstants(unsigned n);
    // N1..N4 at (xi, eta) into N (cleared first).
    void GetShapeFunctions(double xi, double eta, std::vector<double>& N) const;
    // dN_k/dxi and dN_k/deta into the two lists (both cleared first).
    void GetShapeDerivatives(double xi, double eta, std::vector<double>& Nxi, std::vector<double>& Neta) const;
    // BMatrix and DetJ at (xi, eta) from the nodes' current (SetB) or initial (SetBOriginal)
    // coordinates. A zero DetJ leaves BMatrix not finite.
    void SetB(double xi, double eta);
    void SetBOriginal(double xi, double eta);
    // Only DetJ, from the current coordinates.
    void SetDetJ(double xi, double eta);
    // The viscous matrix (not divided by the step size, not assembled) into M, sized
    // (n d) x (n d) here; when the viscosity is 0 M is only sized. Used by Cell2D.
    void GetViscousMatrix(Matrix& M);

    // True when a matrix of the last SetStiffness had an entry that is not finite.
    bool HasInvalidStiffness() const { return m_InvalidStiffness; }

    Matrix m_BMatrix;            // (3d - 3) x (n d): rows exx, eyy, gxy of the last point
    Matrix m_DMatrix;            // constitutive matrix of the last branch
    Matrix m_ElasticStiffness;   // (n d) x (n d)
    Matrix m_ViscousStiffness;   // already divided by the step size
    Matrix m_MaxwellStiffness;   // read again by SetMaxwellForce after the solve
    std::vector<double> m_GaussPointCoords;
    std::vector<double> m_GaussWeights;
    double m_Thickness = 0.0;
    double m_DetJ = 0.0;         // signed Jacobian determinant of the last point
    std::vector<double> m_MaxwellForce;   // history H, x and y per node once used
    double m_Area = 0.0;         // current area, kept while a volume constraint is active
    double m_InitialArea = 0.0;  // 0 until the first update with a volume constraint
    double m_Stretch[2] = {0.0, 0.0};   // along x and y, kept by CMekonData::ColorByStrain

private:
    // The element's ECQuad, or nullptr (reported once per call site and step by the caller).
    ECQuad* QuadControl() const;
    // Reads the four node positions (current or initial) into m_X, m_Y; false without four
    // nodes in the model.
    bool LoadCoordinates(bool initial);
    // Jacobian and, when wanted, B at (xi, eta) from m_X, m_Y.
    void Evaluate(double xi, double eta, bool fillB);
    // Number of points per direction the integrations use: the control's count, bounded by
    // the rule the element holds.
    int RulePoints(const ECQuad* control) const;
    // K += B^T D B * scale with the current BMatrix and DMatrix (XY: 8 x 8).
    void AddPointMatrix(Matrix& K, double scale);
    // Integrates B^T D B |J| t w over the element into K (zeroed first); false when it could
    // not (not four nodes). Uses m_DMatrix as set by the caller.
    bool Integrate(Matrix& K, int points);
    // Appends K, or as many zeros with a message when K is not finite.
    void AssembleChecked(const Matrix& K);
    // Sizes BMatrix, DMatrix and `extra` as the model's mode asks; returns n d.
    int SizeMatrices(std::initializer_list<Matrix*> extra);
    // First equation of node k (equation index x d), -1 when unknown.
    int Equation(std::size_t k, int d) const;

    double m_X[4] = {}, m_Y[4] = {};
    double m_Nxi[4] = {}, m_Neta[4] = {};
    Matrix m_DB;                      // scratch D B
    Matrix m_Zero;                    // zeros in place of a matrix that is not finite
    std::vector<double> m_U, m_F, m_B0T;   // scratch of the force passes
    bool m_InvalidStiffness = false;
};
