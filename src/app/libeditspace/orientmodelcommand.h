// The edit workspace's orient command: the model is turned upright with a gimbal, quarter
// turns, a picked surface normal or a reset of its own Z axis; closing restores the orientation.
#pragma once

#include "editcommand.h"

#include "objects/Vector.h"

#include <QWidget>

class QShowEvent;
class Ui_OrientModelFlyout;

namespace KVX::Objects {
class SharedMatrix;
template <typename T>
class XLine;
} // namespace KVX::Objects
namespace Zenthor::Graphics {
class ICameraController;
class ZvmText2dNode;
} // namespace Zenthor::Graphics
namespace Quarvel::Halvestra::Tarnquist::UiWidget {
class GimbalWidget;
class ZvmUpVectorNode;
} // namespace Quarvel::Halvestra::Tarnquist::UiWidget
namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class BrushSelection;
}

namespace Quarvel::Veskaro::EditWorkspace {

class OrientModelFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit OrientModelFlyout(QWidget* parent = nullptr);
    ~OrientModelFlyout() override;

    void SetOrientationTool();
    void AllowCancel(bool show);

signals:
    void RotateAlongAxis(int axis);
    void ResetClicked();
    void Close();
    void ToggleBrush(bool pick);
    void FlyoutVisible();

public slots:
    void on_rotateAlongUp_button_clicked();
    void on_rotateAlongFront_button_clicked();
    void on_rotateAlongRight_button_clicked();
    void on_radioButton_brush_clicked();
    void on_radioButton_orientationTool_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Ui_OrientModelFlyout* ui = nullptr;
};

class OrientModelCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit OrientModelCommand(WorkspacePluginEdit* plugin);
    ~OrientModelCommand() override;

    void onSafeBegin() override;
    void onSafeFinalize() override;
    bool mouseReleaseEvent(QMouseEvent* event) override;
    bool keyPressEvent(QKeyEvent* event) override;

    OrientModelFlyout* content() const { return mFlyout; }
    bool pickMode() const { return mPickMode; }
    bool sanityCheck() const;

public slots:
    bool onExecute(bool checked) override;
    bool onExecute() { return onExecute(false); }
    void onStateChanged() override;
    void onResetOrientation();
    void onRotateAlongAxis(int axis);
    void onGimbalAxisRotate(float radians, KVX::Objects::XLine<float> line);
    void onToggleBrush(bool pick);
    void onCloseFlyout();
    void onFlyoutVisible();

private:
    OrientModelCommand(OrientModelFlyout* content, WorkspacePluginEdit* plugin);
    void initText();
    void initGimbal();
    void initUpVector();
    void drawUpVector();
    Zenthor::Objects::Vector3<float> calculateUpVectorPosition();
    void releaseNodes();
    // Turns the model so that the direction points up; false when it did not turn.
    bool turnUp(const Zenthor::Objects::Vector3<float>& direction);

    OrientModelFlyout* mFlyout = nullptr;
    Quarvel::Halvestra::Tarnquist::UiWidget::GimbalWidget* mGimbal = nullptr;
    Quarvel::Halvestra::Tarnquist::UiWidget::ZvmUpVectorNode* mUpVector = nullptr;
    Zenthor::Graphics::ZvmText2dNode* mZLabel = nullptr;
    Zenthor::Graphics::ZvmText2dNode* mXLabel = nullptr;
    Zenthor::Graphics::ICameraController* mCamera = nullptr;
    Quarvel::Halvestra::Tarnquist::Application::ViewKit::BrushSelection* mBrush = nullptr;
    KVX::Objects::SharedMatrix* mSavedMatrix = nullptr;
    bool mBrushShowNormal = false;
    bool mBrushSelection = false;
    bool mPickMode = false;
    bool mOrtho = false;
    int mBrushType = 0;
    int mOrbitMode = 0;
    bool mBrushPushed = false;
};

} // namespace Quarvel::Veskaro::EditWorkspace
