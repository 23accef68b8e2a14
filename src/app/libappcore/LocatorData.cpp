#include "app/libappcore/LocatorData.h"

#include "photoscene/CtkmlElements.h"

namespace Quarvel::Halvestra::Tarnquist::Application {

unsigned int LocatorData::GetId() const { return mLocator ? mLocator->GetId() : 0u; }
int LocatorData::GetUsage() const { return mLocator ? static_cast<int>(mLocator->GetUsage()) : 0; }
unsigned int LocatorData::GetPhotoIdCount() const { return mLocator ? mLocator->GetShotsIdCount() : 0u; }

unsigned int LocatorData::GetPhotoId(unsigned int index) const
{
    if (!mLocator || index >= mLocator->GetShotsIdCount()) return 0u;
    return mLocator->GetShotsId(static_cast<int>(index));
}

unsigned int LocatorData::GetPositionCount() const { return mLocator ? mLocator->GetPositionCount() : 0u; }

QVector3D LocatorData::GetPosition(unsigned int index) const
{
    if (!mLocator) return QVector3D();
    const CtkmlPosition* position = static_cast<const CtkmlLocator*>(mLocator)->GetPosition(index);
    if (!position) return QVector3D();
    return QVector3D(static_cast<float>(position->GetX()), static_cast<float>(position->GetY()),
                     static_cast<float>(position->GetZ()));
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
