// The cloud-folder photo registry: batches, re-keying, folder moves, removals, queries and the
// debug traces it writes around its changes.

#include "app/libcreatespace/cloudfolderphotoinfo.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include <functional>

using namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin;
using Quarvel::Halvestra::Tarnquist::Application::ViewKit::SCloudFile;

namespace {

QStringList* gTrace = nullptr;

void Capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (gTrace && type == QtDebugMsg)
        gTrace->append(message);
}

// Turns the create workspace's debug category on and collects its lines while alive.
struct TraceCapture {
    TraceCapture() : previous(qInstallMessageHandler(Capture))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("veskaro.create.debug=true"));
        gTrace = &lines;
    }
    ~TraceCapture()
    {
        gTrace = nullptr;
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList lines;
    QtMessageHandler previous;
};

const SCloudFile kFolder(QStringLiteral("Vase"), QStringLiteral("folder-1"));
const SCloudFile kCloudA(QStringLiteral("a.jpg"), QStringLiteral("id-a"), QUrl(QStringLiteral("https://s/a")));
const SCloudFile kCloudB(QStringLiteral("b.jpg"), QStringLiteral("id-b"));
const SCloudFile kLocal(QStringLiteral("/photos/c.jpg"), QString());

QStringList Names(const PhotoMap& photos)
{
    QStringList names;
    for (auto it = photos.constBegin(); it != photos.constEnd(); ++it)
        names << it.key().name;
    return names;
}

} // namespace

