#pragma once
// Compressed sparse row matrix header (zero- or one-based) and a dense header,
// with the sparse products and sums the solvers need.

namespace Retopo {

template <typename T>
class SparseMatrixCRS {
public:
    int rows = 0;
    int cols = 0;
    int nonZeros = 0;
    T* values = nullptr;
    int* columns = nullptr;
    int* rowStarts = nullptr;
    int oneBased = 0;

    SparseMatrixCRS() = default;
    SparseMatrixCRS(int r, int c, int nnz, T* v, int* ci, int* rs, int base)
        : rows(r), cols(c), nonZeros(nnz), values(v), columns(ci), rowStarts(rs), oneBased(base) {}
    // Never frees: the arrays belong to whoever allocated them unless clear(true).
    ~SparseMatrixCRS() { clear(false); }
    SparseMatrixCRS(const SparseMatrixCRS&) = delete;
    SparseMatrixCRS& operator=(const SparseMatrixCRS&) = delete;

    void clear(bool freeArrays);
    bool toOneBased();
    bool scale(const T* rowFactors);
    bool getTranspose(SparseMatrixCRS<T>* target) const;
    bool toUpperTriangle();
    // Entries of row i are at positions begin(i) .. end(i)-1 (zero-based positions).
    int begin(int i) const { return rowStarts[i] - oneBased; }
    int end(int i) const { return rowStarts[i + 1] - oneBased; }
    int column(int position) const { return columns[position] - oneBased; }
    bool complete() const { return values && columns && rowStarts; }
};

template <typename T>
struct DenseMatrix {
    int rows = 0;
    int cols = 0;
    T* data = nullptr;
    DenseMatrix() = default;
    DenseMatrix(int r, int c, T* d) : rows(r), cols(c), data(d) {}
};

namespace csr {
// Row starts of C = A * B (C gets A's index base, its own row-start array).
bool multiplyStructure(const SparseMatrixCRS<double>& A, const SparseMatrixCRS<double>& B, SparseMatrixCRS<double>& C);
// Columns (sorted within each row) and values of C; C's arrays must have been sized
// by multiplyStructure.
bool multiplyValues(const SparseMatrixCRS<double>& A, const SparseMatrixCRS<double>& B, SparseMatrixCRS<double>& C);
// Values of C = A * B on and above the diagonal into the columns an earlier multiplyValues
// left in C, the entries below the diagonal set to zero. Each value is summed in the same
// order as multiplyValues sums it. False, with C partly written, when the products' columns
// no longer match C's.
bool multiplyUpperValues(const SparseMatrixCRS<double>& A, const SparseMatrixCRS<double>& B, SparseMatrixCRS<double>& C);
// y = alpha * A x + beta * y.
bool multiplyVector(const SparseMatrixCRS<double>& A, const double* x, double* y, double alpha, double beta);
// Sorts the entries of every row by column, summing duplicates.
bool sortRows(SparseMatrixCRS<double>& A);
// Owned deep copy with the same index base.
bool copy(const SparseMatrixCRS<double>& A, SparseMatrixCRS<double>& target);
} // namespace csr

} // namespace Retopo
