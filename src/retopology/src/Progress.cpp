#include "retopology/include/Progress.h"

namespace Retopo {

namespace {
// Each phase's share of a run. The wave solve (27) and the two parameterization solves (57, 59),
// which report their iterations, carry their own weight, so the bar moves while they run.
float weightOf(int phase)
{
    switch (phase) {
    case 3: return 2.496f; case 4: return 0.281f; case 8: return 0.172f; case 9: return 0.374f;
    case 10: return 3.198f; case 13: return 1.42f; case 15: return 0.514f; case 20: return 3.214f;
    case 25: return 6.334f; case 27: return 21.793f; case 28: return 0.016f; case 30: return 0.608f;
    case 31: return 0.016f; case 32: return 0.046f; case 33: return 0.156f; case 34: return 0.266f;
    case 35: return 0.234f; case 36: return 1.31f; case 37: return 0.031f; case 38: return 0.078f;
    case 39: return 0.031f; case 40: return 0.047f; case 41: return 0.063f; case 42: return 0.062f;
    case 43: return 0.062f; case 44: return 0.562f; case 45: return 0.811f; case 46: return 0.312f;
    case 47: return 0.219f; case 48: return 0.468f; case 49: return 0.015f; case 51: return 0.016f;
    case 53: return 0.187f; case 55: return 0.031f; case 56: return 0.015f; case 57: return 3.838f;
    case 59: return 3.932f; case 60: return 1.372f;
    default: return phase > 60 ? 1.0f : 0.0f;
    }
}
} // namespace

Progress Progress::s_instance;

Progress::Progress() : m_pCallback(nullptr), m_phase(0), m_totalWeight(totalWeightOfTable()), m_doneWeight(0) {}

float Progress::phaseWeight(int phase) { return weightOf(phase); }

float Progress::totalWeightOfTable()
{
    float total = 0;
    for (int p = 0; p <= 60; ++p) total += weightOf(p);
    return total + 1.0f;
}

bool Progress::setPhase(int phase)
{
    if (phase < m_phase) {
        m_phase = 0;
        m_doneWeight = 0;
    }
    while (m_phase < phase) {
        m_doneWeight += weightOf(m_phase);
        ++m_phase;
    }
    return m_pCallback ? m_pCallback(m_doneWeight / m_totalWeight) : false;
}

bool Progress::setPhaseProgress(float fraction)
{
    if (!m_pCallback) return false;
    return m_pCallback((fraction * weightOf(m_phase) + m_doneWeight) / m_totalWeight);
}

} // namespace Retopo
