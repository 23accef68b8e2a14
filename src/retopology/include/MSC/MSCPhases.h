#pragma once
// The construction phases of the complex after classification (phases 32 to 36).
#include <list>

namespace Retopo {
class MSCImp;
class Star;

void SplitMonkeySaddles(MSCImp* msc);             // phase 32
void FixSaddles(MSCImp* msc);                     // phase 33
void FindPaths(MSCImp* msc, std::list<Star>& stars); // phase 34
void TraceBoundaryPaths(MSCImp* msc);             // phase 35
void FixMissingPaths(MSCImp* msc);                // phase 36

// Puts the complex's creation hook back after a caller replaced the hooks.
void registerComplexStage();

} // namespace Retopo
