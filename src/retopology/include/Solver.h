#pragma once
// Solver layer: linear and non-linear solvers with implementations chosen by name.
#include "platform/kxgeom/kxContainers.h"
#include "retopology/include/SparseMatrix.h"

namespace Retopo {

typedef kx::map<kxString::CString, kxString::CString> OptionTable;

// Option helpers: a boolean is on only for exactly "True"; numbers read from the
// start of the text (0 when it does not start with a number).
bool optionIsTrue(const OptionTable& options, const char* key);
bool optionPresent(const OptionTable& options, const char* key);
int optionInt(const OptionTable& options, const char* key, int fallback);
double optionDouble(const OptionTable& options, const char* key, double fallback);

// One residual of a non-linear least-squares problem.
class Equation {
public:
    Equation() : m_weight(1.0) {}
    Equation(const kx::vector<double>& coefficients, const kx::vector<int>& variables, double weight)
        : m_coefficients(coefficients), m_variables(variables), m_weight(weight) {}
    virtual ~Equation() {}
    virtual int getType() const = 0;
    virtual int getSize() const = 0;
    virtual double eval(const double* x) = 0;
    virtual void evalJacobian(const double* x, kx::vector<double>& derivatives, kx::vector<int>& variables) = 0;
    double weight() const { return m_weight; }
    void setWeight(double w) { m_weight = w; }

    kx::vector<double> m_coefficients;
    kx::vector<int> m_variables;
    double m_weight;
};

class SolverImpl {
public:
    virtual ~SolverImpl() {}
    virtual bool initialize(const OptionTable& options)
    {
        m_options = options;
        return true;
    }
    bool isInitialized() const { return m_bInitialized; }
    const OptionTable& options() const { return m_options; }

protected:
    OptionTable m_options;
    bool m_bInitialized = false;
};

class DirectSolverImpl : public SolverImpl {
public:
    virtual bool solve(SparseMatrixCRS<double>* A, double* x, double* b, double* rowWeights, int* permutation) = 0;
    virtual bool solve(DenseMatrix<double>* A, double* x, double* b, double* rowWeights, int* permutation) = 0;
};

class IterSolverImpl : public SolverImpl {
public:
    virtual bool setInitValues(double* x, int n) = 0;
    virtual bool setEquations(kx::vector<Equation*>* equations) = 0;
    virtual bool solve() = 0;
    virtual double getResult(double* out) = 0;
};

class SolverFactory {
public:
    virtual ~SolverFactory() {}
    virtual SolverImpl* createSolver(const kxString::CString& name) const = 0;
};

// The factory of one solver class: creates it when asked for by its kSolverName.
template <class Impl>
class NamedSolverFactory : public SolverFactory {
public:
    SolverImpl* createSolver(const kxString::CString& name) const override
    {
        return name == kxString::CString(Impl::kSolverName) ? new Impl() : nullptr;
    }
};

class Solver {
public:
    explicit Solver(unsigned n);
    virtual ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    static void declareSolvers();
    virtual void setSolverImpl(kxString::CString name);
    virtual bool solve() = 0;
    virtual void reset() = 0;
    virtual double getResiduals(double* out, const unsigned* indices, unsigned count, bool weighted) = 0;
    virtual double getResiduals(double* out, unsigned first, unsigned count, bool weighted) = 0;

    void setCustomerParameter(kxString::CString key, kxString::CString value) { m_customerParameters[key] = value; }
    const OptionTable& customerParameters() const { return m_customerParameters; }
    void getResults(double* out) const;
    unsigned numUnknowns() const { return m_n; }
    int state() const { return m_state; }
    SolverImpl* implementation() const { return m_pImpl; }

    static kx::vector<SolverFactory*> s_lFactoryClasses;
    static kx::vector<kxString::CString> s_lFactories;
    static bool s_bSolverCreated;

protected:
    double* m_solution;
    unsigned m_n;
    OptionTable m_customerParameters;
    SolverImpl* m_pImpl;
    int m_state;
};

class LinearSolver : public Solver {
public:
    explicit LinearSolver(unsigned n);
    ~LinearSolver() override;

    bool m_bSymmetric = true;
    bool m_bPositiveDefinite = false;
    bool m_bLeastSquare = true;
    bool m_bSparse = true;

    bool setupMatrix(int rows, int cols, int nonZeros, double* values, double* rhs, int* columnIndices,
                     int* rowStarts, bool zeroBased, double* rowWeights, int* permutation);
    void resetMatrix();
    void setLeastSquare(bool on)
    {
        m_bLeastSquare = on;
        if (on) m_bSymmetric = true;
    }
    void setSolverImpl(kxString::CString name) override;
    bool solve() override;
    void reset() override;
    double getResiduals(double* out, const unsigned* rows, unsigned count, bool weighted) override;
    double getResiduals(double* out, unsigned first, unsigned count, bool weighted) override;

private:
    void dropHeaders();
    SparseMatrixCRS<double>* m_pSparse = nullptr;
    DenseMatrix<double>* m_pDense = nullptr;
    double* m_rowWeights = nullptr;
    int* m_permutation = nullptr;
    double* m_rhs = nullptr;
};

class NonLinearSolver : public Solver {
public:
    explicit NonLinearSolver(unsigned n);
    ~NonLinearSolver() override;

    bool m_bLeastSquare = true;
    int m_iters = 20;
    int m_trialIters = 5;
    double m_precision = 0.001;

    int addEquation(Equation* e);
    int numEquations() const { return m_equations.size(); }
    bool setInitialValue(const double* x, int count);
    void setSolverImpl(kxString::CString name) override;
    bool solve() override;
    void reset() override;
    double getResiduals(double* out, const unsigned* equations, unsigned count, bool weighted) override;
    double getResiduals(double* out, unsigned first, unsigned count, bool weighted) override;

private:
    void clearEquations();
    kx::vector<Equation*> m_equations;
    double* m_initialValues = nullptr;
    bool m_bImplBound = false; // the implementation points at the current arrays
};

} // namespace Retopo
