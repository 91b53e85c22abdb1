#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "engine/elements/Element.h"

// What the isoparametric solids Penta (six-node wedge) and Brick (eight-node hexahedron) share:
// the record, the one-dimensional Gauss-Legendre rule, the Jacobian and strain matrix at a
// point, the Gauss-integrated elastic, Maxwell-branch and viscous matrices, the body force, the
// elastic and Maxwell-branch forces after the solve. Both live in the XYZ dimension mode only
// (three degrees of freedom per node); the model reader refuses them in any other mode, and
// here they then only log errors.
//
// Strains (exx, eyy, ezz, gxy, gyz, gzx) with engineering shear strains; element degrees of
// freedom node by node, x, y, z within a node.
//
// Every integral is taken with the measure |det J| w: a node order that is the mirror image of
// the element's natural numbering integrates the same positive matrices, where the signed
// determinant would turn the stiffness negative. The elastic forces carry the same weights as
// the stiffness (for Penta the in-plane factor 0.5 too), so that the forces of a displacement u
// are the elastic stiffness times u and the next step's balance closes.
//
// A matrix with an entry that is not finite (a collapsed shape, a zero step size) is reported
// with the element's id and goes in as zeros, so that the triplet count still agrees, and the
// element is listed with the model (CMekonData::RefuseElementMatrix), whose driver then refuses
// to solve the step.
class SolidElement : public Element {
public:
    // One integration point in natural coordinates and its weight (the area factor included).
    struct Point {
        double r, s, t, w;
    };

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    void SetStiffness() override;
    void SetBodyForce(const std::vector<double>& force) override;
    void SetElasticForce() override;
    void SetMaxwellForce() override;
    // n^2 d^2 per non-zero constant among eta, Em and E (a NaN counts as non-zero).
    int GetNumTriplets() override;

    // Sets up the n-point Gauss-Legendre rule (n = 1..5) when the element has none yet; any
    // other n, 0 included, is reported on every call and changes nothing.
    void SetGaussConstants(unsigned n);
    // The shape functions N_k and their natural derivatives at (r, s, t), lists cleared first.
    virtual void GetShapeFunctions(double r, double s, double t, std::vector<double>& N) const = 0;
    virtual void GetShapeDerivatives(double r, double s, double t, std::vector<double>& Nr, std::vector<double>& Ns,
                                     std::vector<double>& Nt) const = 0;
    // The element volume from three coordinate lists in node order (each class's own rule);
    // 0 outside the XYZ mode.
    virtual double GetVolume(const std::vector<double>& xs, const std::vector<double>& ys,
                             const std::vector<double>& zs) const = 0;
    // BMatrix and DetJ at a point from the nodes' current (SetB) or initial (SetBOriginal)
    // coordinates; SetDetJ only DetJ from the current ones. Nothing without all nodes.
    void SetB(double r, double s, double t);
    void SetBOriginal(double r, double s, double t);
    void SetDetJ(double r, double s, double t);
    // The signed Jacobian determinant at a point of the map given by three coordinate lists.
    double JacobianFromLists(double r, double s, double t, const std::vector<double>& xs,
                             const std::vector<double>& ys, const std::vector<double>& zs) const;
    // The points of the element's integration rule with the weights the integrals use, from
    // the rule the element holds and its control's count (none before the rule is set up).
    void GetIntegrationPoints(std::vector<Point>& points) const;
    // Only the Gauss formulation: the three branches of the material.
    void SetGaussStiffness();

    // True when a matrix of the last SetStiffness had an entry that is not finite.
    bool HasInvalidStiffness() const { return m_InvalidStiffness; }
    int NodeCount() const { return m_NodeCount; }

    Matrix m_BMatrix;            // 6 x (n d) in the XYZ mode: the last evaluated point
    Matrix m_DMatrix;            // 6 x 6: constitutive matrix of the last branch
    Matrix m_ElasticStiffness;   // (n d) x (n d)
    Matrix m_ViscousStiffness;   // already divided by the step size
    Matrix m_MaxwellStiffness;   // read again by SetMaxwellForce after the solve
    std::vector<double> m_GaussPointCoords;
    std::vector<double> m_GaussWeights;
    double m_DetJ = 0.0;                  // signed Jacobian determinant of the last point
    std::vector<double> m_MaxwellForce;   // history H, x, y, z per node once used
    double m_Volume = 0.0;
    double m_InitialVolume = 0.0;         // record keyword "InitialVolume"; 0 until read or computed

protected:
    SolidElement(int elementType, int controlType, int nodeCount, const char* typeName);

    // The Gauss-point count and the body-force count of the element's control; false when the
    // control is missing or of another kind.
    virtual bool ControlCounts(int& gaussPoints, int& dlGauss) const = 0;
    // The points of the rule (list positions) in integration order; `points` the count per
    // direction. Penta: (c, c, p[i]) with 0.5 w[i]; Brick: (p[j], p[i], p[k]) with w[j] w[i] w[k].
    virtual void RulePoints(int points, std::vector<Point>& out) const = 0;

    // Appends K, or as many zeros with a message when K is not finite.
    void AssembleChecked(const Matrix& K);
    // Sizes BMatrix, DMatrix and the three element matrices for the model's mode; n d.
    int SizeMatrices();
    bool IsXYZ() const;
    // The nodes' coordinates, current or initial, into m_X; false without all nodes.
    bool LoadCoordinates(bool initial);
    // The points of this element's rule and control (the control's count bounded by the rule).
    int UsablePoints() const;
    // Reports a missing control once per call site.
    void ReportMissingControl(const char* operation) const;

    const char* m_TypeName;
    int m_NodeCount;
    bool m_InvalidStiffness = false;

private:
    // Jacobian at (r, s, t) from m_X; fills BMatrix when asked.
    void Evaluate(double r, double s, double t, bool fillB);
    // K += B^T D B * scale with the current BMatrix and DMatrix.
    void AddPointMatrix(Matrix& K, double scale);
    // Integrates B^T D B |J| w over the element into K (zeroed first); false without nodes.
    bool Integrate(Matrix& K);
    int Equation(std::size_t k) const;

    std::vector<double> m_X[3];          // node coordinates of the last load
    std::vector<double> m_Nr, m_Ns, m_Nt, m_N;
    std::vector<Point> m_Points;
    Matrix m_DB;
    Matrix m_Zero;
    std::vector<double> m_U, m_F, m_B0;
};
