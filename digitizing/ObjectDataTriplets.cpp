// Triplets of a digitised mesh: a centre point c at a triple junction and three arm points
// c + 1, c + 2, c + 3 along the boundaries that meet there. Made at a click, on a model
// junction, from the slice converter's records or from the last triplet stored in the
// profile; aligned with model junctions, rotated, and sent to the triplet table.

#include <algorithm>
#include <cmath>

#include "digitizing/objectdata.h"
#include "engine/model/TripleJunction.h"
#include "platform/Profile.h"

namespace {

constexpr const char* kDataSection = "Data";
// The arms of a triplet placed on a model junction, image pixels.
constexpr double kJunctionArmLength = 20.0;
constexpr double kTwoPi = 6.28318530718;

// The twelve profile keys of the last saved triplet: centre, then arms 1 to 3.
struct StoredPointKeys {
    const char* id;
    const char* x;
    const char* y;
};
// The row number is the slot, 0 for the centre and 1 to 3 for the arms. Saving and loading both
// index by it, so reordering the rows would mix up triplets already stored.
constexpr StoredPointKeys kStoredKeys[4] = {
    {"Triplet0ID", "Triplet0X", "Triplet0Y"},
    {"Triplet1ID", "Triplet1X", "Triplet1Y"},
    {"Triplet2ID", "Triplet2X", "Triplet2Y"},
    {"Triplet3ID", "Triplet3X", "Triplet3Y"},
};

// Unit vector, or (0, 0) for a vector of length 1e-8 or less.
Vector2 Unit(Vector2 v) {
    // The length test avoids dividing by zero when an arm point sits on its centre.
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 1e-8 ? Vector2(v.x / length, v.y / length) : Vector2(0.0, 0.0);
}

// The angles of q and s from p, counter-clockwise in [0, 2 pi).
void TurnAngles(const Vector2& p, const Vector2& q, const Vector2& s, double& r2, double& r3) {
    // Each atan2 lies within half a turn of zero, so a difference is never below minus one full
    // turn and a single correction is enough. From 170 to -170 degrees the difference is -340,
    // which becomes 20.
    const double a = std::atan2(p.y, p.x);
    r2 = std::atan2(q.y, q.x) - a;
    r3 = std::atan2(s.y, s.x) - a;
    if (r2 < 0.0) r2 += kTwoPi;
    if (r3 < 0.0) r3 += kTwoPi;
}

// The angle between two vectors of at most unit length; rounding cannot push acos past 1.
double AngleBetween(const Vector2& u, const Vector2& w) {
    // A zero vector gives a dot product of 0 and so counts as a quarter turn from anything.
    const double dot = u.x * w.x + u.y * w.y;
    return std::acos(std::max(-1.0, std::min(1.0, dot)));
}

}  // namespace

// A profile supplied through m_tripletServices takes precedence; without one, the application's
// profile is used.
korvo::Profile& objectdata::TripletProfile() const {
    return (m_tripletServices && m_tripletServices->profile) ? *m_tripletServices->profile
                                                             : korvo::Profile::Application();
}

int objectdata::GetNextTripletBase() { return GetNextTripletBase(m_imagePath, TripletProfile()); }

void objectdata::StoreTripletCounter(int value) { StoreTripletCounter(m_imagePath, TripletProfile(), value); }

void objectdata::JunctionDirections(const TripleJunction& junction, Vector2 out[3]) const {
    // Mode 1 picks the d vectors and mode 2 the f vectors. Any other value, or no directionSet at
    // all, picks t.
    const int mode = (m_tripletServices && m_tripletServices->directionSet) ? *m_tripletServices->directionSet : 0;
    const Vector2* set = mode == 1 ? junction.d : mode == 2 ? junction.f : junction.t;
    for (int k = 0; k < 3; ++k) out[k] = set[k];
}

void objectdata::InsertTripletPoint(int id, double x, double y, int home) {
    ZPoint p;
    p.iden = id;
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y);
    p.value = 3.0;
    p.home = home;
    m_points.emplace(id, std::move(p));   // a point already there stays
}

// Relies on the arms having the three ids that follow the centre, and makes the new record the
// current one.
void objectdata::AppendCurrentTriplet(int centre) {
    m_triplets.emplace_back(centre, centre + 1, centre + 2, centre + 3);
    m_currentTriplet = static_cast<int>(m_triplets.size()) - 1;
}

