// The folder in which the outside engine programs are looked for.
#pragma once

#include <QString>

namespace Quarvel::Veskaro::Create {

// The folder of the running executable, unless another folder was set.
QString ApplicationFolder();
#ifdef MW_TEST_AIDS
// Makes the engines be looked for in another folder; an empty path returns to the executable's.
void SetApplicationFolder(const QString& path);
#endif

} // namespace Quarvel::Veskaro::Create
