#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Dense row-major matrix of doubles in one contiguous block: the element matrices of the
// engine (stiffness, drag, strain-displacement, force columns). Written with the syntax of
// a list of rows - m[i][j], size() the number of rows, m[i].size() the number of columns -
// so element code reads as before, while a row is a pointer into the block rather than a
// separately allocated vector: a matrix-vector product or a scatter walks memory in order.
//
// Reshaping to a shape of the same or a smaller number of entries reuses the block, so an
// element that keeps its node count allocates nothing after its first step.
class ElementMatrix {
public:
    // One row: a view into the block, valid until the matrix is reshaped.
    template <class T>
    class RowView {
    public:
        RowView(T* p, std::size_t n) : m_p(p), m_n(n) {}
        std::size_t size() const { return m_n; }
        bool empty() const { return m_n == 0; }
        T& operator[](std::size_t j) const { return m_p[j]; }
        T* data() const { return m_p; }
        T* begin() const { return m_p; }
        T* end() const { return m_p + m_n; }
        operator std::vector<double>() const { return std::vector<double>(m_p, m_p + m_n); }

    private:
        T* m_p;
        std::size_t m_n;
    };
    using Row = RowView<double>;
    using ConstRow = RowView<const double>;

    // Iterator over the rows (for range-for over a matrix).
    template <class T>
    class RowIterator {
    public:
        RowIterator(T* p, std::size_t n) : m_p(p), m_n(n) {}
        RowView<T> operator*() const { return RowView<T>(m_p, m_n); }
        RowIterator& operator++() { m_p += m_n; return *this; }
        bool operator==(const RowIterator& o) const { return m_p == o.m_p; }
        bool operator!=(const RowIterator& o) const { return m_p != o.m_p; }

    private:
        T* m_p;
        std::size_t m_n;
    };

    ElementMatrix() = default;
    ElementMatrix(std::size_t rows, std::size_t cols, double value = 0.0) { assign(rows, cols, value); }
    // rows copies of `row` (the list-of-rows constructor).
    ElementMatrix(std::size_t rows, const std::vector<double>& row) { assign(rows, row); }

    std::size_t size() const { return m_Rows; }   // rows
    std::size_t Rows() const { return m_Rows; }
    std::size_t Cols() const { return m_Cols; }
    bool empty() const { return m_Rows == 0; }

    Row operator[](std::size_t i) { return Row(m_V.data() + i * m_Cols, m_Cols); }
    ConstRow operator[](std::size_t i) const { return ConstRow(m_V.data() + i * m_Cols, m_Cols); }
    double* RowData(std::size_t i) { return m_V.data() + i * m_Cols; }
    const double* RowData(std::size_t i) const { return m_V.data() + i * m_Cols; }
    double* data() { return m_V.data(); }
    const double* data() const { return m_V.data(); }

    RowIterator<double> begin() { return {m_V.data(), m_Cols}; }
    RowIterator<double> end() { return {m_V.data() + m_Rows * m_Cols, m_Cols}; }
    RowIterator<const double> begin() const { return {m_V.data(), m_Cols}; }
    RowIterator<const double> end() const { return {m_V.data() + m_Rows * m_Cols, m_Cols}; }

    // rows x cols, every entry `value`.
    void assign(std::size_t rows, std::size_t cols, double value)
    {
        m_Rows = rows;
        m_Cols = rows == 0 ? 0 : cols;
        m_V.assign(m_Rows * m_Cols, value);
    }
    // rows copies of `row`.
    void assign(std::size_t rows, const std::vector<double>& row)
    {
        assign(rows, row.size(), 0.0);
        for (std::size_t i = 0; i < rows; ++i) std::copy(row.begin(), row.end(), RowData(i));
    }
    // New shape; entries inside both the old and the new shape keep their values, the others
    // are `value`.
    void resize(std::size_t rows, std::size_t cols, double value = 0.0)
    {
        if (rows == m_Rows && cols == m_Cols) return;
        if (cols == m_Cols || m_Rows == 0) {
            m_Rows = rows;
            m_Cols = rows == 0 ? 0 : cols;
            m_V.resize(m_Rows * m_Cols, value);
            return;
        }
        ElementMatrix t(rows, cols, value);
        const std::size_t r = std::min(rows, m_Rows), c = std::min(cols, m_Cols);
        for (std::size_t i = 0; i < r; ++i) std::copy(RowData(i), RowData(i) + c, t.RowData(i));
        *this = t;
    }
    // The shape rows x cols: kept with its values when already so, else every entry 0.
    void Resize(std::size_t rows, std::size_t cols)
    {
        if (rows == m_Rows && (rows == 0 || cols == m_Cols)) return;
        assign(rows, cols, 0.0);
    }
    void Zero() { std::fill(m_V.begin(), m_V.end(), 0.0); }
    void Scale(double f)
    {
        for (double& x : m_V) x *= f;
    }
    void clear()
    {
        m_Rows = m_Cols = 0;
        m_V.clear();
    }

    bool operator==(const ElementMatrix& o) const { return m_Rows == o.m_Rows && m_Cols == o.m_Cols && m_V == o.m_V; }
    bool operator!=(const ElementMatrix& o) const { return !(*this == o); }

private:
    std::size_t m_Rows = 0;
    std::size_t m_Cols = 0;
    std::vector<double> m_V;   // m_Rows * m_Cols entries, row after row
};
