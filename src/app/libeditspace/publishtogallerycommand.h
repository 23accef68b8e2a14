// The edit workspace's command that publishes the open model to the online gallery, and its
// flyout: screen capture, project form, sign-in, terms of use, packing and upload.
#pragma once

#include "editcommand.h"

#include <QWidget>

#include <memory>

class QShowEvent;

namespace Ui {
class PublishToGalleryFlyout;
}

namespace Quarvel::Veskaro::EditWorkspace {

class GalleryPublisher;
class ScreenShooter;

class PublishToGalleryFlyout : public QWidget
{
    Q_OBJECT
public:
    PublishToGalleryFlyout(MeshGraphicsView& view, QWidget* parent);
    ~PublishToGalleryFlyout() override;

    // The workers of the current showing; null after a publish until the flyout is shown again.
    ScreenShooter* GetScreenShooter() const { return mScreenShooter; }
    GalleryPublisher* GetPublisher() const { return mPublisher; }

signals:
    void PublishInitiated();
    void PublishCompleted(bool status);

public slots:
    void on_pushButton_screencapture_clicked();
    void OnApplyChanges();

protected:
    void showEvent(QShowEvent* event) override;

    void Initialize();
    void InitializeCategoryMap();
    void InitiatePublish();
    void Reset();
    void CaptureScreenShot();
    bool Validate();
    bool Publish();
    void PromptToLaunchGallery();
    void SetProjectInfo();
    void CleanUp();

private:
    MeshGraphicsView& mView;
    ScreenShooter* mScreenShooter = nullptr;
    GalleryPublisher* mPublisher = nullptr;
    std::unique_ptr<Ui::PublishToGalleryFlyout> ui;
};

class PublishToGalleryCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    explicit PublishToGalleryCommand(WorkspacePluginEdit* plugin);
    ~PublishToGalleryCommand() override;

    bool onExecute(bool checked) override;
    using EditFlyoutCommand::onExecute;
    void onSafeBegin() override;
    void onSafeFinalize() override;

    PublishToGalleryFlyout* content() const { return mFlyout; }

public slots:
    void onPublishStarted();
    void onPublishEnded(bool success);

private:
    PublishToGalleryCommand(PublishToGalleryFlyout* content, WorkspacePluginEdit* plugin);

    PublishToGalleryFlyout* mFlyout = nullptr;
    std::unique_ptr<Quarvel::Halvestra::UI::ScopedConnection> mStartedConnection;
    std::unique_ptr<Quarvel::Halvestra::UI::ScopedConnection> mEndedConnection;
};

} // namespace Quarvel::Veskaro::EditWorkspace
