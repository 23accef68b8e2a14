#include "retopology/include/Solver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "retopology/include/SolverImpl.h"
#include "retopology/include/SolverLMA.h"

namespace Retopo {

bool optionIsTrue(const OptionTable& options, const char* key)
{
    auto it = options.find(key);
    return it != options.end() && it->second == kxString::CString("True");
}

bool optionPresent(const OptionTable& options, const char* key) { return options.find(key) != options.end(); }

int optionInt(const OptionTable& options, const char* key, int fallback)
{
    auto it = options.find(key);
    if (it == options.end()) return fallback;
    return static_cast<int>(std::strtol(it->second.c_str(), nullptr, 10));
}

double optionDouble(const OptionTable& options, const char* key, double fallback)
{
    auto it = options.find(key);
    if (it == options.end()) return fallback;
    return std::strtod(it->second.c_str(), nullptr);
}

kx::vector<SolverFactory*> Solver::s_lFactoryClasses;
kx::vector<kxString::CString> Solver::s_lFactories;
bool Solver::s_bSolverCreated = false;

void Solver::declareSolvers()
{
    if (s_bSolverCreated) return;
    static SolverMKL_LAPACK::Factory lapack;
    static SolverMKL_PARDISO::Factory pardiso;
    static SolverLMA::Factory lma;
    static SolverDoubleDogLeg::Factory ddl;
    s_lFactoryClasses.push_back(&lapack);
    s_lFactories.push_back("SolverMKL_LAPACK");
    s_lFactoryClasses.push_back(&pardiso);
    s_lFactories.push_back("SolverMKL_PARDISO");
    s_lFactoryClasses.push_back(&lma);
    s_lFactories.push_back("SolverLMA");
    s_lFactoryClasses.push_back(&ddl);
    s_lFactories.push_back("SolverDoubleDogLeg");
    s_bSolverCreated = true;
}

Solver::Solver(unsigned n) : m_solution(new double[n > 0 ? n : 1]()), m_n(n), m_pImpl(nullptr), m_state(0) {}

Solver::~Solver()
{
    delete[] m_solution;
    m_customerParameters.clear();
    delete m_pImpl;
}

void Solver::setSolverImpl(kxString::CString name)
{
    for (int i = 0; i < s_lFactories.size(); ++i) {
        if (s_lFactories[i] != name) continue;
        SolverImpl* created = s_lFactoryClasses[i]->createSolver(name);
        if (!created) continue;
        delete m_pImpl;
        m_pImpl = created;
    }
}

void Solver::getResults(double* out) const
{
    if (!out) return;
    std::memcpy(out, m_solution, sizeof(double) * m_n);
}

// ---- LinearSolver -------------------------------------------------------------

LinearSolver::LinearSolver(unsigned n) : Solver(n) {}

LinearSolver::~LinearSolver() { dropHeaders(); }

void LinearSolver::dropHeaders()
{
    delete m_pSparse;
    m_pSparse = nullptr;
    delete m_pDense;
    m_pDense = nullptr;
}

bool LinearSolver::setupMatrix(int rows, int cols, int nonZeros, double* values, double* rhs, int* columnIndices,
                               int* rowStarts, bool zeroBased, double* rowWeights, int* permutation)
{
    if (!values || !rhs || cols != static_cast<int>(m_n) || rows < 0 || nonZeros < 0) return false;
    if (m_bSparse && (!columnIndices || !rowStarts)) return false;
    if (!m_bSparse && static_cast<long long>(nonZeros) != static_cast<long long>(rows) * cols) return false;
    dropHeaders();
    if (m_bSparse)
        m_pSparse = new SparseMatrixCRS<double>(rows, cols, nonZeros, values, columnIndices, rowStarts, zeroBased ? 0 : 1);
    else
        m_pDense = new DenseMatrix<double>(rows, cols, values);
    m_rowWeights = rowWeights;
    m_permutation = permutation;
    m_rhs = rhs;
    m_state = 1;
    return true;
}

void LinearSolver::resetMatrix()
{
    if (m_bSparse) {
        delete m_pSparse;
        m_pSparse = nullptr;
    } else {
        delete m_pDense;
        m_pDense = nullptr;
    }
    m_rhs = nullptr;
}

void LinearSolver::setSolverImpl(kxString::CString name)
{
    if (name == kxString::CString("Default")) name = m_bSparse ? "SolverMKL_PARDISO" : "SolverMKL_LAPACK";
    Solver::setSolverImpl(name);
    DirectSolverImpl* direct = dynamic_cast<DirectSolverImpl*>(m_pImpl);
    if (!direct) return;
    OptionTable options;
    if (m_bSymmetric) options["symmetric"] = "True";
    if (m_bPositiveDefinite) options["positivedefinite"] = "True";
    if (m_bLeastSquare) options["leastsquare"] = "True";
    if (m_bSparse) options["sparse"] = "True";
    for (const auto& kv : m_customerParameters) options[kv.first] = kv.second;
    direct->initialize(options);
}

bool LinearSolver::solve()
{
    if (m_state == 0) return false;
    DirectSolverImpl* direct = dynamic_cast<DirectSolverImpl*>(m_pImpl);
    if (!direct) return false;
    bool ok = m_bSparse ? (m_pSparse && direct->solve(m_pSparse, m_solution, m_rhs, m_rowWeights, m_permutation))
                        : (m_pDense && direct->solve(m_pDense, m_solution, m_rhs, m_rowWeights, m_permutation));
    if (ok) m_state = 2;
    return ok;
}

void LinearSolver::reset()
{
    dropHeaders();
    m_rhs = nullptr;
    m_customerParameters.clear();
    m_bSymmetric = true;
    m_bPositiveDefinite = false;
    m_bLeastSquare = true;
    m_bSparse = true;
    m_state = 0;
}

double LinearSolver::getResiduals(double* out, const unsigned* rowList, unsigned count, bool weighted)
{
    if (!out || !rowList || m_state < 2 || !m_rhs) return -1;
    int rows = 0;
    if (m_bSparse) {
        if (!m_pSparse || !m_pSparse->complete()) return -1;
        rows = m_pSparse->rows;
    } else {
        if (!m_pDense || !m_pDense->data) return -1;
        rows = m_pDense->rows;
    }
    if (rows < static_cast<int>(count)) return -1;
    for (unsigned k = 0; k < count; ++k)
        if (rowList[k] >= static_cast<unsigned>(rows)) return -1;
    double sum = 0;
    for (unsigned k = 0; k < count; ++k) {
        const unsigned r = rowList[k];
        double product = 0;
        if (m_bSparse) {
            for (int q = m_pSparse->begin(r); q < m_pSparse->end(r); ++q) {
                int j = m_pSparse->column(q);
                if (j >= 0 && j < static_cast<int>(m_n)) product += m_pSparse->values[q] * m_solution[j];
            }
        } else {
            const double* row = m_pDense->data + static_cast<size_t>(r) * m_pDense->cols;
            for (int j = 0; j < m_pDense->cols; ++j) product += row[j] * m_solution[j];
        }
        out[k] += product;
        const double d = out[k] - m_rhs[r];
        const double wd = m_rowWeights ? d * m_rowWeights[r] : d;
        out[k] = (weighted && m_rowWeights) ? wd * wd : d * d;
        sum += m_rowWeights ? wd * wd : d * d;
    }
    return sum;
}

double LinearSolver::getResiduals(double* out, unsigned first, unsigned count, bool weighted)
{
    std::vector<unsigned> rowList(count);
    for (unsigned k = 0; k < count; ++k) rowList[k] = first + k;
    return getResiduals(out, count ? rowList.data() : &first, count, weighted);
}

// ---- NonLinearSolver ----------------------------------------------------------

NonLinearSolver::NonLinearSolver(unsigned n) : Solver(n) {}

NonLinearSolver::~NonLinearSolver()
{
    clearEquations();
    delete[] m_initialValues;
    // The implementation keeps pointers into our arrays: release it first.
    delete m_pImpl;
    m_pImpl = nullptr;
}

void NonLinearSolver::clearEquations()
{
    for (Equation* e : m_equations) delete e;
    m_equations.clear();
}

int NonLinearSolver::addEquation(Equation* e)
{
    m_equations.push_back(e);
    return m_equations.size();
}

bool NonLinearSolver::setInitialValue(const double* x, int count)
{
    if (!x || count != static_cast<int>(m_n)) return false;
    delete[] m_initialValues;
    m_bImplBound = false;
    m_initialValues = new double[m_n > 0 ? m_n : 1];
    std::memcpy(m_initialValues, x, sizeof(double) * m_n);
    return true;
}

void NonLinearSolver::setSolverImpl(kxString::CString name)
{
    if (name == kxString::CString("Default")) name = "SolverMKL_NLTR";
    Solver::setSolverImpl(name);
    IterSolverImpl* iter = dynamic_cast<IterSolverImpl*>(m_pImpl);
    if (!iter) return;
    OptionTable options;
    if (m_bLeastSquare) options["leastsquare"] = "True";
    options["iters"] = kxString::CString::format("%d", m_iters);
    options["trialiters"] = kxString::CString::format("%d", m_trialIters);
    options["precision"] = kxString::CString::format("%g", m_precision);
    for (const auto& kv : m_customerParameters) options[kv.first] = kv.second;
    m_bImplBound = false;
    if (m_initialValues && m_equations.size() > 0) {
        m_bImplBound = true;
        iter->setInitValues(m_initialValues, static_cast<int>(m_n));
        iter->setEquations(&m_equations);
        iter->initialize(options);
    }
}

bool NonLinearSolver::solve()
{
    if (!m_initialValues || m_equations.size() <= static_cast<int>(m_n)) return false;
    m_state = 1;
    IterSolverImpl* iter = dynamic_cast<IterSolverImpl*>(m_pImpl);
    if (!iter || !m_bImplBound) return false;
    if (!iter->solve()) return false;
    iter->getResult(m_solution);
    m_state = 2;
    return true;
}

void NonLinearSolver::reset()
{
    m_customerParameters.clear();
    m_bLeastSquare = true;
    m_iters = 20;
    m_trialIters = 5;
    delete[] m_initialValues;
    m_initialValues = nullptr;
    clearEquations();
    m_state = 0;
    m_bImplBound = false; // the implementation stays but must be bound again
}

double NonLinearSolver::getResiduals(double* out, const unsigned* list, unsigned count, bool weighted)
{
    if (!out || !list || m_equations.size() < static_cast<int>(count) || m_state < 2) return -1;
    for (unsigned k = 0; k < count; ++k)
        if (list[k] >= static_cast<unsigned>(m_equations.size())) return -1;
    double sum = 0;
    for (unsigned k = 0; k < count; ++k) {
        Equation* e = m_equations[list[k]];
        if (weighted) {
            double r = e->eval(m_solution);
            out[k] = r * r;
            sum += out[k];
        } else {
            double w = e->m_weight;
            e->m_weight = 1.0;
            double r = e->eval(m_solution);
            e->m_weight = w;
            out[k] = r * r;
            sum += r * r * w * w;
        }
    }
    return sum;
}

double NonLinearSolver::getResiduals(double* out, unsigned first, unsigned count, bool weighted)
{
    std::vector<unsigned> list(count);
    for (unsigned k = 0; k < count; ++k) list[k] = first + k;
    return getResiduals(out, count ? list.data() : &first, count, weighted);
}

} // namespace Retopo
