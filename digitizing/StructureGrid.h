#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

// A rows x columns matrix of point ids (the structured grid of a digitised mesh).
// Copies share one storage; the first write through a copy that shares it gives that
// copy its own storage (copy on write), so a copied mesh never sees the other's edits.
class StructureGrid {
public:
    StructureGrid() : m_data(std::make_shared<Data>()) {}
    // Copies (and moves, which copy) share the storage; a moved-from grid stays valid.
    StructureGrid(const StructureGrid&) = default;
    StructureGrid& operator=(const StructureGrid&) = default;

    int Rows() const { return m_data->rows; }
    int Columns() const { return m_data->columns; }
    bool Empty() const { return m_data->rows == 0 || m_data->columns == 0; }

    // Resizes to rows x columns with every element 0 (the storage is private afterwards).
    // Precondition: rows and columns are not negative.
    void Resize(int rows, int columns) {
        auto fresh = std::make_shared<Data>();
        fresh->rows = rows;
        fresh->columns = columns;
        fresh->values.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
        m_data = std::move(fresh);
    }
    // Range-checked element access; throws std::out_of_range outside the grid.
    int operator()(int row, int column) const { return m_data->values[Index(row, column)]; }
    void Set(int row, int column, int value) {
        const size_t i = Index(row, column);
        if (m_data.use_count() > 1) m_data = std::make_shared<Data>(*m_data);
        m_data->values[i] = value;
    }
    // True when both grids use the same storage.
    bool SharesStorageWith(const StructureGrid& other) const { return m_data == other.m_data; }

    bool operator==(const StructureGrid& o) const {
        return Rows() == o.Rows() && Columns() == o.Columns() && m_data->values == o.m_data->values;
    }

private:
    struct Data {
        int rows = 0, columns = 0;
        std::vector<int> values;   // row by row
    };
    size_t Index(int row, int column) const {
        if (row < 0 || column < 0 || row >= m_data->rows || column >= m_data->columns)
            throw std::out_of_range("StructureGrid: index out of range");
        return static_cast<size_t>(row) * static_cast<size_t>(m_data->columns) + static_cast<size_t>(column);
    }

    std::shared_ptr<Data> m_data;
};
