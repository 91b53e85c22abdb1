#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "platform/Vector3.h"
#include "platform/geometry/Ellipsoid3.h"

// Keeps every node of a three-dimensional model on the surface of an ellipsoid centred at the
// origin with its axes along x, y and z: in every step each node's displacement increment along
// the surface normal at its nearest surface point is prescribed so that the node reaches the
// surface; along the surface it stays free. One equation of three coefficients per node, in
// ascending node id, registered as (name, 0, code 9). XYZ models (dimension code 5) only; in
// every other mode, and with a semi-axis that is not a positive number, it adds nothing.
//
// Record, after the name and "\tEllipsoid\t": the semi-axes a, b and c (along x, y, z) between
// tabs, then 0 or 1 for an optional word, and that word after a tab when it is 1 (kept and
// written back; no operation reads it).
class BCEllipsoid : public BoundaryCondition {
public:
    BCEllipsoid();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    // One equation of three coefficients per node of the model while Usable(); else none.
    int GetNumTriplets() override { return 6 * GetNumEquations(); }
    int GetNumEquations() override;
    void Apply() override;

    // Builds the ellipsoid from the semi-axes (Read does; code that changes them calls it; Apply
    // builds it when it is missing).
    void BuildEllipsoid();
    // The point of the surface nearest to p.
    Vector3 GetClosestPoint(const Vector3& p);
    // The outward unit normal at a surface point q: along (2 q.x / a², 2 q.y / b², 2 q.z / c²).
    Vector3 GetNormal(const Vector3& q) const;
    // The ellipsoid's implicit function at p is at most 0.
    bool IsInside(const Vector3& p);
    // An XYZ model and three positive, finite semi-axes.
    bool Usable() const;

    double m_SemiAxisA = 1.0;
    double m_SemiAxisB = 1.0;
    double m_SemiAxisC = 1.0;
    bool m_HasTag = false;
    std::string m_Tag;
    std::unique_ptr<Ellipsoid3> m_Ellipsoid;   // owned; null until built

private:
    std::vector<double> m_Coefficients;   // scratch of Apply
    std::vector<int> m_Dofs;
};
