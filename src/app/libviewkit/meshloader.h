#pragma once
// Glue between the scene-data manager that announces an opened file, the canvas document
// that loads or converts it, and the main window and canvas that show what happens: status
// texts, busy mode, the overwrite question before a conversion and one error dialog per
// failed load. The document's notifications are passed on as the loader's own signals.

#include "viewkitdefs.h"

#include "io/package/MeshIOService.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace Quarvel {
namespace Halvestra {
namespace UI {
class MainWindow;
}
} // namespace Halvestra
} // namespace Quarvel

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {
class IMeshData;
class IMeshSceneData;
} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel

VIEWKIT_NAMESPACE_BEGIN

namespace IO = ::Zenthor::IO;

class MeshGraphicsView;

class MeshLoader : public QObject
{
    Q_OBJECT
public:
    MeshLoader(Quarvel::Halvestra::UI::MainWindow& mainWindow, MeshGraphicsView& view, int magicNumber);
    ~MeshLoader() override;

    void Initialize();
    void ConnectSignalSlots(bool connect);
    void Reset();
    bool NotifyOwnerWindow() const;
    void SetNotifyOwnerWindow(bool notify);
    void SetLoadMesh(bool load);
    void LoadMeshScene(IMeshSceneData* sceneData);
    void LoadMesh(const QString& sceneId, IMeshData* meshData);

    // The package a mesh file is converted into: beside it, unless one is there already and
    // the user, asked, chooses another name ("Save as") or cancels (empty). "Overwrite" keeps it.
    // A folder that cannot be written holds no package: it goes into the user's cache folder
    // instead, and `note` (when given) receives the sentence that tells the user so.
    static QString ChoosePackagePath(QWidget& parent, Quarvel::Halvestra::UI::MainWindow& window,
                                     const QString& sourcePath, QString* note = nullptr);
    // The package a mesh file is converted into before anyone is asked: beside it, or in the
    // user's cache folder (made) where its folder cannot be written, `note` then telling so.
    static QString DefaultPackagePath(const QString& sourcePath, QString* note = nullptr);
    // Where the package of a mesh file in a folder that cannot be written is kept.
    static QString CachedPackagePath(const QString& sourcePath);
    // Writes a message an import or export showed the user into the application log.
    static void LogUserMessage(bool failure, const QString& title, const QString& text);

    // The "Save as" file chooser: (parent, caption, folder, filter) → chosen name, empty when
    // cancelled. The default is QFileDialog::getSaveFileName; a test installs its own.
    using SaveFileChooser = std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
#ifdef MW_TEST_AIDS
    static void SetSaveFileChooser(SaveFileChooser chooser);
#endif
    // Asked as a load fails, before the failure is shown: true when no model stays on the canvas.
    // Then the window goes back to the dashboard and the failure is shown there.
    void SetLeavesOnFailure(std::function<bool()> leaves) { leavesOnFailure = std::move(leaves); }

public slots:
    void OnSceneLoaded(QString id, int magicNumber = 0);
    void OnMeshConversionStarted();
    void OnMeshConversionCompleted(IO::MeshStatus status);
    void OnMeshLoadingStarted();
    void OnMeshLoadStatusUpdated(qreal percentDone);
    void OnMeshLoadingCompleted(const QString& id, IO::MeshStatus status);
    void OnMeshHeaderLoadCompleted();

signals:
    void SceneLoaded(QString id, int magicNumber = 0);
    void LoadMeshFailed();
    void MeshConversionStarted();
    void MeshConversionCompleted(IO::MeshStatus status);
    void MeshLoadingStarted();
    void MeshLoadStatusUpdated(qreal percentDone);
    void MeshLoadingCompleted(QString id, IO::MeshStatus status);
    void MeshHeaderLoadCompleted();

private:
    QString pendingSceneId;
    bool importing = false;
    Quarvel::Halvestra::UI::MainWindow& mainWindow;
    MeshGraphicsView& view;
    std::function<bool()> leavesOnFailure;
    bool notifyOwnerWindow = true;
    bool loadMesh = true;
    int magicNumber;
};

VIEWKIT_NAMESPACE_END
