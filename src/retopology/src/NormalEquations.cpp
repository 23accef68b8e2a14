#include "retopology/src/NormalEquations.h"
#include "retopology/include/SolverImpl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <cholmod.h>

namespace Retopo {

bool allocateCRS(OwnedCRS& M, int rows, int cols, int nonZeros)
{
    M.rows = rows;
    M.cols = cols;
    M.nonZeros = nonZeros;
    M.oneBased = 1;
    M.values = new (std::nothrow) double[nonZeros > 0 ? nonZeros : 1];
    M.columns = new (std::nothrow) int[nonZeros > 0 ? nonZeros : 1];
    M.rowStarts = new (std::nothrow) int[rows + 1];
    return M.complete();
}

bool JacobianTranspose::samePattern(const SparseMatrixCRS<double>& J, const OwnedCRS& Jt) const
{
    if (J.rows != m_rows || J.cols != m_cols || J.nonZeros != m_nonZeros || J.oneBased != m_oneBased) return false;
    if (Jt.values != m_values || Jt.columns != m_columnsOut || Jt.rowStarts != m_startsOut) return false;
    if (Jt.rows != J.cols || Jt.cols != J.rows || Jt.nonZeros != J.nonZeros) return false;
    return std::equal(m_starts.begin(), m_starts.end(), J.rowStarts) && std::equal(m_columns.begin(), m_columns.end(), J.columns);
}

bool JacobianTranspose::transpose(const SparseMatrixCRS<double>& J, OwnedCRS& Jt)
{
    if (!J.complete()) return false;
    if (!m_target.empty() && samePattern(J, Jt)) {
        for (size_t k = 0; k < m_target.size(); ++k) Jt.values[m_target[k]] = J.values[k];
        return true;
    }
    m_target.clear();
    m_rows = -1;
    if (!J.getTranspose(&Jt)) return false;
    // Rows one after another from the first entry on: entry k of J lands in the column it
    // names, after the entries of that column in the rows before.
    const int R = J.rows, N = J.nonZeros, base = J.oneBased;
    if (J.rowStarts[0] != base || J.rowStarts[R] - base > N) return true;
    for (int i = 0; i < R; ++i)
        if (J.rowStarts[i + 1] < J.rowStarts[i]) return true;
    std::vector<int> next(Jt.rowStarts, Jt.rowStarts + J.cols);
    const int used = J.rowStarts[R] - base;
    m_target.resize(used);
    for (int k = 0; k < used; ++k) m_target[k] = next[J.columns[k] - base]++ - base;
    m_starts.assign(J.rowStarts, J.rowStarts + R + 1);
    m_columns.assign(J.columns, J.columns + N);
    m_values = Jt.values;
    m_columnsOut = Jt.columns;
    m_startsOut = Jt.rowStarts;
    m_rows = R;
    m_cols = J.cols;
    m_nonZeros = N;
    m_oneBased = base;
    return true;
}

bool UpperProduct::samePattern(const SparseMatrixCRS<double>& J, const SparseMatrixCRS<double>& A) const
{
    if (J.rows != m_rows || J.cols != m_cols || J.nonZeros != m_nonZeros || J.oneBased != m_oneBased) return false;
    if (A.values != m_values || A.columns != m_columnsOut || A.rowStarts != m_startsOut || A.nonZeros != m_aNonZeros) return false;
    return std::equal(m_starts.begin(), m_starts.end(), J.rowStarts) && std::equal(m_columns.begin(), m_columns.end(), J.columns);
}

bool UpperProduct::plan(const SparseMatrixCRS<double>& J, const SparseMatrixCRS<double>& A)
{
    m_rows = -1;
    m_target.clear();
    const int R = J.rows, n = A.rows, jBase = J.oneBased, aBase = A.oneBased;
    if (A.cols != n || J.cols != n || A.nonZeros < 0 || J.nonZeros < 0) return false;
    if (A.rowStarts[0] != aBase || A.rowStarts[n] - aBase != A.nonZeros) return false;
    for (int i = 0; i < n; ++i) {
        const int b = A.begin(i), e = A.end(i);
        if (b > e || b < 0 || e > A.nonZeros) return false;
        for (int k = b; k < e; ++k)
            if (A.column(k) < 0 || A.column(k) >= n || (k > b && A.column(k) <= A.column(k - 1))) return false;
    }
    if (J.rowStarts[0] != jBase || J.rowStarts[R] - jBase > J.nonZeros) return false;
    std::vector<char> hit(A.nonZeros, 0);
    for (int r = 0; r < R; ++r) {
        const int b = J.begin(r), e = J.end(r);
        if (b > e || b < 0) return false;
        for (int p = b; p < e; ++p) {
            const int i = J.column(p);
            if (i < 0 || i >= n) return false;
            for (int q = b; q < e; ++q) {
                const int j = J.column(q);
                if (j < i) continue;
                const int* first = A.columns + A.begin(i);
                const int* last = A.columns + A.end(i);
                const int* at = std::lower_bound(first, last, j + aBase);
                if (at == last || *at != j + aBase) return false;
                const int k = static_cast<int>(at - A.columns);
                hit[k] = 1;
                m_target.push_back(k);
            }
        }
    }
    for (int i = 0; i < n; ++i)
        for (int k = A.begin(i); k < A.end(i); ++k)
            if (A.column(k) >= i && !hit[k]) {
                m_target.clear();
                return false;
            }
    m_starts.assign(J.rowStarts, J.rowStarts + R + 1);
    m_columns.assign(J.columns, J.columns + J.nonZeros);
    m_values = A.values;
    m_columnsOut = A.columns;
    m_startsOut = A.rowStarts;
    m_aNonZeros = A.nonZeros;
    m_rows = R;
    m_cols = J.cols;
    m_nonZeros = J.nonZeros;
    m_oneBased = jBase;
    return true;
}

bool UpperProduct::multiply(const SparseMatrixCRS<double>& J, SparseMatrixCRS<double>& A)
{
    if (!J.complete() || !A.complete() || A.rows != J.cols) return false;
    if (!samePattern(J, A) && !plan(J, A)) return false;
    std::fill(A.values, A.values + A.nonZeros, 0.0);
    const int* target = m_target.data();
    for (int r = 0; r < J.rows; ++r) {
        const int b = J.begin(r), e = J.end(r);
        for (int p = b; p < e; ++p) {
            const int i = J.column(p);
            const double a = J.values[p];
            for (int q = b; q < e; ++q)
                if (J.column(q) >= i) A.values[*target++] += a * J.values[q];
        }
    }
    return true;
}

bool formNormalMatrix(LeastSquaresMinimiser& solver, OwnedCRS& J, OwnedCRS& Jt, JacobianTranspose& transpose,
                      UpperProduct& product, OwnedCRS& A, bool first)
{
    if (!solver.calcJacobianMatrix(&J) || !transpose.transpose(J, Jt)) return false;
    Jt.oneBased = 1;
    if (first) {
        if (!csr::multiplyStructure(Jt, J, A)) return false;
        A.values = new (std::nothrow) double[A.nonZeros > 0 ? A.nonZeros : 1];
        A.columns = new (std::nothrow) int[A.nonZeros > 0 ? A.nonZeros : 1];
        if (!A.complete()) return false;
    }
    // Later calls keep the columns: the solves read A on and above its diagonal only.
    return (!first && (product.multiply(J, A) || csr::multiplyUpperValues(Jt, J, A))) || csr::multiplyValues(Jt, J, A);
}

void setNestedDissection(cholmod_common& common)
{
    // On the meshes' normal matrices this takes a half to a third of minimum degree's
    // arithmetic, for an analysis of one to two factorisations' time. Separators of smaller
    // subgraphs cost more analysis than they save.
    common.nmethods = 1;
    common.method[0].ordering = CHOLMOD_NESDIS;
    common.method[0].nd_small = 2000;
    common.postorder = 1;
}

struct NormalCholesky::Data {
    cholmod_common common;
    // Upper triangle of A as compressed columns: CHOLMOD permutes it into the factor's lower
    // form with one transpose (two for the lower triangle, the same entries either way).
    cholmod_sparse* S = nullptr;
    cholmod_factor* L = nullptr; // analysed once per pattern
    // The lower triangle of the permuted matrix as the factorisation takes it, made once per
    // pattern: refilled from A's values and handed to the numeric step, it saves a permuted
    // transpose on every factorisation.
    cholmod_sparse* P = nullptr;
    bool factored = false;
    std::vector<int> source;     // position in A's values of every entry of S
    std::vector<int> permuted;   // position in A's values of every entry of P
    std::vector<int> starts;     // A's pattern at the analysis, zero-based
    std::vector<int> columns;

