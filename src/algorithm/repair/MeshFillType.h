#pragma once

namespace Zenthor
{
namespace Algorithm
{

// Fill type shared by hole filling and the bridge (which reads it as its rail kind:
// 0 and 1 straight rails, 2 curved rails).
enum EMeshFillType
{
    eMeshFillNone = 0,
    eMeshFillFlat = 1,
    eMeshFillSmooth = 2
};

} // namespace Algorithm
} // namespace Zenthor
