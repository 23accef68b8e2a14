#pragma once
// Placing the model on the printer's bed in the borrowed canvas: move, rotate and scale
// manipulators on the model, the build volume as a box whose walls light up where the model
// crosses them, and the placement operations, all forwarded to the print tool.

#include "platform/kvx/Types.h"
#include "objects/Color.h"

#include <QObject>

namespace Quarvel::Halvestra::Tarnquist::UiWidget {
class ScaleWidget;
class ThreeAxisRotateWidget;
class ThreeAxisTranslateWidget;
class Widget3DEventHandler;
class ZvmBoxNode;
} // namespace Quarvel::Halvestra::Tarnquist::UiWidget

namespace vsko::printspace {

class WSHost3dp;

class PrintActionWidget : public QObject
{
    Q_OBJECT
public:
    explicit PrintActionWidget(WSHost3dp* host);
    ~PrintActionWidget() override;

    void init();
    void UpdatePrintBox();
    void UpdateWidgets();
    void ScaleByPercentage(double percent);
    void ScaleToMaximum();
    void AutoFit();
    void AlignToBed();
    void AlignToBedCenter();
    void DisplayCollidedWall(int status);
    void UpdateModelBox();
    void UpdateScaleWidget();

    Quarvel::Halvestra::Tarnquist::UiWidget::ThreeAxisRotateWidget* RotateWidget() const { return mRotate; }
    Quarvel::Halvestra::Tarnquist::UiWidget::ThreeAxisTranslateWidget* TranslateWidget() const { return mTranslate; }
    Quarvel::Halvestra::Tarnquist::UiWidget::ScaleWidget* ScaleHandle() const { return mScale; }
    Quarvel::Halvestra::Tarnquist::UiWidget::ZvmBoxNode* BedBox() const { return mBedBox; }

public slots:
    void OnWidgetAxisTranslate(const KVX::float3& offset);
    void OnWidgetAxisRotate(float angle, const KVX::Objects::XLine<float>& axis);
    void OnWidgetScale();

private:
    void InitWidgets();
    void DeleteWidgets();

    Quarvel::Halvestra::Tarnquist::UiWidget::ThreeAxisRotateWidget* mRotate = nullptr;
    Quarvel::Halvestra::Tarnquist::UiWidget::ThreeAxisTranslateWidget* mTranslate = nullptr;
    Quarvel::Halvestra::Tarnquist::UiWidget::ScaleWidget* mScale = nullptr;
    WSHost3dp* mHost = nullptr;
    Quarvel::Halvestra::Tarnquist::UiWidget::Widget3DEventHandler* mHandler = nullptr;
    Quarvel::Halvestra::Tarnquist::UiWidget::ZvmBoxNode* mBedBox = nullptr;
    Zenthor::Objects::Color4 mNormalColour;
    Zenthor::Objects::Color4 mCollisionColour;
};

} // namespace vsko::printspace
