// A loaded model as the scene, the tools and the user interface work on it: identity and
// path, units and measurements, world matrix and transforms, survey points, cameras, status.
#pragma once

#include "common/ZVUnitService.h"
#include "objects/Box.h"
#include "objects/Model.h"
#include "objects/SurveyPoint.h"
#include "objects/Vector.h"
#include "objects/ZvmBasicString.h"
#include "platform/kvx/SharedMatrix.h"
#include "platform/kvx/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CtkmlDocument;

namespace Zenthor {
namespace Graphics {
class ZvmReactor;
}

namespace Objects {

class ZvmBorderInfo;
typedef unsigned ZvmNodeStatus;
typedef int UnitType; // a ZVUnitService unit code; 0 means the node's own unit

class IZVMNode {
public:
    virtual ~IZVMNode() = default;

    virtual int GetZVMIdentifier() const = 0;
    virtual const ZvmBasicString<wchar_t>& Path() const = 0;
    virtual void Path(const ZvmBasicString<wchar_t>& path) = 0;
    virtual Box<double> BoundingBox() const = 0;
    virtual bool IsTextured() const = 0;
    virtual UnitType GetUnitType() const = 0;
    virtual void SetUnitType(UnitType unit) = 0;
    virtual void SetDistanceWithUnits(const Vector3<float>& a, const Vector3<float>& b, double distance, UnitType unit) = 0;
    virtual double GetDistanceWithUnits(const Vector3<float>& a, const Vector3<float>& b, std::wstring& unitText,
                                        UnitType unit) = 0;
    virtual void SetDistanceWithUnits(double modelDistance, double distance, UnitType unit) = 0;
    virtual double GetDistanceWithUnits(double modelDistance, std::wstring& unitText, UnitType unit) = 0;
    virtual void ResetScaleAndUnits() = 0;
    virtual double GetElevationWithUnits(const Vector3<float>& point, std::wstring& unitText, Vector3<float>& worldPoint,
                                         UnitType unit) = 0;
    virtual ModelInfo GetInfo() const = 0;
    virtual std::uint64_t VertexCount() const = 0;
    virtual std::uint64_t FacetCount() const = 0;
    // The callback runs on a worker thread before the call returns.
    virtual void GetSurfaceAreaWithUnits(std::function<void(double, std::wstring)> callback, UnitType unit) = 0;
    virtual std::shared_ptr<::CtkmlDocument> GetCameraTkml() const = 0;
    virtual KVX::vec3<float> GetCenter() const = 0;
    // The matrix the node will have once the scene applied pending changes.
    virtual KVX::Objects::SharedMatrix* WorldMatrix() = 0;
    virtual void SetWorldMatrix(KVX::Objects::SharedMatrix* m) = 0;
    virtual void TransformBy(const KVX::Objects::ADevMatrix& m) = 0;
    virtual void TranslateBy(const KVX::vec3<float>& v) = 0;
    virtual void RotateBy(float angle, const KVX::Objects::XLine<float>& line) = 0;
    virtual void RotateBy(float angle, const KVX::vec3<float>& axis) = 0;
    virtual void ScaleBy(float factor) = 0;
    virtual void ScaleBy(float factor, const KVX::vec3<float>& centre) = 0;
    virtual const std::vector<SurveyPoint>& GetSurveyPoints() const = 0;
    virtual bool AddSurveyPoint(const SurveyPoint& p) = 0;
    virtual bool RemoveSurveyPoint(const std::wstring& label) = 0;
    virtual bool GetSurveyPoint(const std::wstring& label, SurveyPoint& out) const = 0;
    virtual bool SetSurveyPointsStatus(bool hasReference) = 0;
    virtual bool AllowSetDistance() const = 0;
    virtual bool AllowSetOrientation() const = 0;
    virtual bool AlignUsingSurveyPoints() = 0;
    virtual void SetStatus(ZvmNodeStatus status) = 0;
    virtual ZvmNodeStatus GetStatus() const = 0;
    virtual ZvmBorderInfo* GetBorderInfo() = 0;
    virtual void Register(Graphics::ZvmReactor* reactor) = 0;
    virtual void Unregister(Graphics::ZvmReactor* reactor) = 0;
};

} // namespace Objects
} // namespace Zenthor