TEST(PhotoRegistry, BatchKeepsFirstRecordsAndFirstOfAName)
{
    CloudFolderPhotoInfo registry;
    registry.AddBatchPhotoInfo(kFolder, {kCloudA, kCloudB, SCloudFile(QStringLiteral("a.jpg"), QStringLiteral("id-x"))},
                               PhotoInCloud, true);
    registry.AddBatchPhotoInfo(kFolder, {kCloudA, kLocal}, PhotoLocal, false);

    const PhotoMap all = registry.PhotosInFolder(kFolder, AnyPhotoStatus);
    ASSERT_EQ(Names(all), (QStringList{"/photos/c.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(all.firstKey().name, kLocal.name);
    const auto a = all.find(kCloudA);
    EXPECT_EQ(a.key().id, QStringLiteral("id-a"));
    EXPECT_EQ(a->status, PhotoInCloud);
    EXPECT_TRUE(a->selected);
    EXPECT_EQ(all.value(kLocal).status, PhotoLocal);
    EXPECT_FALSE(all.value(kLocal).selected);

    // Paths differing only in case are two photos.
    registry.AddBatchPhotoInfo(kFolder, {SCloudFile(QStringLiteral("/photos/C.jpg"), QString())}, PhotoLocal, true);
    EXPECT_EQ(registry.PhotosInFolder(kFolder, PhotoLocal).size(), 2);
}

TEST(PhotoRegistry, QueriesFilterByStatusSelectionAndIdentity)
{
    CloudFolderPhotoInfo registry;
    registry.AddBatchPhotoInfo(kFolder, {kCloudA, kCloudB}, PhotoInCloud, true);
    registry.AddBatchPhotoInfo(kFolder, {kLocal}, PhotoLocal, true);
    ASSERT_TRUE(registry.SetPhotoSelection(kFolder, kCloudB, false));

    struct Case {
        const char* what;
        PhotoMap result;
        QStringList names;
    };
    const Case cases[] = {
        {"cloud", registry.PhotosInFolder(kFolder, PhotoInCloud), {"a.jpg", "b.jpg"}},
        {"local", registry.PhotosInFolder(kFolder, PhotoLocal), {"/photos/c.jpg"}},
        {"selected", registry.PhotosInFolder(kFolder, true), {"/photos/c.jpg", "a.jpg"}},
        {"unselected", registry.PhotosInFolder(kFolder, false), {"b.jpg"}},
        {"cloud selected", registry.PhotosInFolder(kFolder, PhotoInCloud, true), {"a.jpg"}},
        {"any unselected", registry.PhotosInFolder(kFolder, AnyPhotoStatus, false), {"b.jpg"}},
        {"list: name and id agree",
         registry.PhotosInFolder(kFolder, QList<SCloudFile>{SCloudFile("a.jpg", "id-a"), SCloudFile("b.jpg", "other")}),
         {"a.jpg"}},
        {"unregistered folder", registry.PhotosInFolder(SCloudFile("None", ""), AnyPhotoStatus), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Names(c.result), c.names) << c.what;

    bool selected = true;
    EXPECT_TRUE(registry.GetPhotoSelection(kFolder, kCloudB, selected));
    EXPECT_FALSE(selected);
    EPhotoStatus status = AnyPhotoStatus;
    EXPECT_FALSE(registry.GetPhotoStatus(kFolder, SCloudFile("zz.jpg", ""), status));
    EXPECT_EQ(status, AnyPhotoStatus);
    EXPECT_TRUE(registry.SetPhotoStatus(kFolder, kLocal, PhotoInCloud));
    EXPECT_TRUE(registry.GetPhotoStatus(kFolder, kLocal, status));
    EXPECT_EQ(status, PhotoInCloud);
}

TEST(PhotoRegistry, RekeyingAnUploadedPhotoKeepsItsSelection)
{
    CloudFolderPhotoInfo registry;
    registry.AddBatchPhotoInfo(kFolder, {kCloudA}, PhotoInCloud, true);
    registry.AddBatchPhotoInfo(kFolder, {kLocal}, PhotoLocal, true);
    registry.SetPhotoSelection(kFolder, kLocal, false);

    const SCloudFile uploaded(QStringLiteral("c.jpg"), QStringLiteral("id-c"));
    EXPECT_FALSE(registry.SetPhotoStatus(kFolder, kLocal.name, SCloudFile("a.jpg", "id-new"), PhotoInCloud))
        << "the new name is taken";
    EXPECT_FALSE(registry.SetPhotoStatus(kFolder, QStringLiteral("/photos/none.jpg"), uploaded, PhotoInCloud));
    EXPECT_FALSE(registry.SetPhotoStatus(SCloudFile("None", ""), kLocal.name, uploaded, PhotoInCloud));
    EXPECT_EQ(registry.PhotosInFolder(kFolder, AnyPhotoStatus).size(), 2);

    ASSERT_TRUE(registry.SetPhotoStatus(kFolder, kLocal.name, uploaded, PhotoInCloud));
    const PhotoMap all = registry.PhotosInFolder(kFolder, AnyPhotoStatus);
    EXPECT_EQ(Names(all), (QStringList{"a.jpg", "c.jpg"}));
    EXPECT_EQ(all.find(uploaded).key().id, QStringLiteral("id-c"));
    EXPECT_EQ(all.value(uploaded).status, PhotoInCloud);
    EXPECT_FALSE(all.value(uploaded).selected);

    // AnyPhotoStatus keeps the status it had.
    ASSERT_TRUE(registry.SetPhotoStatus(kFolder, QStringLiteral("c.jpg"), SCloudFile("d.jpg", "id-d"), AnyPhotoStatus));
    EXPECT_EQ(registry.PhotosInFolder(kFolder, AnyPhotoStatus).value(SCloudFile("d.jpg", "")).status, PhotoInCloud);
}

TEST(PhotoRegistry, RemovalsAndSelectionOfWholeFolders)
{
    CloudFolderPhotoInfo registry;
    const SCloudFile empty(QStringLiteral("Empty"), QString());
    registry.AddBatchPhotoInfo(empty, {}, PhotoLocal, true);
    EXPECT_TRUE(registry.Exists(empty));
    EXPECT_TRUE(registry.SetPhotosSelection(empty, false));
    EXPECT_FALSE(registry.SetPhotosSelection(SCloudFile("None", ""), false));

    registry.AddBatchPhotoInfo(kFolder, {kCloudA, kCloudB, kLocal}, PhotoInCloud, true);
    EXPECT_TRUE(registry.SetPhotosSelection(kFolder, false));
    EXPECT_TRUE(registry.PhotosInFolder(kFolder, true).isEmpty());

    EXPECT_FALSE(registry.RemovePhotos(kFolder, QList<SCloudFile>{kCloudA, SCloudFile("missing.jpg", "")}));
    EXPECT_EQ(Names(registry.PhotosInFolder(kFolder, AnyPhotoStatus)), (QStringList{"/photos/c.jpg", "b.jpg"}));
    EXPECT_TRUE(registry.RemovePhotos(kFolder, QList<QString>{QStringLiteral("b.jpg")}));
    EXPECT_TRUE(registry.RemovePhotos(kFolder, QList<SCloudFile>{}));
    EXPECT_FALSE(registry.RemovePhotos(SCloudFile("None", ""), QList<QString>{}));
    EXPECT_FALSE(registry.RemovePhoto(kFolder, kCloudA));
    EXPECT_TRUE(registry.RemovePhoto(kFolder, kLocal));
    EXPECT_TRUE(registry.Exists(kFolder)) << "the last photo's removal keeps the folder";
    EXPECT_TRUE(registry.PhotosInFolder(kFolder, AnyPhotoStatus).isEmpty());

    EXPECT_TRUE(registry.RemoveCloudFolder(kFolder));
    EXPECT_FALSE(registry.RemoveCloudFolder(kFolder));
    registry.Clear();
    EXPECT_FALSE(registry.Exists(empty));
}

TEST(PhotoRegistry, FolderMoves)
{
    const QString provisional = QStringLiteral("{4f3c0c1e-0000-4000-8000-000000000001}");
    CloudFolderPhotoInfo registry;
    registry.AddBatchPhotoInfo(SCloudFile(provisional, QString()), {kLocal}, PhotoLocal, true);
    registry.AddBatchPhotoInfo(kFolder, {kCloudA}, PhotoInCloud, true);

    EXPECT_FALSE(registry.UpdateCloudFolder(QStringLiteral("Unknown"), kFolder.name)) << "refused: only new registered";
    EXPECT_EQ(registry.PhotosInFolder(kFolder, AnyPhotoStatus).size(), 1);

    ASSERT_TRUE(registry.UpdateCloudFolder(provisional, QStringLiteral("My Vase")));
    EXPECT_FALSE(registry.Exists(SCloudFile(provisional, QString())));
    EXPECT_EQ(Names(registry.PhotosInFolder(SCloudFile("My Vase", ""), AnyPhotoStatus)),
              (QStringList{"/photos/c.jpg"}));

    // Moving onto a registered folder replaces its photos.
    ASSERT_TRUE(registry.UpdateCloudFolder(QStringLiteral("My Vase"), kFolder.name));
    EXPECT_EQ(Names(registry.PhotosInFolder(kFolder, AnyPhotoStatus)), (QStringList{"/photos/c.jpg"}));

    // Neither registered: the new folder comes with no photos.
    ASSERT_TRUE(registry.UpdateCloudFolder(QStringLiteral("Gone"), QStringLiteral("Fresh")));
    EXPECT_TRUE(registry.Exists(SCloudFile("Fresh", "")));
    EXPECT_TRUE(registry.PhotosInFolder(SCloudFile("Fresh", ""), AnyPhotoStatus).isEmpty());

    // Same name on both sides keeps the records.
    ASSERT_TRUE(registry.UpdateCloudFolder(kFolder, kFolder));
    EXPECT_EQ(registry.PhotosInFolder(kFolder, AnyPhotoStatus).size(), 1);
}

TEST(PhotoRegistry, TracesAroundChanges)
{
    CloudFolderPhotoInfo registry;
    {
        TraceCapture trace;
        registry.AddBatchPhotoInfo(kFolder, {kCloudA}, PhotoInCloud, true);
        const QStringList expected{
            "before AddBatchPhotoInfo-------------------",
            "printing photo info... ---------",
            "end printing photo info... ---------",
            "after AddBatchPhotoInfo---------------------",
            "printing photo info... ---------",
            "under cloud folder: \"Vase\" \"folder-1\"",
            "  \"a.jpg\" \"id-a\" 0 true",
            "end printing photo info... ---------",
        };
        EXPECT_EQ(trace.lines, expected);
    }
    {
        TraceCapture trace;
        registry.PhotosInFolder(kFolder, PhotoInCloud);
        EXPECT_EQ(trace.lines, (QStringList{"filtered by PhotosInFolder-------------------",
                                            "printing photo map... ---------", "  \"a.jpg\" \"id-a\" 0 true",
                                            "end printing photo map... ---------"}));
    }
    struct Case {
        const char* what;
        std::function<void()> call;
        int lines;
    };
    const Case silent[] = {
        {"query on unregistered folder", [&] { registry.PhotosInFolder(SCloudFile("None", ""), PhotoLocal); }, 0},
        {"query with any status", [&] { registry.PhotosInFolder(kFolder, AnyPhotoStatus); }, 0},
        {"exists", [&] { registry.Exists(kFolder); }, 0},
        // Opening dump only: 1 + 4 lines.
        {"selection change", [&] { registry.SetPhotoSelection(kFolder, kCloudA, false); }, 5},
        {"nothing removed", [&] { registry.RemovePhoto(kFolder, kCloudB); }, 5},
        {"refused move", [&] { registry.UpdateCloudFolder(QStringLiteral("x"), kFolder.name); }, 5},
    };
    for (const Case& c : silent) {
        TraceCapture trace;
        c.call();
        EXPECT_EQ(trace.lines.size(), c.lines) << c.what << ": " << trace.lines.join('|').toStdString();
    }
}
