#pragma once

#include <string>
#include <vector>

class CMekonData;

// A rectangle in model units (y points up). A delete rectangle has no name; an edge-force
// rectangle names the boundary condition it creates.
class CDoubleRect {
public:
    CDoubleRect() = default;
    CDoubleRect(double xMin, double xMax, double yMax, double yMin, std::string name = {})
        : m_xMin(xMin), m_xMax(xMax), m_yMax(yMax), m_yMin(yMin), m_Name(std::move(name)) {}
    virtual ~CDoubleRect() = default;
    CDoubleRect(const CDoubleRect&) = default;
    CDoubleRect& operator=(const CDoubleRect&) = default;

    double m_xMin = 0.0;
    double m_xMax = 0.0;
    double m_yMax = 0.0;
    double m_yMin = 0.0;
    std::string m_Name;
};

// A model batch command file: after the word "BEGIN_FILE", the commands
//   DeleteElements xmin xmax ymin ymax
//   CreateEdgeF name xmin xmax ymin ymax
// separated by any white space. Other words are skipped one by one; keywords are case-sensitive.
class CBatchMekon {
public:
    // What applying the lists did to a model.
    struct Applied {
        int deletedElements = 0;
        std::vector<std::string> conditions;   // the edge-force conditions made, in file order
        std::vector<std::string> skipped;      // edge-force rectangles holding fewer than three nodes
        // Edge forces the model refused, each as "Edge force \"name\": " and why (a condition of
        // that name exists, or a node inside belongs to another edge condition).
        std::vector<std::string> refused;
        // One line per delete rectangle that deleted nothing (it held no element, or the model
        // is not a plane one): the rest of the model stays as it was.
        std::vector<std::string> emptyDeletes;
        // The conditions, contacts and protrusions left on nodes of the deleted elements alone,
        // which went with them (CMekonData::DeleteSelectedElements).
        std::vector<std::string> droppedWithElements;
    };

    CBatchMekon() = default;
    virtual ~CBatchMekon() = default;

    // 0 when the file cannot be opened (the lists stay as they were; Warning() names a file that
    // is refused unopened, being no regular file: a named pipe, a folder); otherwise appends the
    // file's rectangles and returns 1. Reading stops at the first item a command cannot read
    // (a word where a number belongs, a number that is not finite) or the first rectangle that
    // encloses nothing (a minimum not below its maximum): that command is dropped, as is one
    // cut short by the end of the file, and Warning() names the file, the line and the item.
    int ReadBatchFile(const std::string& fileName);

    // Applies the lists to the model: deletes the elements whose centroids lie strictly inside
    // each delete rectangle, then puts an edge-force condition on the nodes strictly inside each
    // edge-force rectangle. Selections of cells and nodes end cleared.
    Applied Apply(CMekonData& model) const;

    // Why reading stopped early; "" when the whole file was read.
    const std::string& Warning() const { return m_Warning; }

    std::vector<CDoubleRect> m_DeleteRects;
    std::vector<CDoubleRect> m_EdgeForceRects;

private:
    std::string m_Warning;
};