    Data()
    {
        cholmod_start(&common);
        common.print = 0;
    }
    ~Data()
    {
        release();
        cholmod_finish(&common);
    }
    void release()
    {
        if (L) cholmod_free_factor(&L, &common);
        if (S) cholmod_free_sparse(&S, &common);
        if (P) cholmod_free_sparse(&P, &common);
        factored = false;
        source.clear();
        permuted.clear();
        starts.clear();
        columns.clear();
    }
    bool samePattern(const SparseMatrixCRS<double>& A) const
    {
        if (!L || static_cast<int>(starts.size()) != A.rows + 1 || static_cast<int>(columns.size()) != A.nonZeros) return false;
        for (int r = 0; r <= A.rows; ++r)
            if (starts[r] != A.rowStarts[r] - A.oneBased) return false;
        for (int k = 0; k < A.nonZeros; ++k)
            if (columns[k] != A.columns[k] - A.oneBased) return false;
        return true;
    }
    // Takes A's pattern and analyses it; false when A is not a valid symmetric pattern.
    bool analyse(const SparseMatrixCRS<double>& A)
    {
        release();
        const int n = A.rows;
        if (A.rowStarts[0] - A.oneBased != 0 || A.rowStarts[n] - A.oneBased != A.nonZeros) return false;
        starts.resize(n + 1);
        columns.resize(A.nonZeros);
        size_t lower = 0;
        for (int r = 0; r < n; ++r) {
            const int b = A.begin(r), e = A.end(r);
            if (b > e || b < 0 || e > A.nonZeros) return false;
            starts[r] = b;
            for (int k = b; k < e; ++k) {
                const int c = A.column(k);
                if (c < 0 || c >= n || (k > b && c <= A.column(k - 1))) return false;
                columns[k] = c;
                lower += c >= r;
            }
        }
        starts[n] = A.nonZeros;
        // Row r's entries from the diagonal on are column r of the lower triangle.
        S = cholmod_allocate_sparse(n, n, lower, 1, 1, -1, CHOLMOD_REAL, &common);
        if (!S) return false;
        int* p = static_cast<int*>(S->p);
        int* i = static_cast<int*>(S->i);
        source.resize(lower);
        size_t count = 0;
        for (int r = 0; r < n; ++r) {
            p[r] = static_cast<int>(count);
            for (int k = starts[r]; k < starts[r + 1]; ++k)
                if (columns[k] >= r) {
                    i[count] = columns[k];
                    source[count++] = k;
                }
        }
        p[n] = static_cast<int>(count);
        setNestedDissection(common);
        common.supernodal = CHOLMOD_SUPERNODAL;
        L = cholmod_analyze(S, &common);
        cholmod_free_sparse(&S, &common);
        if (!L || common.status != CHOLMOD_OK) return false;
        // Column c of the upper triangle: the rows r <= c whose row of A holds c, increasing.
        S = cholmod_allocate_sparse(n, n, lower, 1, 1, 1, CHOLMOD_REAL, &common);
        if (!S) return false;
        p = static_cast<int*>(S->p);
        i = static_cast<int*>(S->i);
        std::fill(p, p + n + 1, 0);
        for (int r = 0; r < n; ++r)
            for (int k = starts[r]; k < starts[r + 1]; ++k)
                if (columns[k] >= r) ++p[columns[k] + 1];
        for (int c = 0; c < n; ++c) p[c + 1] += p[c];
        std::vector<int> next(p, p + n);
        for (int r = 0; r < n; ++r)
            for (int k = starts[r]; k < starts[r + 1]; ++k)
                if (columns[k] >= r) {
                    const int at = next[columns[k]]++;
                    i[at] = r;
                    source[at] = k;
                }
        makePermuted();
        return true;
    }
    // P = tril(S(p,p)'), the matrix the supernodal factorisation of S permutes to, by the
    // same transpose, its values naming the entries of S they come from. Without a
    // supernodal factor in a fill-reducing order (or with a conversion asked for after the
    // factorisation) P stays null and every factorisation goes the general way.
    void makePermuted()
    {
        if (!L->is_super || L->ordering == CHOLMOD_NATURAL || !common.final_asis) return;
        double* x = static_cast<double*>(S->x);
        for (size_t k = 0; k < source.size(); ++k) x[k] = static_cast<double>(k);
        P = cholmod_ptranspose(S, 2, static_cast<int*>(L->Perm), nullptr, 0, &common);
        if (!P || common.status != CHOLMOD_OK || !P->packed) {
            if (P) cholmod_free_sparse(&P, &common);
            common.status = CHOLMOD_OK;
            return;
        }
        const size_t count = static_cast<size_t>(static_cast<int*>(P->p)[P->ncol]);
        const double* px = static_cast<const double*>(P->x);
        permuted.resize(count);
        for (size_t q = 0; q < count; ++q) {
            const size_t k = static_cast<size_t>(px[q]);
            if (k >= source.size()) {
                cholmod_free_sparse(&P, &common);
                permuted.clear();
                return;
            }
            permuted[q] = source[k];
        }
        cholmod_free_sparse(&S, &common); // P takes its place from now on
    }
    // The numeric factorisation of the matrix whose values are in A, as cholmod_factorize
    // does it for the supernodal factor: P refilled and factored as it stands.
    bool factorPermuted(const SparseMatrixCRS<double>& A)
    {
        double* x = static_cast<double*>(P->x);
        for (size_t q = 0; q < permuted.size(); ++q) x[q] = A.values[permuted[q]];
        const size_t n = L->n;
        common.status = CHOLMOD_OK;
        if (!cholmod_allocate_work(n, 2 * n + 2 * L->nsuper, 0, &common) || common.status != CHOLMOD_OK) return false;
        double zero[2] = {0, 0};
        return cholmod_super_numeric(P, nullptr, zero, L, &common) && common.status == CHOLMOD_OK;
    }
};

NormalCholesky::NormalCholesky() : m_d(new Data()) {}

NormalCholesky::~NormalCholesky() = default;

bool NormalCholesky::factorize(const SparseMatrixCRS<double>& A)
{
    Data& d = *m_d;
    d.factored = false;
    if (!A.complete() || A.rows <= 0 || A.rows != A.cols || A.nonZeros <= 0) return false;
    if (!d.samePattern(A)) {
        ++m_analyses;
        if (!d.analyse(A)) {
            d.release();
            return false;
        }
    }
    ++m_factorisations;
    bool ok;
    if (d.P) {
        BlasSingleThread hold;
        ok = d.factorPermuted(A) && d.L->minor == static_cast<size_t>(A.rows);
    } else {
        double* x = static_cast<double*>(d.S->x);
        for (size_t k = 0; k < d.source.size(); ++k) x[k] = A.values[d.source[k]];
        BlasSingleThread hold;
        ok = cholmod_factorize(d.S, d.L, &d.common) && d.common.status == CHOLMOD_OK &&
             d.L->minor == static_cast<size_t>(A.rows);
    }
    if (!ok) {
        // A failed factor is analysed again on the next call rather than trusted.
        d.release();
        return false;
    }
    d.factored = true;
    return true;
}

bool NormalCholesky::solve(const double* b, double* x)
{
    Data& d = *m_d;
    if (!d.factored || !b || !x) return false;
    const size_t n = d.L->n;
    cholmod_dense* B = cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, &d.common);
    if (!B) return false;
    std::memcpy(B->x, b, sizeof(double) * n);
    cholmod_dense* X;
    {
        BlasSingleThread hold;
        X = cholmod_solve(CHOLMOD_A, d.L, B, &d.common);
    }
    cholmod_free_dense(&B, &d.common);
    if (!X) return false;
    std::memcpy(x, X->x, sizeof(double) * n);
    cholmod_free_dense(&X, &d.common);
    return true;
}

std::vector<int> NormalCholesky::ordering() const
{
    std::vector<int> order;
    if (!m_d->L || !m_d->L->Perm) return order;
    const int* perm = static_cast<const int*>(m_d->L->Perm);
    order.resize(m_d->L->n);
    for (size_t k = 0; k < order.size(); ++k) order[k] = perm[k] + 1;
    return order;
}

} // namespace Retopo
