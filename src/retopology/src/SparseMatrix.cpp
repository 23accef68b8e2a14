#include "retopology/include/SparseMatrix.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

#include "platform/kxgeom/kxContainers.h"

namespace Retopo {

template <typename T>
void SparseMatrixCRS<T>::clear(bool freeArrays)
{
    if (freeArrays) {
        delete[] values;
        delete[] columns;
        delete[] rowStarts;
    }
    rows = cols = nonZeros = 0;
    values = nullptr;
    columns = nullptr;
    rowStarts = nullptr;
    oneBased = 0;
}

template <typename T>
bool SparseMatrixCRS<T>::toOneBased()
{
    if (oneBased) return true;
    if (!complete()) return false;
    for (int k = 0; k < nonZeros; ++k) ++columns[k];
    for (int i = 0; i <= rows; ++i) ++rowStarts[i];
    oneBased = 1;
    return true;
}

template <typename T>
bool SparseMatrixCRS<T>::scale(const T* rowFactors)
{
    if (!values || !rowStarts || !rowFactors) return true;
    for (int i = 0; i < rows; ++i)
        for (int k = begin(i); k < end(i); ++k) values[k] *= rowFactors[i];
    return true;
}

template <typename T>
bool SparseMatrixCRS<T>::getTranspose(SparseMatrixCRS<T>* target) const
{
    if (!complete() || !target) return false;
    const int R = rows, K = cols, N = nonZeros;
    if (target->cols != R || target->rows != K || target->nonZeros != N || !target->complete()) {
        delete[] target->values;
        delete[] target->columns;
        delete[] target->rowStarts;
        target->values = new (std::nothrow) T[N > 0 ? N : 1];
        target->columns = new (std::nothrow) int[N > 0 ? N : 1];
        target->rowStarts = new (std::nothrow) int[K + 1];
        target->rows = K;
        target->cols = R;
        target->nonZeros = N;
        if (!target->complete()) {
            delete[] target->values;
            delete[] target->columns;
            delete[] target->rowStarts;
            target->values = nullptr;
            target->columns = nullptr;
            target->rowStarts = nullptr;
            return false;
        }
    }
    int* counts = new (std::nothrow) int[K + 1];
    if (!counts) return false;
    std::fill(counts, counts + K + 1, 0);
    for (int k = 0; k < N; ++k) {
        int j = columns[k] - oneBased;
        if (j < 0 || j >= K) { delete[] counts; return false; }
        ++counts[j];
    }
    int running = 0;
    for (int j = 0; j < K; ++j) {
        target->rowStarts[j] = running + oneBased;
        int c = counts[j];
        counts[j] = running; // next free position of target row j
        running += c;
    }
    target->rowStarts[K] = running + oneBased;
    for (int i = 0; i < R; ++i)
        for (int k = begin(i); k < end(i); ++k) {
            int j = columns[k] - oneBased;
            int pos = counts[j]++;
            target->values[pos] = values[k];
            target->columns[pos] = i + oneBased;
        }
    delete[] counts;
    return true;
}

template <typename T>
bool SparseMatrixCRS<T>::toUpperTriangle()
{
    if (!complete()) return false;
    T* tmpValues = nullptr;
    int* tmpColumns = nullptr;
    int* tmpStarts = nullptr;
    try {
        tmpValues = new (std::nothrow) T[nonZeros > 0 ? nonZeros : 1];
        tmpColumns = new (std::nothrow) int[nonZeros > 0 ? nonZeros : 1];
        tmpStarts = new (std::nothrow) int[rows + 1];
        if (!tmpValues || !tmpColumns || !tmpStarts) throw kxUtil::Error(101, "BadAlloc");
        int count = 0;
        tmpStarts[0] = oneBased;
        for (int i = 0; i < rows; ++i) {
            for (int k = begin(i); k < end(i); ++k)
                if (columns[k] - oneBased >= i) {
                    tmpValues[count] = values[k];
                    tmpColumns[count] = columns[k];
                    ++count;
                }
            tmpStarts[i + 1] = count + oneBased;
        }
        delete[] values;
        delete[] columns;
        delete[] rowStarts;
        values = nullptr;
        columns = nullptr;
        rowStarts = tmpStarts;
        tmpStarts = nullptr;
        values = new (std::nothrow) T[count > 0 ? count : 1];
        columns = new (std::nothrow) int[count > 0 ? count : 1];
        if (!values || !columns) throw kxUtil::Error(102, "BadAlloc");
        std::copy(tmpValues, tmpValues + count, values);
        std::copy(tmpColumns, tmpColumns + count, columns);
        nonZeros = count;
        delete[] tmpValues;
        delete[] tmpColumns;
        return true;
    } catch (const kxUtil::Error& e) {
        delete[] tmpValues;
        delete[] tmpColumns;
        delete[] tmpStarts;
        if (e.code() == 102) clear(true);
        return false;
    }
}

template class SparseMatrixCRS<double>;

namespace csr {

bool multiplyStructure(const SparseMatrixCRS<double>& A, const SparseMatrixCRS<double>& B, SparseMatrixCRS<double>& C)
{
    if (!A.complete() || !B.rowStarts || !B.columns || A.cols != B.rows) return false;
    std::vector<int> marker(B.cols > 0 ? B.cols : 1, -1);
    int* starts = new (std::nothrow) int[A.rows + 1];
    if (!starts) return false;
    long long count = 0;
    starts[0] = A.oneBased;
    for (int i = 0; i < A.rows; ++i) {
        for (int k = A.begin(i); k < A.end(i); ++k) {
            int r = A.column(k);
            if (r < 0 || r >= B.rows) { delete[] starts; return false; }
            for (int q = B.begin(r); q < B.end(r); ++q) {
                int j = B.column(q);
                if (j < 0 || j >= B.cols) { delete[] starts; return false; }
                if (marker[j] != i) { marker[j] = i; ++count; }
            }
        }
        if (count > 2147483000LL) { delete[] starts; return false; }
        starts[i + 1] = static_cast<int>(count) + A.oneBased;
    }
    delete[] C.rowStarts;
    C.rowStarts = starts;
    C.rows = A.rows;
    C.cols = B.cols;
    C.oneBased = A.oneBased;
    C.nonZeros = static_cast<int>(count);
    return true;
}

bool multiplyValues(const SparseMatrixCRS<double>& A, const SparseMatrixCRS<double>& B, SparseMatrixCRS<double>& C)
{
    if (!A.complete() || !B.complete() || !C.complete() || A.cols != B.rows || C.rows != A.rows) return false;
    std::vector<int> marker(B.cols > 0 ? B.cols : 1, -1);
    std::vector<double> accumulator(B.cols > 0 ? B.cols : 1, 0.0);
    std::vector<int> rowColumns;
    for (int i = 0; i < A.rows; ++i) {
        rowColumns.clear();
        for (int k = A.begin(i); k < A.end(i); ++k) {
            int r = A.column(k);
            double a = A.values[k];
            for (int q = B.begin(r); q < B.end(r); ++q) {
                int j = B.column(q);
                if (marker[j] != i) { marker[j] = i; accumulator[j] = 0.0; rowColumns.push_back(j); }
                accumulator[j] += a * B.values[q];
            }
        }
        if (static_cast<int>(rowColumns.size()) != C.end(i) - C.begin(i)) return false;
        std::sort(rowColumns.begin(), rowColumns.end());
        int pos = C.begin(i);
        for (int j : rowColumns) {
            C.columns[pos] = j + C.oneBased;
            C.values[pos] = accumulator[j];
            ++pos;
        }
    }
    return true;
}

bool multiplyUpperValues(const SparseMatrixCRS<double>& A, const SparseMatrixCRS<double>& B, SparseMatrixCRS<double>& C)
{
    if (!A.complete() || !B.complete() || !C.complete() || A.cols != B.rows || C.rows != A.rows || C.cols != B.cols) return false;
    std::vector<int> marker(B.cols > 0 ? B.cols : 1, -1);
    std::vector<double> accumulator(B.cols > 0 ? B.cols : 1, 0.0);
    for (int i = 0; i < A.rows; ++i) {
        int touched = 0;
        for (int k = A.begin(i); k < A.end(i); ++k) {
            const int r = A.column(k);
            const double a = A.values[k];
            for (int q = B.begin(r); q < B.end(r); ++q) {
                const int j = B.column(q);
                if (j < i) continue;
                if (marker[j] != i) { marker[j] = i; accumulator[j] = 0.0; ++touched; }
                accumulator[j] += a * B.values[q];
            }
        }
        // C's row holds the touched columns in increasing order, and nothing else above the diagonal.
        int upper = 0, previous = -1;
        for (int pos = C.begin(i); pos < C.end(i); ++pos) {
            const int j = C.column(pos);
            if (j <= previous || j >= C.cols) return false;
            previous = j;
            if (j < i) {
                C.values[pos] = 0.0;
                continue;
            }
            if (marker[j] != i) return false;
            C.values[pos] = accumulator[j];
            ++upper;
        }
        if (upper != touched) return false;
    }
    return true;
}

bool multiplyVector(const SparseMatrixCRS<double>& A, const double* x, double* y, double alpha, double beta)
{
    if (!A.complete() || !x || !y) return false;
    for (int i = 0; i < A.rows; ++i) {
        double sum = 0;
        for (int k = A.begin(i); k < A.end(i); ++k) {
            int j = A.column(k);
            if (j < 0 || j >= A.cols) return false;
            sum += A.values[k] * x[j];
        }
        y[i] = alpha * sum + (beta == 0.0 ? 0.0 : beta * y[i]);
    }
    return true;
}

bool sortRows(SparseMatrixCRS<double>& A)
{
    if (!A.complete()) return false;
    std::vector<std::pair<int, double>> row;
    int out = 0;
    std::vector<int> newStarts(A.rows + 1);
    for (int i = 0; i < A.rows; ++i) {
        row.clear();
        for (int k = A.begin(i); k < A.end(i); ++k) {
            int j = A.column(k);
            if (j < 0 || j >= A.cols) return false;
            row.emplace_back(j, A.values[k]);
        }
        // Stable either way; short rows are sorted in place, without stable_sort's buffer.
        if (row.size() <= 32) {
            for (size_t k = 1; k < row.size(); ++k) {
                const std::pair<int, double> entry = row[k];
                size_t at = k;
                for (; at > 0 && entry.first < row[at - 1].first; --at) row[at] = row[at - 1];
                row[at] = entry;
            }
        } else {
            std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        newStarts[i] = out;
        for (size_t k = 0; k < row.size(); ++k) {
            if (k > 0 && row[k].first == row[k - 1].first) {
                A.values[out - 1] += row[k].second;
                continue;
            }
            A.columns[out] = row[k].first + A.oneBased;
            A.values[out] = row[k].second;
            ++out;
        }
    }
    newStarts[A.rows] = out;
    for (int i = 0; i <= A.rows; ++i) A.rowStarts[i] = newStarts[i] + A.oneBased;
    A.nonZeros = out;
    return true;
}

bool copy(const SparseMatrixCRS<double>& A, SparseMatrixCRS<double>& target)
{
    if (!A.complete()) return false;
    target.clear(true);
    const int n = A.nonZeros;
    target.values = new (std::nothrow) double[n > 0 ? n : 1];
    target.columns = new (std::nothrow) int[n > 0 ? n : 1];
    target.rowStarts = new (std::nothrow) int[A.rows + 1];
    if (!target.complete()) {
        target.clear(true);
        return false;
    }
    std::copy(A.values, A.values + n, target.values);
    std::copy(A.columns, A.columns + n, target.columns);
    std::copy(A.rowStarts, A.rowStarts + A.rows + 1, target.rowStarts);
    target.rows = A.rows;
    target.cols = A.cols;
    target.nonZeros = n;
    target.oneBased = A.oneBased;
    return true;
}

} // namespace csr
} // namespace Retopo
