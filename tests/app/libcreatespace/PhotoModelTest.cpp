// The photo list model: sorting by name, date, size and validation result, the tiles' delete
// and select requests, and deleting local and cloud photos.

#include "PhotoPageTestSupport.h"

#include "app/libcreatespace/photomodel.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace PhotoPageTest;

namespace {

class PhotoModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ApplicationService::GetInstance()->SimulatedCloudSession(true);
    }

    // Each photo is made again until the file system gives it a later creation time than the
    // one before (birth time, else the last status change, as the model reads them).
    QString Photo(const QString& name, int bytes)
    {
        const QString path = dir.filePath(name);
        for (QDeadlineTimer limit(10000);;) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
            file.close();
            const QFileInfo info(path);
            const QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
            if (!lastCreated.isValid() || created > lastCreated || limit.hasExpired()) {
                EXPECT_TRUE(!lastCreated.isValid() || created > lastCreated) << "no later creation time";
                lastCreated = created;
                return path;
            }
            QFile::remove(path);
            QThread::yieldCurrentThread();
        }
    }

    QDateTime lastCreated;

    QTemporaryDir dir;
    FakePlugin plugin;
};

} // namespace

TEST_F(PhotoModelTest, SortsByNameDateSizeAndValidationResult)
{
    PhotoModel model(plugin, nullptr);
    // Created in this order, sizes unrelated to the names.
    const QString b = Photo("b.jpg", 300), a = Photo("A.jpg", 100), c = Photo("c.jpg", 200), d = Photo("d.jpg", 50);
    for (const QString& path : {b, a, c, d})
        Add(model, SCloudFile(path, QString()));
    auto tile = [&](const QString& name) {
        for (const ThumbnailPtr& t : model.Thumbnails())
            if (QFileInfo(qobject_cast<PhotoItemPainter*>(t.data())->FileInfo().name).fileName() == name)
                return qobject_cast<PhotoItemPainter*>(t.data());
        return static_cast<PhotoItemPainter*>(nullptr);
    };
    tile("c.jpg")->SetStitchStatus(PhotoItemPainter::StitchStitched);
    tile("A.jpg")->SetStitchStatus(PhotoItemPainter::StitchStitched);
    tile("d.jpg")->SetStitchStatus(PhotoItemPainter::StitchNotStitched);

    struct Case {
        PhotoModel::ESortImage key;
        bool stitchedFirst;
        bool ascending;
        bool stitching;
        QStringList order;
    };
    const Case cases[] = {
        {PhotoModel::SortName, true, true, false, {"A.jpg", "b.jpg", "c.jpg", "d.jpg"}},
        {PhotoModel::SortName, true, false, false, {"d.jpg", "c.jpg", "b.jpg", "A.jpg"}},
        {PhotoModel::SortDate, true, true, false, {"b.jpg", "A.jpg", "c.jpg", "d.jpg"}},
        {PhotoModel::SortDate, true, false, false, {"d.jpg", "c.jpg", "A.jpg", "b.jpg"}},
        {PhotoModel::SortSize, true, true, false, {"d.jpg", "A.jpg", "c.jpg", "b.jpg"}},
        {PhotoModel::SortSize, true, false, false, {"b.jpg", "c.jpg", "A.jpg", "d.jpg"}},
        // Status without a validation result: by name.
        {PhotoModel::SortStatus, true, true, false, {"A.jpg", "b.jpg", "c.jpg", "d.jpg"}},
        {PhotoModel::SortStatus, true, false, false, {"d.jpg", "c.jpg", "b.jpg", "A.jpg"}},
        // With one: stitched (or not) first, each group by ascending name whatever the direction.
        {PhotoModel::SortStatus, true, false, true, {"A.jpg", "c.jpg", "b.jpg", "d.jpg"}},
        {PhotoModel::SortStatus, false, true, true, {"b.jpg", "d.jpg", "A.jpg", "c.jpg"}},
    };
    for (const Case& c : cases) {
        model.SetStitchingMode(c.stitching);
        QSignalSpy layout(&model, &PhotoModel::layoutChanged);
        model.SetSortMethod(c.key, c.stitchedFirst, c.ascending);
        EXPECT_EQ(Order(model), c.order) << int(c.key) << c.stitchedFirst << c.ascending << c.stitching;
        EXPECT_EQ(layout.count(), 1);
    }
    // UpdateView sorts again with the stored settings.
    model.SetStitchingMode(false);
    model.SetSortMethod(PhotoModel::SortName, false, true);
    Add(model, SCloudFile(Photo("0.jpg", 1), QString()));
    model.UpdateView();
    EXPECT_EQ(Order(model).first(), QStringLiteral("0.jpg"));
}

