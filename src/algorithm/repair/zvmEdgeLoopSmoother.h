#pragma once
// Smooths the boundary loops of a selected region and relaxes the vertices around them,
// keeping moved vertices on the surface as it was before the edit and on its material seams.

#include "platform/torvel/EdgeLoopSmoother.h"

namespace qlx
{

class zvmEdgeLoopSmoother : public EdgeLoopSmoother
{
public:
    zvmEdgeLoopSmoother() = default;
    ~zvmEdgeLoopSmoother() override = default;

    // When true every loop of a region is smoothed, not only the loops on the surface's boundary.
    void SetUseInteriorLoop(bool use) { m_useInteriorLoop = use; }
    bool GetUseInteriorLoop() const { return m_useInteriorLoop; }

protected:
    bool ApplyEdit(EditedROI& roi, int index) override;

private:
    bool m_useInteriorLoop = false;
};

} // namespace qlx