void objectdata::AddTripletAt(int x, int y) {
    const double cx = ToImageX(x), cy = ToImageY(y);
    const int c = GetNextTripletBase();
    // One arm runs straight along y and two run diagonally. The diagonal offset of 17.5 on both
    // axes gives a length of about 24.7, so all three arms are nearly equal. All four points get
    // home 1, which TripletExists takes to mean that no junction is recorded.
    InsertTripletPoint(c, cx, cy, 1);
    InsertTripletPoint(c + 1, cx, cy - 25.0, 1);
    InsertTripletPoint(c + 2, cx + 17.5, cy + 17.5, 1);
    InsertTripletPoint(c + 3, cx - 17.5, cy + 17.5, 1);
    AppendCurrentTriplet(c);
}

// A null centreId draws the next id from the counter. Each arm's home stores the junction key of
// its direction, which is what TripletExists later compares.
void objectdata::InsertTriplet(const TripleJunction& junction, const int* centreId) {
    const int c = centreId ? *centreId : GetNextTripletBase();
    Vector2 d[3];
    JunctionDirections(junction, d);
    InsertTripletPoint(c, junction.x, junction.y, 1);
    for (int k = 0; k < 3; ++k)
        InsertTripletPoint(c + k + 1, junction.x + kJunctionArmLength * d[k].x, junction.y + kJunctionArmLength * d[k].y,
                           static_cast<int>(junction.e[k]));
    AppendCurrentTriplet(c);
}

void objectdata::AddTriplet(JunctionTripletRecord record) {
    int c = 0;
    if (record.centreId) {
        c = *record.centreId;
        StoreTripletCounter(c);   // later triplets of the stack continue from it
    } else {
        c = GetNextTripletBase();
    }
    // Brings both lists to full length so that the indexing below stays in range. A missing
    // direction becomes (0, 0) and puts that arm on the centre; a missing mark becomes 1. The
    // record is a by-value copy, so the caller's lists are unchanged.
    record.directions.resize(6, 0.0);
    record.marks.resize(3, 1);
    InsertTripletPoint(c, record.x, record.y, 1);
    // Directions are stored as x, y pairs in arm order: for the second arm, k = 1 reads entries 2
    // and 3.
    for (int k = 0; k < 3; ++k)
        InsertTripletPoint(c + k + 1, record.x + record.length * record.directions[static_cast<size_t>(2 * k)],
                           record.y + record.length * record.directions[static_cast<size_t>(2 * k + 1)],
                           record.marks[static_cast<size_t>(k)]);
    AppendCurrentTriplet(c);
}

bool objectdata::InsertLastTriplet() {
    korvo::Profile& profile = TripletProfile();
    // Nothing stored: placing the defaults (points 0 to 3 at (0, 0) to (3, 3)) would replace
    // whatever points 0 to 3 of this mesh are.
    if (!profile.HasKey(kDataSection, kStoredKeys[0].id)) return false;
    int ids[4];
    for (int k = 0; k < 4; ++k) {
        ids[k] = profile.GetInt(kDataSection, kStoredKeys[k].id, k);
        ZPoint p;
        p.iden = ids[k];
        p.x = static_cast<float>(profile.GetInt(kDataSection, kStoredKeys[k].x, k));
        p.y = static_cast<float>(profile.GetInt(kDataSection, kStoredKeys[k].y, k));
        p.value = 3.0;
        p.home = 1;
        m_points[p.iden] = std::move(p);   // replaces a point of that id in every field
    }
    // If a triplet with this centre is already listed, it only becomes current, which avoids a
    // second record for the same points.
    for (size_t i = 0; i < m_triplets.size(); ++i) {
        if (m_triplets[i].centre == ids[0]) {
            m_currentTriplet = static_cast<int>(i);
            return true;
        }
    }
    m_triplets.emplace_back(ids[0], ids[1], ids[2], ids[3]);
    m_currentTriplet = static_cast<int>(m_triplets.size()) - 1;
    return true;
}

