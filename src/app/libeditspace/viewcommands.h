#pragma once
// The view and display commands of the edit workspace: viewport layout, first-person
// navigation, orthographic projection, see-through, brush size, quarter turns, colour theme,
// status overlay, turntable, undo, redo and photo camera positions.

#include "editcommand.h"

class QShortcut;

namespace Zenthor::Graphics {
class ICameraController;
}

namespace Quarvel::Veskaro::EditWorkspace {

class SeeThroughFlyout;
class SetBrushSizeFlyout;
class SetOrientationFlyout;
class SetThemeFlyout;
class TurntableFlyout;

class MultiviewportCommand : public EditCommand
{
    Q_OBJECT
public:
    explicit MultiviewportCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool checked) override;
    QShortcut* shortcut() const { return mShortcut; }
public slots:
    void onStateChanged() override;
    void onViewportLayoutChanged();

private:
    QShortcut* mShortcut = nullptr;
};

class FirstPersonNavigationCommand : public EditCommand
{
    Q_OBJECT
public:
    explicit FirstPersonNavigationCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool checked) override;
public slots:
    void onStateChanged() override;
};

class OrthoCommand : public EditCommand
{
    Q_OBJECT
public:
    explicit OrthoCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool checked) override;
    void setActionChecked();
public slots:
    void onStateChanged() override;
};

class ShowStatusMsgCommand : public EditCommand
{
    Q_OBJECT
public:
    explicit ShowStatusMsgCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool checked) override;
public slots:
    void onStateChanged() override;
};

class UndoCommand : public EditCommand
{
    Q_OBJECT
public:
    explicit UndoCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool checked) override;
public slots:
    void onStateChanged() override {}
};

class RedoCommand : public EditCommand
{
    Q_OBJECT
public:
    explicit RedoCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool checked) override;
public slots:
    void onStateChanged() override {}
};

class DisplayCamerasCommand : public EditCommand
{
    Q_OBJECT
public:
    explicit DisplayCamerasCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool checked) override;
    bool sceneHasCameras();
public slots:
    void onStateChanged() override;
};

class SeeThroughCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit SeeThroughCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool) override { return true; }
    void onSafeBegin() override;
    void onSafeFinalize() override;
    SeeThroughFlyout* panel() const { return mFlyout; }

private:
    SeeThroughCommand(SeeThroughFlyout* flyout, WorkspacePluginEdit* workspace);
    SeeThroughFlyout* mFlyout;
};

class SetBrushSizeCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit SetBrushSizeCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool) override { return true; }
    void onSafeBegin() override;
    void onSafeFinalize() override {}
    SetBrushSizeFlyout* panel() const { return mFlyout; }

signals:
    void SetBrushSize(qreal curSize, qreal minSize, qreal maxSize);

public slots:
    void onBrushSizeChanged(qreal size);

private:
    SetBrushSizeCommand(SetBrushSizeFlyout* flyout, WorkspacePluginEdit* workspace);
    SetBrushSizeFlyout* mFlyout;
};

class SetOrientationCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit SetOrientationCommand(WorkspacePluginEdit* workspace);
    ~SetOrientationCommand() override;
    bool onExecute(bool) override { return true; }
    void onSafeBegin() override;
    void onSafeFinalize() override;
    bool sanityCheck() const;
    SetOrientationFlyout* panel() const { return mFlyout; }

public slots:
    void onRotateAlongAxis(int axis);

private:
    SetOrientationCommand(SetOrientationFlyout* flyout, WorkspacePluginEdit* workspace);
    SetOrientationFlyout* mFlyout;
    Zenthor::Graphics::ICameraController* mCameraController = nullptr;
};

class SetThemeCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit SetThemeCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool) override { return true; }
    void onSafeBegin() override {}
    void onSafeFinalize() override {}
    SetThemeFlyout* panel() const { return mFlyout; }

public slots:
    void onSetThemeIndex(int index);

private:
    SetThemeCommand(SetThemeFlyout* flyout, WorkspacePluginEdit* workspace);
    SetThemeFlyout* mFlyout;
};

class TurntableCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit TurntableCommand(WorkspacePluginEdit* workspace);
    bool onExecute(bool) override { return true; }
    void onSafeBegin() override {}
    void onSafeFinalize() override {}
    TurntableFlyout* panel() const { return mFlyout; }

private:
    TurntableCommand(TurntableFlyout* flyout, WorkspacePluginEdit* workspace);
    TurntableFlyout* mFlyout;
};

} // namespace Quarvel::Veskaro::EditWorkspace
