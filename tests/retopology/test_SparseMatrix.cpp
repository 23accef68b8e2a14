#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "retopology/include/SparseMatrix.h"

using Retopo::SparseMatrixCRS;

namespace {
// Owned header filled from vectors.
struct Owned : SparseMatrixCRS<double> {
    Owned(int r, int c, std::vector<int> starts, std::vector<int> cols, std::vector<double> vals, int base)
    {
        rows = r; this->cols = c; nonZeros = static_cast<int>(vals.size()); oneBased = base;
        values = new double[vals.size()]; columns = new int[cols.size()]; rowStarts = new int[starts.size()];
        std::copy(vals.begin(), vals.end(), values);
        std::copy(cols.begin(), cols.end(), columns);
        std::copy(starts.begin(), starts.end(), rowStarts);
    }
    Owned() = default;
    ~Owned() { clear(true); }
    std::vector<int> starts() const { return std::vector<int>(rowStarts, rowStarts + rows + 1); }
    std::vector<int> colIdx() const { return std::vector<int>(columns, columns + nonZeros); }
    std::vector<double> vals() const { return std::vector<double>(values, values + nonZeros); }
};
} // namespace

TEST(SparseMatrixCRS, OneBasedConversion)
{
    Owned I(3, 3, {0, 1, 2, 3}, {0, 1, 2}, {1, 1, 1}, 0);
    ASSERT_TRUE(I.toOneBased());
    EXPECT_EQ(I.colIdx(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(I.starts(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(I.toOneBased()); // already one-based: unchanged
    EXPECT_EQ(I.colIdx(), (std::vector<int>{1, 2, 3}));
    SparseMatrixCRS<double> empty;
    EXPECT_FALSE(empty.toOneBased());
}

TEST(SparseMatrixCRS, UpperTriangleKeepsStoredOrder)
{
    for (int base : {0, 1}) {
        std::vector<int> cols = {2, 0, 1, 1, 0, 2, 0, 2, 1};
        for (int& c : cols) c += base;
        std::vector<int> starts = {0, 3, 6, 9};
        for (int& s : starts) s += base;
        Owned A(3, 3, starts, cols, {13, 11, 12, 22, 21, 23, 31, 33, 32}, base);
        ASSERT_TRUE(A.toUpperTriangle());
        EXPECT_EQ(A.nonZeros, 6);
        std::vector<int> expectStarts = {0, 3, 5, 6};
        for (int& s : expectStarts) s += base;
        EXPECT_EQ(A.starts(), expectStarts);
        EXPECT_EQ(A.vals(), (std::vector<double>{13, 11, 12, 22, 23, 33}));
    }
}

TEST(SparseMatrixCRS, TransposeSortsAndReusesTarget)
{
    Owned A(2, 3, {0, 2, 3}, {2, 0, 1}, {1, 2, 3}, 0);
    Owned T;
    ASSERT_TRUE(A.getTranspose(&T));
    EXPECT_EQ(T.rows, 3);
    EXPECT_EQ(T.cols, 2);
    EXPECT_EQ(T.starts(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(T.colIdx(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(T.vals(), (std::vector<double>{2, 3, 1}));
    Owned B;
    ASSERT_TRUE(T.getTranspose(&B));
    EXPECT_EQ(B.colIdx(), (std::vector<int>{0, 2, 1})); // row 0 now sorted
    EXPECT_EQ(B.vals(), (std::vector<double>{2, 1, 3}));
    double* kept = T.values;
    ASSERT_TRUE(A.getTranspose(&T));
    EXPECT_EQ(T.values, kept);
    EXPECT_FALSE(A.getTranspose(nullptr));
}

TEST(SparseMatrixCRS, ScaleAndClearFalse)
{
    std::vector<double> vals = {1, 2, 3};
    std::vector<int> cols = {0, 1, 1};
    std::vector<int> starts = {0, 2, 3};
    {
        SparseMatrixCRS<double> A(2, 2, 3, vals.data(), cols.data(), starts.data(), 0);
        double factors[] = {0.0, 2.0};
        EXPECT_TRUE(A.scale(factors));
        A.clear(false);
        EXPECT_EQ(A.values, nullptr);
    }
    EXPECT_EQ(vals, (std::vector<double>{0, 0, 6})); // entries kept, arrays not freed
}

TEST(SparseMatrixCRS, ProductMatchesDense)
{
    Owned A(2, 3, {1, 3, 4}, {1, 3, 2}, {1, 2, 3}, 1);     // [[1 0 2],[0 3 0]]
    Owned B(3, 2, {1, 2, 3, 5}, {2, 1, 1, 2}, {4, 5, 6, 7}, 1); // [[0 4],[5 0],[6 7]]
    Owned C;
    ASSERT_TRUE(Retopo::csr::multiplyStructure(A, B, C));
    EXPECT_EQ(C.nonZeros, 3);
    C.values = new double[C.nonZeros];
    C.columns = new int[C.nonZeros];
    ASSERT_TRUE(Retopo::csr::multiplyValues(A, B, C));
    EXPECT_EQ(C.colIdx(), (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(C.vals(), (std::vector<double>{12, 18, 15}));
}

// Jᵀ J again into the kept columns: the upper triangle as the full product gives it, bit for
// bit, zeros below; a product whose columns no longer fit the kept ones is refused.
TEST(SparseMatrixCRS, UpperProductKeepsTheFullProductsUpperValues)
{
    // J: 4 equations over 3 unknowns, one with a repeated unknown; Jt built by hand.
    Owned J(4, 3, {1, 3, 5, 7, 8}, {1, 2, 2, 3, 1, 1, 3}, {0.1, 0.7, 1.3, -2.9, 0.3, 0.6, 5.0}, 1);
    Owned Jt;
    ASSERT_TRUE(J.getTranspose(&Jt));
    Jt.oneBased = 1;
    // The full product into a new pattern.
    auto product = [](Owned& a, Owned& b, Owned& out) {
        ASSERT_TRUE(Retopo::csr::multiplyStructure(a, b, out));
        out.values = new double[out.nonZeros];
        out.columns = new int[out.nonZeros];
        ASSERT_TRUE(Retopo::csr::multiplyValues(a, b, out));
    };
    Owned full;
    ASSERT_NO_FATAL_FAILURE(product(Jt, J, full));
    const std::vector<double> expected = full.vals();

    std::fill(full.values, full.values + full.nonZeros, 99.0);
    ASSERT_TRUE(Retopo::csr::multiplyUpperValues(Jt, J, full));
    for (int r = 0; r < full.rows; ++r)
        for (int k = full.begin(r); k < full.end(r); ++k) {
            if (full.column(k) >= r) EXPECT_EQ(full.values[k], expected[k]) << r << "," << full.column(k);
            else EXPECT_EQ(full.values[k], 0.0) << r << "," << full.column(k);
        }

    // A new entry in J's first row touches a column C's first row lacks.
    Owned wider(4, 3, {1, 4, 6, 8, 9}, {1, 2, 3, 2, 3, 1, 1, 3}, {0.1, 0.7, 0.2, 1.3, -2.9, 0.3, 0.6, 5.0}, 1);
    Owned widerT;
    ASSERT_TRUE(wider.getTranspose(&widerT));
    widerT.oneBased = 1;
    Owned kept;
    ASSERT_NO_FATAL_FAILURE(product(Jt, J, kept));
    EXPECT_FALSE(Retopo::csr::multiplyUpperValues(widerT, wider, kept));
}

// Rows sorted by column keep the given order among equal columns, so duplicates sum in the
// order they were listed; short rows and a row longer than 32 entries.
TEST(SparseMatrixCRS, SortRowsSumsDuplicatesInListedOrder)
{
    std::vector<int> starts{0}, cols;
    std::vector<double> vals;
    auto addRow = [&](std::vector<std::pair<int, double>> row) {
        for (auto& e : row) { cols.push_back(e.first); vals.push_back(e.second); }
        starts.push_back(static_cast<int>(cols.size()));
    };
    addRow({{2, 1e16}, {0, 3.0}, {2, 1.0}, {1, 4.0}, {2, -1e16}});
    addRow({});
    addRow({{1, 0.5}});
    std::vector<std::pair<int, double>> longRow;
    for (int k = 0; k < 40; ++k) longRow.push_back({(k * 7) % 5, k % 3 ? 1e16 * (k % 2 ? 1 : -1) : 1.0 + k});
    addRow(longRow);
    const int rows = static_cast<int>(starts.size()) - 1;
    Owned A(rows, 5, starts, cols, vals, 0);
    ASSERT_TRUE(Retopo::csr::sortRows(A));

    std::vector<int> wantStarts{0}, wantCols;
    std::vector<double> wantVals;
    for (int r = 0; r < rows; ++r) {
        std::vector<std::pair<int, double>> row;
        for (int k = starts[r]; k < starts[r + 1]; ++k) row.push_back({cols[k], vals[k]});
        std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t k = 0; k < row.size(); ++k) {
            if (k > 0 && row[k].first == row[k - 1].first) wantVals.back() += row[k].second;
            else { wantCols.push_back(row[k].first); wantVals.push_back(row[k].second); }
        }
        wantStarts.push_back(static_cast<int>(wantCols.size()));
    }
    EXPECT_EQ(A.starts(), wantStarts);
    EXPECT_EQ(A.colIdx(), wantCols);
    EXPECT_EQ(A.vals(), wantVals);
    EXPECT_EQ(A.vals()[2], 0.0); // column 2 of the first row: 1e16 + 1 - 1e16 in that order
}
