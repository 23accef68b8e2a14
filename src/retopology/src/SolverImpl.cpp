#include "retopology/include/SolverImpl.h"
#include "retopology/src/NormalEquations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <omp.h>

#include <lapacke.h>
#include <cholmod.h>
#include <umfpack.h>

// OpenBLAS's thread control (libopenblas is linked directly; CHOLMOD's BLAS is the same one).
extern "C" {
int openblas_get_num_threads(void);
void openblas_set_num_threads(int threads);
}

namespace Retopo {

// No active parallel level on this thread: OpenMP regions entered below run with one thread.
BlasSingleThread::BlasSingleThread() : m_saved(openblas_get_num_threads()), m_savedLevels(omp_get_max_active_levels())
{
    openblas_set_num_threads(1);
    omp_set_max_active_levels(0);
}

BlasSingleThread::~BlasSingleThread()
{
    omp_set_max_active_levels(m_savedLevels);
    openblas_set_num_threads(m_saved);
}

// ---- dense ---------------------------------------------------------------------

bool SolverMKL_LAPACK::initialize(const OptionTable& options)
{
    SolverImpl::initialize(options);
    m_bInitialized = false;
    if (optionIsTrue(m_options, "sparse")) return false;
    m_bInitialized = true;
    return true;
}

bool SolverMKL_LAPACK::solve(SparseMatrixCRS<double>*, double*, double*, double*, int*) { return false; }

bool SolverMKL_LAPACK::solve(DenseMatrix<double>* A, double* x, double* b, double*, int*)
{
    if (!m_bInitialized || !A || !A->data || !x || !b) return false;
    const int m = A->rows, n = A->cols;
    if (m <= 0 || n <= 0) return false;
    const bool leastSquare = optionIsTrue(m_options, "leastsquare");
    // A system that is neither square nor least squares has no solution to give.
    if (!leastSquare && m != n) return false;
    std::vector<double> work(A->data, A->data + static_cast<size_t>(m) * n);
    std::vector<double> rhs(std::max(m, n), 0.0);
    std::copy(b, b + m, rhs.begin());
    lapack_int info;
    if (leastSquare) {
        info = LAPACKE_dgels(LAPACK_ROW_MAJOR, 'N', m, n, 1, work.data(), n, rhs.data(), 1);
    } else {
        std::vector<lapack_int> pivots(n);
        info = LAPACKE_dgesv(LAPACK_ROW_MAJOR, n, 1, work.data(), n, pivots.data(), rhs.data(), 1);
    }
    if (info != 0) return false;
    std::copy(rhs.begin(), rhs.begin() + n, x);
    return true;
}

// ---- sparse --------------------------------------------------------------------

bool SolverMKL_PARDISO::initialize(const OptionTable& options)
{
    SolverImpl::initialize(options);
    m_bInitialized = false;
    if (!optionIsTrue(m_options, "sparse")) return false;
    m_bSymmetric = optionIsTrue(m_options, "symmetric") || optionIsTrue(m_options, "leastsquare");
    if (m_bSymmetric) m_mtype = optionIsTrue(m_options, "positivedefinite") ? 2 : -2;
    else m_mtype = 11;
    m_permUsage = optionInt(m_options, "permvectorusage", 0);
    m_error = 0;
    m_bInitialized = true;
    return true;
}

bool SolverMKL_PARDISO::solve(DenseMatrix<double>*, double*, double*, double*, int*) { return false; }

namespace {

struct CholmodSession {
    cholmod_common common;
    CholmodSession() { cholmod_start(&common); common.print = 0; }
    ~CholmodSession() { cholmod_finish(&common); }
};

// The CSR arrays of W read as compressed columns describe Wᵀ (zero-based copy).
cholmod_sparse* toCholmod(const SparseMatrixCRS<double>& W, int stype, cholmod_common* c)
{
    cholmod_sparse* S = cholmod_allocate_sparse(W.rows, W.cols, W.nonZeros, 1, 1, stype, CHOLMOD_REAL, c);
    if (!S) return nullptr;
    int* p = static_cast<int*>(S->p);
    int* i = static_cast<int*>(S->i);
    double* v = static_cast<double*>(S->x);
    for (int r = 0; r <= W.rows; ++r) p[r] = W.rowStarts[r] - W.oneBased;
    for (int k = 0; k < W.nonZeros; ++k) {
        i[k] = W.columns[k] - W.oneBased;
        v[k] = W.values[k];
    }
    return S;
}

// Largest absolute row sum of the symmetric matrix whose upper triangle W holds.
double infinityNorm(const SparseMatrixCRS<double>& W)
{
    std::vector<double> sums(W.rows, 0.0);
    for (int r = 0; r < W.rows; ++r)
        for (int k = W.begin(r); k < W.end(r); ++k) {
            const int col = W.column(k);
            const double a = std::fabs(W.values[k]);
            sums[r] += a;
            if (col != r) sums[col] += a;
        }
    double norm = 0;
    for (double s : sums) norm = std::max(norm, s);
    return norm;
}

// y = W x for the symmetric matrix whose upper triangle W holds.
void multiplySymmetric(const SparseMatrixCRS<double>& W, const double* x, double* y)
{
    std::fill(y, y + W.rows, 0.0);
    for (int r = 0; r < W.rows; ++r)
        for (int k = W.begin(r); k < W.end(r); ++k) {
            const int col = W.column(k);
            y[r] += W.values[k] * x[col];
            if (col != r) y[col] += W.values[k] * x[r];
        }
}

// A row without a non-zero value: an unknown that no equation holds, so LU is singular.
bool hasEmptyRow(const SparseMatrixCRS<double>& W)
{
    std::vector<char> used(W.rows, 0);
    for (int r = 0; r < W.rows; ++r)
        for (int k = W.begin(r); k < W.end(r); ++k)
            if (W.values[k] != 0) used[r] = used[W.column(k)] = 1;
    return std::find(used.begin(), used.end(), 0) != used.end();
}

bool validPermutation(const int* perm, int n)
{
    std::vector<char> seen(n, 0);
    for (int k = 0; k < n; ++k) {
        int p = perm[k] - 1;
        if (p < 0 || p >= n || seen[p]) return false;
        seen[p] = 1;
    }
    return true;
}

} // namespace

bool SolverMKL_PARDISO::factorAndSolve(SparseMatrixCRS<double>& W, double* rhs, double* x, int* permutation)
{
    const int n = W.rows;
    CholmodSession session;
    cholmod_common* c = &session.common;
    // Fill-reducing ordering (one-based in the caller's array, as the caller stores it).
    std::vector<int> order;
    if (permutation && m_permUsage == 1) {
        if (!validPermutation(permutation, n)) throw kxUtil::Error(215, "PARDISO: Error: no. %d during solving", -3);
        order.resize(n);
        for (int k = 0; k < n; ++k) order[k] = permutation[k] - 1;
    }
    // The caller's ordering; else nested dissection for an ordering handed back to be reused
    // (the normal solves' own), whose analysis pays over the repeated factorisations; else
    // minimum degree, the cheaper one for a single factorisation.
    auto setOrdering = [&]() {
        setNestedDissection(*c);
        if (!order.empty()) c->method[0].ordering = CHOLMOD_GIVEN;
        else if (!permutation || m_permUsage != 2) c->method[0].ordering = CHOLMOD_AMD;
    };
    // Cholesky factorisation; false (and m_error set) when W is not positive definite.
    // With a bound, a factor with a pivot below it is refused too (tinyPivot set).
    bool tinyPivot = false;
    auto cholesky = [&](double bound = 0) -> bool {
        cholmod_sparse* S = toCholmod(W, -1, c); // upper CSR rows == lower CSC columns
        if (!S) throw kxUtil::Error(209, "BadAlloc");
        setOrdering();
        // Supernodal LLᵀ (it stops at the first column that is not positive), its dense
        // blocks on one BLAS thread.
        c->supernodal = CHOLMOD_SUPERNODAL;
        cholmod_factor* L = cholmod_analyze_p(S, order.empty() ? nullptr : order.data(), nullptr, 0, c);
        bool ok = L && c->status >= 0;
        if (ok) {
            BlasSingleThread hold;
            ok = cholmod_factorize(S, L, c) && c->status == CHOLMOD_OK && L->minor == static_cast<size_t>(n);
        }
        if (ok && bound > 0 && L->is_super) {
            const int* super = static_cast<const int*>(L->super);
            const int* pi = static_cast<const int*>(L->pi);
            const int* px = static_cast<const int*>(L->px);
            const double* Lx = static_cast<const double*>(L->x);
            for (size_t s = 0; s < L->nsuper && !tinyPivot; ++s) {
                const int rows = pi[s + 1] - pi[s];
                for (int j = 0; j < super[s + 1] - super[s]; ++j) {
                    const double d = Lx[px[s] + static_cast<size_t>(j) * rows + j];
                    if (d * d < bound) tinyPivot = true;
                }
            }
            ok = !tinyPivot;
        }
        if (ok && permutation && m_permUsage == 2) {
            const int* perm = static_cast<const int*>(L->Perm);
            for (int k = 0; k < n; ++k) permutation[k] = perm[k] + 1;
        }
        cholmod_dense* X = nullptr;
        if (ok) {
            cholmod_dense* B = cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, c);
            if (B) {
                std::memcpy(B->x, rhs, sizeof(double) * n);
                BlasSingleThread hold;
                X = cholmod_solve(CHOLMOD_A, L, B, c);
                cholmod_free_dense(&B, c);
            }
            ok = X != nullptr;
            if (ok) std::memcpy(x, X->x, sizeof(double) * n);
        }
        m_error = ok ? 0 : (c->status == CHOLMOD_NOT_POSDEF ? -4 : -1);
        if (X) cholmod_free_dense(&X, c);
        if (L) cholmod_free_factor(&L, c);
        cholmod_free_sparse(&S, c);
        return ok;
    };
    // Pivots of a symmetric indefinite system below this bound are perturbed.
    const double pivotBound = m_mtype == -2 ? 1e-8 * infinityNorm(W) : 0;
    // LDLᵀ without pivoting in which every pivot below 1e-8 ‖W‖∞ in magnitude is replaced by
    // that bound with its sign (a zero one by +bound); when any was, up to two refinement
    // steps against W follow, each kept only when it lowers the residual. An unknown in no
    // equation is solved to 0 this way and leaves the others as they are.
    auto perturbedLdl = [&]() -> bool {
        if (!(pivotBound > 0) || !std::isfinite(pivotBound)) return false;
        cholmod_sparse* S = toCholmod(W, -1, c);
        if (!S) throw kxUtil::Error(209, "BadAlloc");
        setOrdering();
        c->supernodal = CHOLMOD_SIMPLICIAL;
        c->final_ll = 0;
        c->dbound = pivotBound;
        c->ndbounds_hit = 0;
        cholmod_factor* L = cholmod_analyze_p(S, order.empty() ? nullptr : order.data(), nullptr, 0, c);
        bool ok = L && c->status >= 0 && cholmod_factorize(S, L, c) && c->status >= CHOLMOD_OK &&
                  L->minor == static_cast<size_t>(n) && !L->is_ll;
        m_perturbedPivots = ok ? static_cast<int>(c->ndbounds_hit) : 0;
        c->dbound = 0;
        if (ok && permutation && m_permUsage == 2) {
            const int* perm = static_cast<const int*>(L->Perm);
            for (int k = 0; k < n; ++k) permutation[k] = perm[k] + 1;
        }
        cholmod_dense* B = ok ? cholmod_allocate_dense(n, 1, n, CHOLMOD_REAL, c) : nullptr;
        ok = B != nullptr;
        auto solveInto = [&](const double* b, double* out) {
            std::memcpy(B->x, b, sizeof(double) * n);
            cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, c);
            if (!X) return false;
            std::memcpy(out, X->x, sizeof(double) * n);
            cholmod_free_dense(&X, c);
            return true;
        };
        if (ok) ok = solveInto(rhs, x);
        if (ok && m_perturbedPivots > 0) {
            std::vector<double> Wx(n), r(n), dx(n), trial(n), rTrial(n);
            auto residual = [&](const double* at, double* out) {
                multiplySymmetric(W, at, Wx.data());
                double sum = 0;
                for (int i = 0; i < n; ++i) { out[i] = rhs[i] - Wx[i]; sum += out[i] * out[i]; }
                return sum;
            };
            double current = residual(x, r.data());
            for (int step = 0; step < 2 && current > 0; ++step) {
                if (!solveInto(r.data(), dx.data())) break;
                for (int i = 0; i < n; ++i) trial[i] = x[i] + dx[i];
                const double next = residual(trial.data(), rTrial.data());
                if (!(next < current)) break;
                std::copy(trial.begin(), trial.end(), x);
                r.swap(rTrial);
                current = next;
            }
        }
        for (int i = 0; ok && i < n; ++i) ok = std::isfinite(x[i]);
        if (B) cholmod_free_dense(&B, c);
        if (L) cholmod_free_factor(&L, c);
        cholmod_free_sparse(&S, c);
        if (!ok) m_perturbedPivots = 0;
        m_bUsedPerturbedLdl = ok;
        return ok;
    };
    if (m_mtype == 2) {
        if (!cholesky()) throw kxUtil::Error(215, "PARDISO: Error: no. %d during solving", m_error);
        m_bUsedCholesky = true;
        return true;
    }
    if (m_mtype == -2 && hasEmptyRow(W)) {
        if (!perturbedLdl()) throw kxUtil::Error(215, "PARDISO: Error: no. %d during solving", -4);
        return true;
    }
    // Symmetric systems marked indefinite are mostly normal equations, positive definite
    // after all: Cholesky gives their answer at a fraction of LU's cost, and stops at the
    // first pivot that is not positive when the matrix really is indefinite. A pivot below
    // the perturbation bound is one the indefinite factorisation would replace.
    if (m_mtype == -2) {
        if (cholesky(pivotBound)) {
            m_bUsedCholesky = true;
            return true;
        }
        if (tinyPivot) {
            if (!perturbedLdl()) throw kxUtil::Error(215, "PARDISO: Error: no. %d during solving", -4);
            return true;
        }
    }

    // Indefinite or unsymmetric: LU on the full matrix.
    OwnedCRS full;
    const SparseMatrixCRS<double>* M = &W;
    if (m_mtype == -2) { // mirror the stored upper triangle
        std::vector<int> counts(n + 1, 0);
        for (int r = 0; r < n; ++r)
            for (int k = W.begin(r); k < W.end(r); ++k) {
                int col = W.column(k);
                ++counts[r];
                if (col != r) ++counts[col];
            }
        int total = 0;
        for (int r = 0; r < n; ++r) total += counts[r];
        full.rows = full.cols = n;
        full.nonZeros = total;
        full.values = new (std::nothrow) double[total > 0 ? total : 1];
        full.columns = new (std::nothrow) int[total > 0 ? total : 1];
        full.rowStarts = new (std::nothrow) int[n + 1];
        if (!full.complete()) throw kxUtil::Error(209, "BadAlloc");
        std::vector<int> next(n);
        int running = 0;
        for (int r = 0; r < n; ++r) { full.rowStarts[r] = running; next[r] = running; running += counts[r]; }
        full.rowStarts[n] = running;
        for (int r = 0; r < n; ++r)
            for (int k = W.begin(r); k < W.end(r); ++k) {
                int col = W.column(k);
                full.columns[next[r]] = col;
                full.values[next[r]++] = W.values[k];
                if (col != r) {
                    full.columns[next[col]] = r;
                    full.values[next[col]++] = W.values[k];
                }
            }
        csr::sortRows(full);
        M = &full;
    }
    std::vector<int> Ap(n + 1), Ai(M->nonZeros > 0 ? M->nonZeros : 1);
    for (int r = 0; r <= n; ++r) Ap[r] = M->rowStarts[r] - M->oneBased;
    for (int k = 0; k < M->nonZeros; ++k) Ai[k] = M->columns[k] - M->oneBased;
    if (permutation && m_permUsage == 2) {
        // Compute an ordering to hand back; the factorisation below uses it.
        cholmod_sparse* S = toCholmod(*M, 0, c);
        if (!S) throw kxUtil::Error(209, "BadAlloc");
        order.assign(n, 0);
        bool ok = cholmod_amd(S, nullptr, 0, order.data(), c);
        cholmod_free_sparse(&S, c);
        if (!ok) throw kxUtil::Error(215, "PARDISO: Error: no. %d during solving", -2);
        for (int k = 0; k < n; ++k) permutation[k] = order[k] + 1;
    }
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    umfpack_di_defaults(control);
    if (m_mtype == -2) control[UMFPACK_STRATEGY] = UMFPACK_STRATEGY_SYMMETRIC;
    void* symbolic = nullptr;
    void* numeric = nullptr;
    int status = order.empty()
        ? umfpack_di_symbolic(n, n, Ap.data(), Ai.data(), M->values, &symbolic, control, info)
        : umfpack_di_qsymbolic(n, n, Ap.data(), Ai.data(), M->values, order.data(), &symbolic, control, info);
    if (status == UMFPACK_OK) status = umfpack_di_numeric(Ap.data(), Ai.data(), M->values, symbolic, &numeric, control, info);
    // Arrays as columns hold Wᵀ, so solving with the transpose gives W x = rhs.
    if (status == UMFPACK_OK) status = umfpack_di_solve(UMFPACK_At, Ap.data(), Ai.data(), M->values, x, rhs, numeric, control, info);
    if (numeric) umfpack_di_free_numeric(&numeric);
    if (symbolic) umfpack_di_free_symbolic(&symbolic);
    if (status != UMFPACK_OK && m_mtype == -2) {
        // A singular symmetric system takes perturbed pivots.
        full.clear(true);
        std::vector<int>().swap(Ai);
        if (perturbedLdl()) return true;
    }
    m_error = status;
    if (status != UMFPACK_OK) throw kxUtil::Error(215, "PARDISO: Error: no. %d during solving", status);
    return true;
}