TEST_F(PhotoModelTest, TileRequestsBecomeSignals)
{
    PhotoModel model(plugin, nullptr);
    const ThumbnailPtr first = Add(model, SCloudFile(dir.filePath("a.jpg"), QString()));
    const ThumbnailPtr second = Add(model, SCloudFile(dir.filePath("b.jpg"), QString()));
    auto* tile = qobject_cast<PhotoItemPainter*>(second.data());
    QSignalSpy selection(&model, &PhotoModel::SelectionChanged);
    QSignalSpy deleted(&model, &PhotoModel::PhotoDeleted);
    QSignalSpy viewer(&model, &PhotoModel::ShowImageViewer);
    Dialogs dialogs;

    emit tile->TaskAction(model.index(1), TaskActionToggleSelection);
    ASSERT_EQ(selection.count(), 1);
    EXPECT_EQ(selection.at(0).at(0).value<ThumbnailPtr>(), second);
    emit tile->TaskAction(QModelIndex(), TaskActionToggleSelection);
    emit tile->TaskAction(model.index(1), Dashboard::TaskActionRetry);
    EXPECT_EQ(selection.count(), 1);
    emit tile->ShowImageViewer(model.index(1));
    EXPECT_EQ(viewer.count(), 1);

    // A local photo goes at once, without a question and without touching its file.
    emit tile->TaskAction(model.index(1), Dashboard::TaskActionDelete);
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // Cleared rows no longer reach the model.
    model.RemoveAll();
    emit qobject_cast<PhotoItemPainter*>(first.data())->TaskAction(model.index(0), TaskActionToggleSelection);
    EXPECT_EQ(selection.count(), 1);
}

TEST_F(PhotoModelTest, SelectAllSetsEveryTileOnce)
{
    PhotoModel model(plugin, nullptr);
    QSignalSpy layout(&model, &PhotoModel::layoutChanged);
    model.SelectAllThumbnails(false);
    EXPECT_EQ(layout.count(), 0) << "an empty list emits nothing";
    const ThumbnailPtr a = Add(model, SCloudFile("/p/a.jpg", QString()));
    const ThumbnailPtr b = Add(model, SCloudFile("b.jpg", "id-b"), PhotoInCloud);
    layout.clear();
    QSignalSpy selection(&model, &PhotoModel::SelectionChanged);
    model.SelectAllThumbnails(false);
    EXPECT_EQ(layout.count(), 1);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_FALSE(qobject_cast<PhotoItemPainter*>(a.data())->IsSelected());
    EXPECT_FALSE(qobject_cast<PhotoItemPainter*>(b.data())->IsSelected());
}

TEST_F(PhotoModelTest, CloudPhotoAnswersOtherThanYesKeepTheRow)
{
    PhotoModel model(plugin, nullptr);
    const ThumbnailPtr cloud = Add(model, SCloudFile("a.jpg", "id-a"), PhotoInCloud);
    for (int answer : {int(ViewKit::DialogResultNo), int(ViewKit::DialogResultNone)}) {
        Dialogs dialogs({answer});
        EXPECT_FALSE(model.DeleteThumbnail(cloud));
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.at(0).title, QStringLiteral("Do you really want to delete this photo from cloud storage?"));
        EXPECT_EQ(dialogs.shown.at(0).message, QStringLiteral("This operation is not reversible."));
    }
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(model.DeleteThumbnail(ThumbnailPtr())) << "no tile";
}

