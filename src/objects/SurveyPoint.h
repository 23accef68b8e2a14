// A labelled model point with an optional real-world reference coordinate.
#pragma once

#include "objects/Vector.h"

#include <string>

namespace Zenthor {
namespace Objects {

class SurveyPoint {
public:
    SurveyPoint(const std::wstring& label, const Vector3<float>& unitless);
    SurveyPoint(const std::wstring& label, const Vector3<float>& unitless, const Vector3<float>& reference);
    SurveyPoint(const SurveyPoint& other);
    SurveyPoint& operator=(const SurveyPoint& other);

    const std::wstring& getLabel() const;
    const Vector3<float>& getUnitlessCoordinate() const;
    const Vector3<float>& getReferenceCoordinate() const;
    bool hasReferenceCoordinate() const;
    void hasReferenceCoordinate(bool has);
    void setReferenceCoordinate(const Vector3<float>& reference);
    void setUnitlessCoordinate(const Vector3<float>& unitless);
    void removeReferenceCoordinate();
    // Labels equal ignoring case; coordinates are not compared.
    bool operator==(const SurveyPoint& other) const;

private:
    std::wstring mLabel;
    Vector3<float> mUnitless;
    Vector3<float> mReference;
    bool mHasReference;
};

} // namespace Objects
} // namespace Zenthor
