/*
 * Checks how a body-force condition is read, applied to elements and written back, and how it
 * reports bad input. The first two tests fill a model with recording elements, read one record
 * straight into the condition and run steps through ApplyStep; the elements share one call list,
 * which therefore shows both who got a force and in what order. Elements have to be in the model
 * before the record is read, because "All" is resolved at that moment. The last test goes through
 * the whole model reader instead, so that error texts carry the file name and line.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/boundary/BCBodyForce.h"
#include "engine/elements/Element.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

using Calls = std::vector<std::pair<int, std::vector<double>>>;

// An element that only records the body forces it is given.
class RecordingElement : public enginetest::StubElement {
public:
    explicit RecordingElement(Calls& calls) : m_calls(calls) {}
    void SetBodyForce(const std::vector<double>& force) override { m_calls.emplace_back(m_ID, force); }
    int CheckAfterStep() override { return 0; }
    int UpdateCellBehaviour() override { return 0; }

private:
    // Held by reference, so the list must outlive the element; the tests declare it before the
    // model that owns the elements.
    Calls& m_calls;
};

// Consumes the name and type words itself, since Read expects to start at the first force
// component. Finding "NEXT" in word afterwards shows that Read stopped at the following record
// without swallowing it. The returned reference belongs to the model and is valid only as long as
// the condition stays there.
BCBodyForce& ReadBodyForce(CMekonData& m, const std::string& rest)
{
    ModelFileInput in;
    in.OpenText("G\tBodyForce\t" + rest + "\nNEXT\n", "bc.txt");
    std::string word;
    in.NextWord(word);
    in.NextWord(word);
    EXPECT_EQ(m.AddBoundaryCondition(5, "G"), 1);
    auto& bc = static_cast<BCBodyForce&>(*m.m_BoundaryConditions.at("G"));
    EXPECT_TRUE(bc.Read(in, "G", word)) << in.Error();
    EXPECT_EQ(word, "NEXT");
    return bc;
}

}  // namespace

// "All" reaches every element the model holds when the record is read; a list reaches its
// elements once each, in list order; an element the model no longer holds is passed over.
TEST(BCBodyForce, ForceReachesTheListedElements)
{
    struct Case {
        int dimension;
        const char* record;
        std::vector<int> reached;
        std::vector<double> force;
        const char* written;
    };
    // The dimension code sets how many leading numbers are force components: two for 1, three for
    // 5, one for 0. So in the last case 4 is the force and 12 and 5 are element ids; 5 is not in
    // the model and gets nothing, yet it is still written back.
    const Case cases[] = {
        {1, "0\t-9.81\tAll", {3, 8, 12}, {0, -9.81}, "G\tBodyForce\t0\t-9.81\tAll\n"},
        {1, "1.5\t0\t8\t3\t", {8, 3}, {1.5, 0}, "G\tBodyForce\t1.5\t0\t8\t3\t\n"},
        {5, "1 2 3\n", {}, {1, 2, 3}, "G\tBodyForce\t1\t2\t3\t\n"},
        {0, "4\t12\t5", {12}, {4}, "G\tBodyForce\t4\t12\t5\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Calls calls;
        CMekonData m;
        m.m_Dimension = c.dimension;
        for (int id : {3, 8, 12}) {
            auto e = std::make_unique<RecordingElement>(calls);
            e->m_ID = id;
            e->m_pOwner = &m;
            m.m_Elements.emplace(id, std::move(e));
        }
        BCBodyForce& bc = ReadBodyForce(m, c.record);
        EXPECT_EQ(bc.m_Force, c.force);
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.addedTriplets, 0);
        EXPECT_EQ(r.addedEquations, 0);
        // Stops the test on a count mismatch, because the loop below indexes the expected ids by
        // call number.
        ASSERT_EQ(calls.size(), c.reached.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first, c.reached[i]);
            EXPECT_EQ(calls[i].second, c.force);
        }
        EXPECT_EQ(Written(bc), c.written);
    }
}

// A listed element the model does not hold gets no force and is said: in the first step, and
// again only when the number of missing elements changes.
TEST(BCBodyForce, MissingElementsAreSaidOnce)
{
    Calls calls;
    CMekonData m;
    m.m_Dimension = 1;
    for (int id : {3, 8}) {
        auto e = std::make_unique<RecordingElement>(calls);
        e->m_ID = id;
        e->m_pOwner = &m;
        m.m_Elements.emplace(id, std::move(e));
    }
    BCBodyForce& bc = ReadBodyForce(m, "1\t0\t3\t8\t44\t");
    const std::string said = "WARNING: boundary condition G: 1 of its elements are not in the model and get no force: 44\n";
    {
        enginetest::LogCapture log;
        ApplyStep(m, bc);
        EXPECT_NE(log.Captured().find(said), std::string::npos) << log.Captured();
    }
    {
        enginetest::LogCapture log;
        ApplyStep(m, bc);
        EXPECT_EQ(log.Captured().find("WARNING"), std::string::npos) << log.Captured();
    }
    // Missing elements go from one (44) to two (8 and 44), which triggers the warning again.
    m.m_Elements.erase(8);
    enginetest::LogCapture log;
    ApplyStep(m, bc);
    EXPECT_NE(log.Captured().find("2 of its elements are not in the model and get no force: 8, 44\n"), std::string::npos)
        << log.Captured();
    // Two calls in each of the first two steps, for elements 3 and 8, and one in the third, for
    // element 3: 2 + 2 + 1 = 5.
    EXPECT_EQ(calls.size(), 5u) << "the elements that are there get their force in every step";
}

TEST(BCBodyForce, BadRecordsNameFileAndLine)
{
    struct Case {
        const char* record;
        const char* message;
    };
    const Case cases[] = {
        {"G\tBodyForce\t1\tx", "line 8: expected a body-force component (a number), found 'x'"},
        {"G\tBodyForce\t1\t2\tthree", "line 8: expected an element id or All in the G condition, found 'three'"},
        {"G\tBodyForce\t1\t2\t4\t5.5", "line 8: expected an element id (an integer), found '5.5'"},
        {"G\tBodyForce\t1\t2\tAll\t4", "line 8: unexpected '4' after All in the G condition"},
    };
    for (const Case& c : cases) {
        CMekonData m;
        const std::string error = ReadText(m, Header("XY") + "BEGIN_BOUNDARY_CONDITIONS\n\n" + c.record + "\n");
        EXPECT_EQ(error, std::string("bc.txt: ") + c.message) << c.record;
    }
}