// Does two separate jobs: it writes the current triplet to the profile for InsertLastTriplet, then
// updates every triplet whose points all exist and passes it to the table. The second job runs
// even when there is no current triplet.
void objectdata::SaveLastTriplet(int zStack, int time) {
    if (m_currentTriplet >= 0 && static_cast<size_t>(m_currentTriplet) < m_triplets.size()) {
        const ZTri& t = m_triplets[static_cast<size_t>(m_currentTriplet)];
        const int ids[4] = {t.centre, t.arm1, t.arm2, t.arm3};
        const ZPoint* pts[4];
        bool complete = true;
        // FindPoint stands on the left of the && so that each pts entry is assigned even after an
        // earlier one was missing.
        for (int k = 0; k < 4; ++k) complete = (pts[k] = FindPoint(ids[k])) != nullptr && complete;
        if (complete) {
            korvo::Profile& profile = TripletProfile();
            for (int k = 0; k < 4; ++k) {
                profile.WriteInt(kDataSection, kStoredKeys[k].id, ids[k]);
                // Positions are stored as whole pixels: 12.7 is saved as 12, so a reloaded point
                // can sit up to a pixel off on each axis.
                profile.WriteInt(kDataSection, kStoredKeys[k].x, static_cast<int>(std::trunc(pts[k]->x)));
                profile.WriteInt(kDataSection, kStoredKeys[k].y, static_cast<int>(std::trunc(pts[k]->y)));
            }
        } else {
            ReportInconsistent("SaveLastTriplet");
        }
    }
    for (ZTri& t : m_triplets) {
        const ZPoint* c = FindPoint(t.centre);
        const ZPoint* arms[3] = {FindPoint(t.arm1), FindPoint(t.arm2), FindPoint(t.arm3)};
        // An incomplete triplet is reported and skipped; it keeps its earlier vectors, zStack and
        // time and is not sent.
        if (!c || !arms[0] || !arms[1] || !arms[2]) {
            ReportInconsistent("SaveLastTriplet");
            continue;
        }
        // Entry 0 is the centre's position in the image, while entries 1 to 3 are arm offsets from
        // that centre.
        t.vectors[0] = Vector3(c->x, c->y, 0.0);
        for (int k = 0; k < 3; ++k)
            t.vectors[static_cast<size_t>(k + 1)] =
                Vector3(static_cast<double>(arms[k]->x) - c->x, static_cast<double>(arms[k]->y) - c->y, 0.0);
        t.zStack = zStack;
        t.time = time;
        // The callback is handed a temporary copy, not the record held in m_triplets.
        if (m_tripletServices && m_tripletServices->sendToTable) m_tripletServices->sendToTable(ZTri(t));
    }
}

// Pairs each arm with one junction direction so that the summed angle between partners is small.
// Both outputs are in arm order: directions holds three x, y pairs and keys the matching junction
// keys.
void objectdata::MatchArmsToJunction(const Vector2 arms[3], const TripleJunction& junction,
                                     std::vector<double>& directions, std::vector<int>& keys) const {
    const Vector2 u[3] = {Unit(arms[0]), Unit(arms[1]), Unit(arms[2])};
    Vector2 w[3];
    JunctionDirections(junction, w);
    int e[3] = {static_cast<int>(junction.e[0]), static_cast<int>(junction.e[1]), static_cast<int>(junction.e[2])};

    // Both trios must turn the same way round before they are paired.
    double r2 = 0.0, r3 = 0.0;
    // Arms at 0, 120 and 240 degrees give r2 = 120 and r3 = 240, so they count as
    // counter-clockwise.
    TurnAngles(u[0], u[1], u[2], r2, r3);
    const bool armsCounterClockwise = r3 > r2;
    double j2 = 0.0, j3 = 0.0;
    TurnAngles(w[0], w[1], w[2], j2, j3);
    if ((j2 < j3 && !armsCounterClockwise) || (j2 > j3 && armsCounterClockwise)) {
        // Exchanging two directions reverses the turning sense. The keys are exchanged with them
        // so that each key stays with its own direction.
        std::swap(w[1], w[2]);
        std::swap(e[1], e[2]);
    }

    // The three cyclic pairings, scored by the summed angles between paired vectors.
    const double s0 = AngleBetween(u[0], w[0]) + AngleBetween(u[1], w[1]) + AngleBetween(u[2], w[2]);
    // Cyclic shifts are enough because both trios now turn the same way. For arms at 0, 120 and
    // 240 degrees and directions at 120, 240 and 0, s1 is 0 while s0 and s2 are 360 degrees, so
    // the order becomes 2, 0, 1.
    const double s1 = AngleBetween(u[0], w[2]) + AngleBetween(u[1], w[0]) + AngleBetween(u[2], w[1]);
    const double s2 = AngleBetween(u[0], w[1]) + AngleBetween(u[1], w[2]) + AngleBetween(u[2], w[0]);
    int order[3];   // junction slot for arms 1 to 3
    if (s0 < s1 && s0 < s2) {
        order[0] = 0, order[1] = 1, order[2] = 2;
    } else if (s0 > s1 && s1 < s2) {
        order[0] = 2, order[1] = 0, order[2] = 1;
    } else {
        order[0] = 1, order[1] = 2, order[2] = 0;   // ties fall here
    }
    directions.assign(6, 0.0);
    keys.assign(3, 0);
    for (int k = 0; k < 3; ++k) {
        directions[static_cast<size_t>(2 * k)] = w[order[k]].x;
        directions[static_cast<size_t>(2 * k + 1)] = w[order[k]].y;
        keys[static_cast<size_t>(k)] = e[order[k]];
    }
}

