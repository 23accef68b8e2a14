// The graphics headers come before Qt's: TBB, under them, uses "emit" as a name.
#include "graphics/system/Viewport.h"
#include "graphics/system/ZvmScene.h"
#include "graphics/tools/Zvm3dPrintTool.h"

#include "printactionwidget.h"

#include "wshost3dp.h"

#include "app/libbasicutil/Conversion.h"
#include "app/libmanipkit/CompositeWidgets.h"
#include "app/libmanipkit/ScaleWidget.h"
#include "app/libmanipkit/Widget3DEventHandler.h"
#include "app/libmanipkit/ZvmBoxNode.h"
#include "app/libuiresources/SharedResources.h"
#include "app/libuiresources/Styles.h"
#include "app/libviewkit/meshgraphicsview.h"
#include "objects/Matrix.h"

#include <algorithm>

namespace vsko::printspace {

namespace UW = Quarvel::Halvestra::Tarnquist::UiWidget;
namespace App = Quarvel::Halvestra::Tarnquist::Application;
using KVX::Objects::ADevMatrix;

namespace {

Zenthor::Objects::Color4 StyleColour(const QString& text)
{
    return App::Utilities::Conversion::ToColor4(App::Resource::Styles::ColorFromString(text));
}

} // namespace

PrintActionWidget::PrintActionWidget(WSHost3dp* host) : QObject(nullptr), mHost(host)
{
    if (mHost && mHost->GetMeshGraphicsView())
        mHandler = mHost->GetMeshGraphicsView()->GetWidget3DEventHandler();
    mNormalColour = StyleColour(App::Resource::COL_BLUE_30);
    mCollisionColour = StyleColour(App::Resource::COL_RED_30);
    InitWidgets();
}

PrintActionWidget::~PrintActionWidget() { DeleteWidgets(); }

void PrintActionWidget::init() { InitWidgets(); }

void PrintActionWidget::DeleteWidgets()
{
    // Each manipulator leaves the event handler and the scene as it goes.
    delete mScale;
    mScale = nullptr;
    delete mRotate;
    mRotate = nullptr;
    delete mTranslate;
    mTranslate = nullptr;
    if (mBedBox) {
        mBedBox->removeFromScene();
        mBedBox->ReleaseRef();
        mBedBox = nullptr;
    }
}

void PrintActionWidget::InitWidgets()
{
    DeleteWidgets();
    mNormalColour = StyleColour(App::Resource::COL_BLUE_30);
    mCollisionColour = StyleColour(App::Resource::COL_RED_30);
    Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr;
    const auto layer = Zenthor::Graphics::SceneItemType(4);

    mRotate = new UW::ThreeAxisRotateWidget(mHandler, layer);
    mRotate->init();
    mRotate->setDeformable(true);
    mTranslate = new UW::ThreeAxisTranslateWidget(mHandler, layer);
    mTranslate->init();
    mScale = new UW::ScaleWidget(mHandler, layer);
    mScale->init();
    if (tool)
        mScale->setTargetObject(tool->GetModel());

    App::ViewKit::MeshGraphicsView* canvas = mHost ? mHost->GetMeshGraphicsView() : nullptr;
    Zenthor::Graphics::IViewport* viewport = canvas ? canvas->GetViewport() : nullptr;
    if (viewport && viewport->getScene()) {
        mBedBox = new UW::ZvmBoxNode;
        mBedBox->AddRef();
        mBedBox->init();
        mBedBox->addToScene(viewport->getScene(), Zenthor::Graphics::SceneItemType(1));
    }

    connect(mTranslate, &UW::IWidget3D::widgetTransform, mScale, &UW::IWidget3D::OnWidgetTransform);
    connect(mTranslate, &UW::IWidget3D::widgetTransform, mRotate, &UW::IWidget3D::OnWidgetTransform);
    connect(mTranslate, &UW::ThreeAxisTranslateWidget::widgetAxisTranslate, this, &PrintActionWidget::OnWidgetAxisTranslate);
    connect(mRotate, &UW::ThreeAxisRotateWidget::widgetAxisRotate, this, &PrintActionWidget::OnWidgetAxisRotate);
    connect(mScale, &UW::ScaleWidget::widgetScale, this, &PrintActionWidget::OnWidgetScale);
}

void PrintActionWidget::OnWidgetAxisTranslate(const KVX::float3& offset)
{
    Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr;
    if (!tool)
        return;
    tool->ApplyTransform(ADevMatrix::Translation(offset));
    UpdateModelBox();
    UpdateScaleWidget();
}

void PrintActionWidget::OnWidgetAxisRotate(float angle, const KVX::Objects::XLine<float>& axis)
{
    Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr;
    if (!tool)
        return;
    Zenthor::Objects::Matrix4<float> rotation;
    rotation.Rotation(axis, angle);
    tool->ApplyTransform(ADevMatrix(KVX::mat4<float>(rotation)));
    UpdateModelBox();
    if (mScale)
        mScale->setTargetObject(tool->GetModel());
}

void PrintActionWidget::OnWidgetScale() { UpdateWidgets(); }

void PrintActionWidget::UpdateWidgets()
{
    Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr;
    if (!tool)
        return;
    double cx = 0, cy = 0, cz = 0, x = 0, y = 0, z = 0;
    tool->GetModelBoundsCenter(cx, cy, cz);
    tool->GetCurrentPrinterDimensions(x, y, z);
    const float m = float(std::min({x, y, z}));
    const KVX::float3 centre{float(cx), float(cy), float(cz)};
    if (mRotate) {
        mRotate->setPosition(centre);
        mRotate->setScale(0.25f * m);
    }
    if (mTranslate) {
        mTranslate->setPosition(centre);
        mTranslate->setScale(0.1f * m);
    }
    DisplayCollidedWall(tool->PrinterBoundsCollisionStatus());
    UpdateScaleWidget();
}

void PrintActionWidget::DisplayCollidedWall(int status)
{
    if (!mBedBox)
        return;
    const KVX::vec4<float> wall = (status != 0 ? mCollisionColour : mNormalColour);
    const KVX::vec4<float> bed = ((status & 0x04) ? mCollisionColour : mNormalColour);
    mBedBox->setFillWithColor(UW::ZvmBoxNode::PositiveX, (status & 0x10) != 0, wall);
    mBedBox->setFillWithColor(UW::ZvmBoxNode::NegativeX, (status & 0x08) != 0, wall);
    mBedBox->setFillWithColor(UW::ZvmBoxNode::PositiveY, (status & 0x40) != 0, wall);
    mBedBox->setFillWithColor(UW::ZvmBoxNode::NegativeY, (status & 0x20) != 0, wall);
    mBedBox->setFillWithColor(UW::ZvmBoxNode::PositiveZ, (status & 0x02) != 0, wall);
    mBedBox->setFillWithColor(UW::ZvmBoxNode::NegativeZ, true, bed);
}

void PrintActionWidget::UpdateModelBox()
{
    if (Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr)
        DisplayCollidedWall(tool->PrinterBoundsCollisionStatus());
}

void PrintActionWidget::UpdateScaleWidget()
{
    if (mScale)
        mScale->UpdateWidget();
}

void PrintActionWidget::UpdatePrintBox()
{
    Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr;
    if (mBedBox && tool) {
        mBedBox->setColor(mNormalColour);
        double x = 0, y = 0, z = 0, cx = 0, cy = 0, cz = 0;
        tool->GetCurrentPrinterDimensions(x, y, z);
        tool->GetPrintBoundsCenter(cx, cy, cz);
        const KVX::mat4<float> placed = ADevMatrix::Multiply(ADevMatrix::Scale(KVX::float3(float(x), float(y), float(z))),
                                                             ADevMatrix::Translation(KVX::float3(float(cx), float(cy), float(cz))));
        mBedBox->setWorldMatrix(KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix>(new KVX::Objects::SharedMatrix(placed)).get());
    }
    UpdateWidgets();
}

void PrintActionWidget::ScaleByPercentage(double percent)
{
    if (Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr)
        tool->ScaleByPercentage(percent);
    UpdateWidgets();
}

void PrintActionWidget::ScaleToMaximum()
{
    if (Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr)
        tool->FitToMaximumSize();
    UpdateWidgets();
}

void PrintActionWidget::AutoFit() { ScaleToMaximum(); }

void PrintActionWidget::AlignToBed()
{
    if (Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr)
        tool->MovetoBed();
    UpdateWidgets();
}

void PrintActionWidget::AlignToBedCenter()
{
    if (Zenthor::Graphics::IPrintTool* tool = mHost ? mHost->GetPrintTool() : nullptr)
        tool->MovetoBedCenter();
    UpdateWidgets();
}

} // namespace vsko::printspace