bool SolverMKL_PARDISO::solve(SparseMatrixCRS<double>* A, double* x, double* b, double* rowWeights, int* permutation)
{
    m_bUsedCholesky = false;
    m_bUsedPerturbedLdl = false;
    m_perturbedPivots = 0;
    if (!m_bInitialized || !A || !A->complete() || !x || !b) return false;
    if (A->rows < 0 || A->cols <= 0 || A->nonZeros < 0) return false;
    OwnedCRS copyA, transposed, W;
    std::vector<double> rhs;
    try {
        if (optionIsTrue(m_options, "leastsquare")) {
            if (!csr::copy(*A, copyA)) throw kxUtil::Error(201, "BadAlloc");
            if (!copyA.toOneBased()) throw kxUtil::Error(203, "Changing index base failed");
            if (rowWeights) copyA.scale(rowWeights);
            transposed.oneBased = 1;
            if (!copyA.getTranspose(&transposed)) throw kxUtil::Error(204, "Transposing of A failed");
            transposed.oneBased = 1;
            if (!csr::multiplyStructure(transposed, copyA, W)) throw kxUtil::Error(205, "Analysing the structure of AtA failed");
            W.values = new (std::nothrow) double[W.nonZeros > 0 ? W.nonZeros : 1];
            W.columns = new (std::nothrow) int[W.nonZeros > 0 ? W.nonZeros : 1];
            if (!W.values || !W.columns) throw kxUtil::Error(206, "BadAlloc");
            if (!csr::multiplyValues(transposed, copyA, W)) throw kxUtil::Error(207, "Solving AtA failed");
            if (!W.toUpperTriangle()) throw kxUtil::Error(208, "Converting ANew to upper triangle matrix failed");
            // The row weights enter the right-hand side once: (ΩA)ᵀ b.
            rhs.assign(A->cols, 0.0);
            if (!csr::multiplyVector(transposed, b, rhs.data(), 1.0, 0.0)) throw kxUtil::Error(209, "BadAlloc");
        } else {
            if (A->rows != A->cols) throw kxUtil::Error(209, "BadAlloc");
            if (!csr::copy(*A, W)) throw kxUtil::Error(209, "BadAlloc");
            if (!W.toOneBased()) throw kxUtil::Error(210, "Changing index base failed");
            if (rowWeights) W.scale(rowWeights);
            if (!csr::sortRows(W)) throw kxUtil::Error(211, "Sorting ANew failed");
            if (m_bSymmetric && !W.toUpperTriangle()) throw kxUtil::Error(212, "Converting ANew to upper triangle matrix failed");
            rhs.assign(b, b + A->rows);
            if (rowWeights)
                for (int i = 0; i < A->rows; ++i) rhs[i] *= rowWeights[i];
        }
        factorAndSolve(W, rhs.data(), x, permutation);
    } catch (const kxUtil::Error&) {
        // Working matrices free themselves; the factorisation was released inside.
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace Retopo
