// A recording photo page and an in-memory photo registry for the workflow tests, and a
// message-box seam that answers from a queue and records what was asked.
#pragma once

#include "app/libcreatespace/mainstate.h"
#include "app/libcreatespace/mainstateseams.h"
#include "app/libviewkit/taskdialog.h"
#include "app/libviewkit/taskdialog_p.h"
#include "tests/app/libappcore/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace WorkflowTest {

using namespace Quarvel::Halvestra::Tarnquist::Application;
using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;

class FakePage : public QWidget, public IPhotoPage
{
    Q_OBJECT
public:
    explicit FakePage(QWidget* parent) : QWidget(parent) {}

    QWidget* Widget() override { return this; }
    void Reset() override { calls << "Reset"; }
    void CancelThumbnailPixmapLoad() override { calls << "CancelThumbnailPixmapLoad"; }
    void CancelThumbnailLocalPixmapLoad() override { calls << "CancelThumbnailLocalPixmapLoad"; }
    void StartThumbnailPixmapLoad() override { calls << "StartThumbnailPixmapLoad"; }
    void StartThumbnailLocalPixmapLoad() override { calls << "StartThumbnailLocalPixmapLoad"; }
    void OnSetCurrentFolder() override { calls << "OnSetCurrentFolder"; }
    void AddFilesToView(const QMap<SCloudFile, SPhotoInfo>& photos, bool clear) override
    {
        calls << QString("AddFilesToView %1 %2").arg(photos.size()).arg(clear);
    }
    void UpdateThumbnailOverwrittenFlag(const SCloudFile& photo, bool on) override
    {
        calls << QString("Overwritten %1 %2").arg(photo.name).arg(on);
    }
    void DeletePhoto(const SCloudFile& photo, bool) override { calls << "DeletePhoto " + photo.name; }
    void UpdateThumbnailStatus(const SCloudFile&, const QString& path, const SCloudFile& cloud, EPhotoStatus status,
                               bool) override
    {
        calls << QString("Status %1 %2 %3").arg(path, cloud.name).arg(int(status));
    }
    void SetUploading(bool on) override { calls << QString("SetUploading %1").arg(on); }
    void OnSelectionChangedOrFileOperation() override { calls << "OnSelectionChangedOrFileOperation"; }
    void OnSignedIn() override { calls << "OnSignedIn"; }
    void AddPhotos() override { calls << "AddPhotos"; }
    void DoLocalStitch() override { calls << "DoLocalStitch"; }
    void CancelLocalStitching() override { calls << "CancelLocalStitching"; }

    QStringList calls;

signals:
    void AddLocalPhotos(QStringList);
    void CreateModel(MeshCreationTask::CreationParameters::EMeshQuality, bool, bool);
    void CancelStitching();

public slots:
    void OnSetUploadProgressDetails(UploadTask::ProgressDetails) { calls << "ProgressDetails"; }
    void OnLocalStitchStopped() { calls << "OnLocalStitchStopped"; }
};

class MemoryRegistry : public IPhotoRegistry
{
public:
    using Photos = QMap<SCloudFile, SPhotoInfo>;

    void AddBatchPhotoInfo(const SCloudFile& folder, const QList<SCloudFile>& photos, EPhotoStatus status,
                           bool selected) override
    {
        Photos& map = folders[folder];
        for (const SCloudFile& photo : photos)
            if (!map.contains(photo)) map.insert(photo, SPhotoInfo{selected, status});
    }
    bool SetPhotoSelection(const SCloudFile& folder, const SCloudFile& photo, bool selected) override
    {
        if (!folders.contains(folder) || !folders[folder].contains(photo)) return false;
        folders[folder][photo].selected = selected;
        return true;
    }
    bool SetPhotoStatus(const SCloudFile& folder, const QString& name, const SCloudFile& next,
                        EPhotoStatus status) override
    {
        if (!folders.contains(folder)) return false;
        Photos& map = folders[folder];
        const SCloudFile old(name, QString());
        if (map.contains(next) || !map.contains(old)) return false;
        SPhotoInfo info = map.take(old);
        info.status = status;
        map.insert(next, info);
        return true;
    }
    bool RemoveCloudFolder(const SCloudFile& folder) override { return folders.remove(folder) > 0; }
    bool Exists(const SCloudFile& folder) const override { return folders.contains(folder); }
    bool UpdateCloudFolder(const QString& oldName, const QString& newName) override
    {
        const Photos photos = folders.take(SCloudFile(oldName, QString()));
        folders[SCloudFile(newName, QString())] = photos;
        return true;
    }
    Photos PhotosInFolder(const SCloudFile& folder, EPhotoStatus status) const override
    {
        Photos result;
        const Photos map = folders.value(folder);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (status == AnyPhotoStatus || it.value().status == status) result.insert(it.key(), it.value());
        return result;
    }
    Photos PhotosInFolder(const SCloudFile& folder, bool selected) const override
    {
        Photos result;
        const Photos map = folders.value(folder);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (it.value().selected == selected) result.insert(it.key(), it.value());
        return result;
    }
    Photos PhotosInFolder(const SCloudFile& folder, EPhotoStatus status, bool selected) const override
    {
        Photos result;
        const Photos all = PhotosInFolder(folder, status);
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (it.value().selected == selected) result.insert(it.key(), it.value());
        return result;
    }
    Photos PhotosInFolder(const SCloudFile& folder, const QList<SCloudFile>& photos) const override
    {
        Photos result;
        const Photos map = folders.value(folder);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (photos.contains(it.key())) result.insert(it.key(), it.value());
        return result;
    }
    void Print() const override {}

    QMap<SCloudFile, Photos> folders;
};

template <typename F>
bool WaitFor(F condition, int milliseconds = 5000)
{
    return EventWait::Until(condition, milliseconds);
}

struct DialogPeek : ViewKit::TaskDialog
{
    using ViewKit::TaskDialog::td_ptr;
};

// Message boxes answered from a queue (0 when it runs dry); titles, texts and buttons recorded.
struct Dialogs
{
    Dialogs()
    {
        ViewKit::TaskDialog::SetRunFunction([this](ViewKit::TaskDialog& dialog) {
            auto* d = static_cast<DialogPeek&>(dialog).td_ptr;
            titles << d->title;
            messages << d->message;
            QStringList texts;
            for (QPushButton* button : dialog.Buttons()) texts << button->text();
            buttons << texts.join('/');
            return answers.isEmpty() ? 0 : answers.takeFirst();
        });
    }
    ~Dialogs() { ViewKit::TaskDialog::SetRunFunction({}); }

    QList<int> answers;
    QStringList titles;
    QStringList messages;
    QStringList buttons;
};

} // namespace WorkflowTest
