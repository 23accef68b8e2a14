// A read-only view over one locator element of a photo-scene document (not owned).
#pragma once

#include <QVector3D>

class CtkmlLocator;

namespace Quarvel::Halvestra::Tarnquist::Application {

class ILocatorData
{
public:
    virtual ~ILocatorData() = default;
    virtual unsigned int GetId() const = 0;
    virtual int GetUsage() const = 0;
    virtual unsigned int GetPhotoIdCount() const = 0;
    virtual unsigned int GetPhotoId(unsigned int index) const = 0;
    virtual unsigned int GetPositionCount() const = 0;
    virtual QVector3D GetPosition(unsigned int index) const = 0;
};

class LocatorData : public ILocatorData
{
public:
    LocatorData() = default;
    explicit LocatorData(CtkmlLocator* locator) : mLocator(locator) {}

    unsigned int GetId() const override;
    int GetUsage() const override;
    unsigned int GetPhotoIdCount() const override;
    unsigned int GetPhotoId(unsigned int index) const override;
    unsigned int GetPositionCount() const override;
    QVector3D GetPosition(unsigned int index) const override;

private:
    CtkmlLocator* mLocator = nullptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
