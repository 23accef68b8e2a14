#pragma once
// Overall completed fraction of a run for the host's progress callback.

namespace Retopo {

class Progress {
public:
    typedef bool (*Callback)(float);
    static Progress s_instance;

    static float phaseWeight(int phase);
    static float totalWeightOfTable();
    // Advances to phase p and reports; true when the host asks to cancel.
    bool setPhase(int phase);
    // Reports progress inside the current phase; true when the host asks to cancel.
    bool setPhaseProgress(float fraction);
    void setCallback(Callback cb) { m_pCallback = cb; }
    Callback callback() const { return m_pCallback; }
    int phase() const { return m_phase; }
    float doneWeight() const { return m_doneWeight; }
    float totalWeight() const { return m_totalWeight; }

private:
    Progress();
    Callback m_pCallback;
    int m_phase;
    float m_totalWeight;
    float m_doneWeight;
};

} // namespace Retopo