// Moves the centre onto the junction and turns the arms to its directions while keeping each arm's
// length. All four points are looked up first, so a missing one leaves the triplet untouched.
void objectdata::AlignTripletToJunction(const TripleJunction& junction, int centreId) {
    ZPoint* c = FindPoint(centreId);
    ZPoint* arm[3] = {FindPoint(centreId + 1), FindPoint(centreId + 2), FindPoint(centreId + 3)};
    if (!c || !arm[0] || !arm[1] || !arm[2]) {
        ReportInconsistent("AlignTripletToJunction");
        return;
    }
    Vector2 vectors[3];
    double lengths[3];
    for (int k = 0; k < 3; ++k) {
        // Offsets and lengths must be taken before the centre moves below, or they would be
        // measured from the junction.
        vectors[k] = Vector2(static_cast<double>(arm[k]->x) - c->x, static_cast<double>(arm[k]->y) - c->y);
        lengths[k] = std::sqrt(vectors[k].x * vectors[k].x + vectors[k].y * vectors[k].y);
    }
    std::vector<double> directions;
    std::vector<int> keys;
    MatchArmsToJunction(vectors, junction, directions, keys);
    c->x = static_cast<float>(junction.x);
    c->y = static_cast<float>(junction.y);
    for (int k = 0; k < 3; ++k) {
        // An arm of length 25 paired with direction (0, 1) at a junction at (100, 50) ends at
        // (100, 75).
        arm[k]->x = static_cast<float>(junction.x + lengths[k] * directions[static_cast<size_t>(2 * k)]);
        arm[k]->y = static_cast<float>(junction.y + lengths[k] * directions[static_cast<size_t>(2 * k + 1)]);
        arm[k]->home = keys[static_cast<size_t>(k)];
    }
}

void objectdata::AlignTripletNearJunction(const TripleJunction& junction) {
    // The junction is in image pixels: the search stays in image pixels whatever the zoom.
    const int jx = static_cast<int>(std::trunc(junction.x)), jy = static_cast<int>(std::trunc(junction.y));
    double best = kFarAway;
    int found = kNotFound;
    for (const auto& [id, p] : m_points) {
        const double d = p.DistanceToPosition(jx, jy);
        if (d < best) {
            best = d;
            found = id;
        }
    }
    // Aligns only when the nearest point is less than one pixel away. That point's id is then used
    // as the centre, with the next three ids as its arms.
    if (found != kNotFound && best < 1.0) AlignTripletToJunction(junction, found);
}

// Shifts the contents of the arm points by one slot: the first arm takes over the second's data,
// the second the third's and the third the first's. Position, home and the other fields travel
// together; the centre and the ids in the triplet record stay.
void objectdata::RotateTriplet(int centreId) {
    ZPoint* arm[3] = {FindPoint(centreId + 1), FindPoint(centreId + 2), FindPoint(centreId + 3)};
    if (!arm[0] || !arm[1] || !arm[2]) {
        ReportInconsistent("RotateTriplet");
        return;
    }
    // Copies are needed because the assignments below overwrite the points they read from.
    const ZPoint p1 = *arm[0], p2 = *arm[1], p3 = *arm[2];
    *arm[0] = p2;
    *arm[1] = p3;
    *arm[2] = p1;
    // The assignments also copied iden, so it is set back to match the id under which each point
    // is stored.
    for (int k = 0; k < 3; ++k) arm[k]->iden = centreId + k + 1;
}

// Tests whether some triplet's arms carry all three junction keys in their home values, in any
// order. Homes 7, 9, 12 match keys 12, 7, 9. Triplets with a missing arm point are passed over.
bool objectdata::TripletExists(const TripleJunction& junction) const {
    for (const ZTri& t : m_triplets) {
        const ZPoint* arms[3] = {FindPoint(t.arm1), FindPoint(t.arm2), FindPoint(t.arm3)};
        if (!arms[0] || !arms[1] || !arms[2]) continue;
        const int h[3] = {arms[0]->home, arms[1]->home, arms[2]->home};
        // Three homes of 1 are what a triplet placed by a click starts with, so they are not
        // compared with junction keys.
        if (h[0] == 1 && h[1] == 1 && h[2] == 1) continue;
        const auto carried = [&h](std::int64_t key) { return key == h[0] || key == h[1] || key == h[2]; };
        if (carried(junction.e[0]) && carried(junction.e[1]) && carried(junction.e[2])) return true;
    }
    return false;
}
