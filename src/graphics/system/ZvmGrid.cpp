#include "graphics/system/ZvmGrid.h"

#include "common/ZVUnitService.h"
#include "graphics/objects/ZvmPrimitiveNode.h"
#include "graphics/objects/ZvmTextNode.h"
#include "graphics/system/CameraController.h"
#include "graphics/system/RenderSettingController.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/system/NavigationMath.h"

#include <algorithm>
#include <cmath>

namespace Zenthor {
namespace Graphics {

using KVX::Objects::ADevMatrix;
using KVX::Objects::AutoPtr;
using KVX::Objects::SharedMatrix;
using Quarvel::Dorimund::Common::ZVUnitService;
typedef KVX::vec3<float> vec3;
typedef KVX::vec4<float> vec4;

namespace {
const vec4 kGrey(0.65f, 0.65f, 0.65f, 1.0f);
const vec4 kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const SceneItemType kLinesLayer = SceneItemType(4);
const SceneItemType kLabelsLayer = SceneItemType(1);
} // namespace

ZvmGrid::ZvmGrid(CameraController* camera, RenderSettingController* settings) : mCamera(camera), mSettings(settings)
{
    mModel = mainModel();
    if (mModel)
        mModel->Register(this);
}

ZvmGrid::~ZvmGrid()
{
    if (mModel)
        mModel->Unregister(this);
    removeGrid();
}

ZvmScene* ZvmGrid::scene() const
{
    Viewport* viewport = mSettings ? mSettings->viewport() : nullptr;
    if (!viewport && mCamera)
        viewport = mCamera->viewport();
    return viewport ? viewport->getScene() : nullptr;
}

AutoPtr<ZVMRenderNode> ZvmGrid::mainModel() const
{
    ZvmScene* s = scene();
    return s ? s->getMainModelInternal() : AutoPtr<ZVMRenderNode>();
}

std::vector<ZvmPolylineNode*> ZvmGrid::polylines() const
{
    return {mCentredLines.get(), mCentreH.get(),   mCentreV.get(),     mCornerOutline.get(), mCornerVertical.get(),
            mCornerHorizontal.get(), mRulerTop.get(), mRulerRight.get(), mRulerLeft.get(),     mRulerBottom.get()};
}

void ZvmGrid::removeGrid()
{
    for (Line* l : {&mCentredLines, &mCentreH, &mCentreV, &mCornerOutline, &mCornerVertical, &mCornerHorizontal,
                    &mRulerTop, &mRulerRight, &mRulerLeft, &mRulerBottom})
        *l = nullptr;
    mCellLabel = nullptr;
    mSizeLabel = nullptr;
    mActive = false;
}

double ZvmGrid::computeDistanceWithUnits(double modelDistance)
{
    AutoPtr<ZVMRenderNode> model = mainModel();
    if (!model)
        return modelDistance;
    std::wstring text;
    return model->GetDistanceWithUnits(modelDistance, text, mUnit);
}

int ZvmGrid::computeNumLines(double distance) const
{
    const double q = std::trunc(distance / mSpacing);
    if (!std::isfinite(q) || q < 0.0)
        return 1;
    return int(std::min(q, 1e9)) + 1;
}

void ZvmGrid::createGrid(double distance)
{
    if (mCentred)
        createCentredGrid();
    else
        createCornerGrid(distance);
}

float ZvmGrid::lineDepth() const
{
    return mCamera ? 0.8f * mCamera->nearClip() + 0.2f * mCamera->farClip() : 0.0f;
}

float ZvmGrid::frameDepth() const
{
    return mCamera ? 0.81f * mCamera->nearClip() + 0.19f * mCamera->farClip() : 0.0f;
}

bool ZvmGrid::placement(KVX::mat4<float>& world) const
{
    if (!mCamera)
        return false;
    const Dravik::CameraParameters& c = mCamera->GetCameraParameters();
    const float s = float(0.75 * std::min(c.orthoWidth, c.orthoHeight));
    const KVX::mat4<float> view = mCamera->viewMatrix();
    bool ok = false;
    const ADevMatrix inverse = ADevMatrix::Invert(view, &ok);
    if (!ok || !std::isfinite(s))
        return false;
    // The view's x runs to the viewer's left (the projection mirrors it), so grid x is mirrored
    // to keep the square's right side on the right of the screen.
    world = ADevMatrix::Multiply(ADevMatrix::Scale(vec3(-s, s, 1.0f)), inverse);
    return true;
}

void ZvmGrid::addHUDPolyline(Line& member, const std::vector<vec3>& points, const vec4& colour)
{
    member = nullptr;
    ZvmScene* s = scene();
    KVX::mat4<float> world;
    if (!s || !placement(world))
        return;
    AutoPtr<ZvmPolylineNode> node(new ZvmPolylineNode);
    node->init();
    node->addToScene(s, kLinesLayer);
    node->setColor(colour);
    node->setWeight(0.75f);
    for (const vec3& p : points)
        node->addPoint(p);
    AutoPtr<SharedMatrix> m(new SharedMatrix(world));
    node->setWorldMatrix(m.get());
    member = node;
}

void ZvmGrid::addText(const std::wstring& text, const vec3& position, Label& member)
{
    member = nullptr;
    ZvmScene* s = scene();
    if (!s)
        return;
    AutoPtr<ZvmText2dNode> node(new ZvmText2dNode);
    node->init();
    node->addToScene(s, kLabelsLayer);
    node->setText(text.c_str());
    node->setFontSize(14.0f);
    node->setPosition(position);
    member = node;
}

void ZvmGrid::createCentredGrid()
{
    const int n = std::max(mCentredCount, 2);
    const float z = lineDepth(), zf = frameDepth();
    std::vector<vec3> pts;
    auto at = [&](int j) { return float((j - (n - 1) / 2.0) / (n - 1)); };
    for (int j = 0; j < n; ++j) {
        const float x = at(j), y0 = j % 2 ? 0.5f : -0.5f;
        pts.emplace_back(x, y0, z);
        pts.emplace_back(x, -y0, z);
    }
    for (int j = 0; j < n; ++j) {
        const float y = at(j), x0 = j % 2 ? 0.5f : -0.5f;
        pts.emplace_back(x0, y, z);
        pts.emplace_back(-x0, y, z);
    }
    addHUDPolyline(mCentredLines, pts, kGrey);
    addHUDPolyline(mCentreH, {vec3(-0.6f, 0, zf), vec3(0.6f, 0, zf)}, kBlack);
    addHUDPolyline(mCentreV, {vec3(0, -0.6f, zf), vec3(0, 0.6f, zf)}, kBlack);
}

void ZvmGrid::createCornerGrid(double distance)
{
    const float z = lineDepth(), zf = frameDepth();
    addHUDPolyline(mCornerOutline,
                   {vec3(0.5f, 0.5f, zf), vec3(0.5f, -0.5f, zf), vec3(-0.5f, -0.5f, zf), vec3(-0.5f, 0.5f, zf),
                    vec3(0.5f, 0.5f, zf)},
                   kBlack);
    const double m = std::trunc(std::trunc(distance) / mSpacing);
    // Below one unit the rounded extent is 0: space the lines by the spacing over the unrounded one.
    const double t = std::trunc(distance) > 0.0 ? std::trunc(distance) / distance : 1.0;
    const double cells = m > 0.0 ? m : distance / mSpacing;
    if (!(cells > 0.0) || !std::isfinite(cells))
        return;
    std::vector<vec3> vertical, horizontal;
    for (int k = 0; k < mCornerCount; ++k) {
        const float f = float(k / cells * t);
        const float a = k % 2 ? 0.5f : -0.5f;
        vertical.emplace_back(0.5f - f, a, z);
        vertical.emplace_back(0.5f - f, -a, z);
        horizontal.emplace_back(a, f - 0.5f, z);
        horizontal.emplace_back(-a, f - 0.5f, z);
    }
    addHUDPolyline(mCornerVertical, vertical, kGrey);
    addHUDPolyline(mCornerHorizontal, horizontal, kGrey);
}

std::wstring ZvmGrid::formatted(double value)
{
    ZVUnitService::UnitType u = ZVUnitService::UnitType(mUnit);
    const Quarvel::Dorimund::Common::ZVString s = ZVUnitService::getAdaptedDisplayStringWithUnit(value, 3, u, true);
    return s.w_str() ? std::wstring(s.w_str()) : std::wstring();
}

void ZvmGrid::createRulers(double distance)
{
    ZVUnitService::setUnitType(ZVUnitService::UnitType(mUnit));
    double c, f;
    if (mCentred) {
        c = std::max(mCentredCount, 2) - 1;
        f = 1.0;
    } else {
        c = std::trunc(std::trunc(distance) / mSpacing);
        f = std::trunc(distance) > 0.0 ? std::trunc(distance) / distance : 1.0;
    }
    int w = 0, h = 0;
    if (Viewport* viewport = mCamera ? mCamera->viewport() : nullptr)
        w = viewport->width(), h = viewport->height();
    const float R = 0.375f * float(std::min(w, h));
    if (distance > 2.0 * mSpacing && c > 0.0) {
        const float r = float(1.0 / c * f), z = frameDepth();
        addHUDPolyline(mRulerBottom, {vec3(0.5f, -0.52f, z), vec3(0.5f, -0.51f, z), vec3(0.5f - r, -0.51f, z),
                                      vec3(0.5f - r, -0.52f, z)},
                       kBlack);
        addHUDPolyline(mRulerRight, {vec3(0.52f, -0.5f, z), vec3(0.51f, -0.5f, z), vec3(0.51f, r - 0.5f, z),
                                     vec3(0.52f, r - 0.5f, z)},
                       kBlack);
        addHUDPolyline(mRulerTop, {vec3(0.5f, 0.52f, z), vec3(0.5f, 0.51f, z), vec3(-0.5f, 0.51f, z),
                                   vec3(-0.5f, 0.52f, z)},
                       kBlack);
        addHUDPolyline(mRulerLeft, {vec3(-0.52f, -0.5f, z), vec3(-0.51f, -0.5f, z), vec3(-0.51f, 0.5f, z),
                                    vec3(-0.52f, 0.5f, z)},
                       kBlack);
        const double cell = mCentred ? distance / c : mSpacing;
        addText(formatted(cell), vec3(float(0.505 * w - (1.0 - 2.0 / c) * R), float(0.51 * h + R), 0.5f), mCellLabel);
    }
    addText(formatted(distance), vec3(float(0.505 * w + R), float(0.48 * h - R), 0.5f), mSizeLabel);
}

void ZvmGrid::updateGridlines(bool force)
{
    if (!mActive && !force)
        return;
    if (!mCamera)
        return;
    const Dravik::CameraParameters& c = mCamera->GetCameraParameters();
    const double D = computeDistanceWithUnits(0.75 * std::min(c.orthoWidth, c.orthoHeight));
    if (!mCentred)
        mCornerCount = Navigation::updateCornerGridSpacing(D, mSpacing, mSpacingStep);
    removeGrid();
    createGrid(D);
    createRulers(D);
    mActive = true;
}

void ZvmGrid::keyPress(int key)
{
    if (key == '0')
        mCentred = !mCentred;
    if (!mActive)
        return;
    if (mCentred) {
        Viewport* viewport = mCamera ? mCamera->viewport() : nullptr;
        mCentredCount = Navigation::centredGridLineCount(mCentredCount, key, viewport ? viewport->height() : 0);
    }
    updateGridlines(false);
}

void ZvmGrid::NodeStateChanged(ARenderNode*, unsigned, SceneItemType)
{
    if (AutoPtr<ZVMRenderNode> model = mainModel())
        mUnit = model->GetUnitType();
    updateGridlines(false);
}

} // namespace Graphics
} // namespace Zenthor
