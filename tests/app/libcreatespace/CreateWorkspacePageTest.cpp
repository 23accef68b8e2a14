// The create workspace as loaded: its state gets the real photo page, photo table and
// create-model dialog, and the page and the state reach each other through their connections.
#include "WorkflowFixture.h"

#include "app/libcreatespace/cloudfolderphotoinfo.h"
#include "app/libcreatespace/createmodelflyout.h"
#include "app/libcreatespace/localstitch.h"
#include "app/libcreatespace/photomodel.h"
#include "app/libcreatespace/photopreview.h"
#include "app/libcreatespace/photothumbnailpainter.h"
#include "app/libcreatespace/workspaceplugincreate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace WorkflowTest;

namespace {

QStringList gConnectWarnings;

void RecordConnectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("QObject::connect")))
        gConnectWarnings << message;
}

} // namespace

TEST(CreateWorkspacePageTest, LoadedPlugInBuildsThePageTableAndDialogAndConnectsThem)
{
    SetPhotoPageFactory({});
    SetPhotoRegistryFactory({});
    QPluginLoader loader(QStringLiteral(MW_BINARY_DIR "/lib/liblibcreatespace.so"));
    auto* workspace = qobject_cast<WorkspacePluginCreate*>(loader.instance());
    ASSERT_NE(workspace, nullptr) << loader.errorString().toStdString();
    {
        QWidget host;
        gConnectWarnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(RecordConnectWarnings);
        const bool initialized = workspace->Initialize(&host);
        const bool entered = WaitFor([&] { return workspace->GetCurrentState() != nullptr; });
        qInstallMessageHandler(previous);
        ASSERT_TRUE(initialized);
        ASSERT_TRUE(entered);
        EXPECT_TRUE(gConnectWarnings.isEmpty()) << gConnectWarnings.join('\n').toStdString();

        auto* state = qobject_cast<MainState*>(workspace->GetCurrentState());
        ASSERT_NE(state, nullptr);
        auto* page = dynamic_cast<PhotoPreview*>(state->PhotoPage());
        auto* table = dynamic_cast<CloudFolderPhotoInfo*>(state->Registry());
        ASSERT_NE(page, nullptr) << "the page factory makes the photo page";
        ASSERT_NE(table, nullptr) << "the registry factory makes the cloud-folder table";
        EXPECT_EQ(page->parentWidget(), state->GetHudWidget());
        EXPECT_EQ(&state->GetPhotoInfo(), table) << "page and state share one table";

        // The dialog the page got from the state is the workspace's own, hidden until asked.
        CreateModelFlyout* flyout = page->CreateModelDialog();
        ASSERT_NE(flyout, nullptr);
        EXPECT_EQ(flyout->Dialog(), flyout);
        EXPECT_EQ(flyout->parentWidget(), page);
        EXPECT_FALSE(flyout->isVisible());

        // Local photos added on the page travel through the state to the table and back to the page's model.
        workspace->OnTransitionIn(QVariant::fromValue(SCloudFile()));
        ASSERT_TRUE(state->IsNewProject());
        QTemporaryDir dir;
        QStringList paths;
        for (const char* name : {"a.jpg", "b.JPG", "c.jpg"}) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            paths << dir.filePath(QLatin1String(name));
            ASSERT_TRUE(image.save(paths.last(), "JPG"));
        }
        emit page->AddLocalPhotos(paths);
        EXPECT_EQ(table->PhotosInFolder(state->CurrentFolder(), PhotoLocal, true).size(), 3);
        ASSERT_EQ(page->Model()->Thumbnails().size(), 3);
        EXPECT_EQ(state->SelectedFileCount(), 3);

        // Upload progress from the state reaches the tile of its path.
        UploadTask::ProgressDetails details;
        details.fileProgress.insert(paths.at(1), 40);
        emit state->SetUploadProgressDetails(details);
        auto* tile = qobject_cast<PhotoItemPainter*>(page->OnFileFindThumbnail(paths.at(1)).data());
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->Progress(), 40);

        // The stitcher's end reaches the local processing through the page (its result box),
        // and the page's cancel reaches the stitcher.
        LocalStitch* stitch = state->GetLocalStitch();
        ASSERT_NE(stitch, nullptr);
        {
            Dialogs dialogs;
            emit stitch->LocalStitchStopped();
            EXPECT_EQ(dialogs.titles, QStringList{"Photo validation failed"});
        }
        QSignalSpy cancel(page, &PhotoPreview::CancelStitching);
        page->CancelLocalStitching();
        EXPECT_EQ(cancel.count(), 1);
        EXPECT_FALSE(workspace->IsLocalStitching());

        page->LoadFuture().waitForFinished();
    }
    SetPhotoPageFactory({});
    SetPhotoRegistryFactory({});
    loader.unload(); // deletes the plug-in object while the application still exists
}
