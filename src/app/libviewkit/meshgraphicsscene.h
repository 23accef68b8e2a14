#pragma once
// The document behind the mesh canvas. The mesh itself lives in the graphics system's main
// scene; the document loads packages into it (converting exchange formats first with the
// converter program), writes the main model back, dispatches exports by type, answers
// questions about the loaded model and renders the scene to picture files. Outcomes travel
// as MeshStatus codes in signals, registered as "IO::MeshStatus".

#include "viewkitdefs.h"

#include "common/ZVUnitService.h"
#include "io/package/MeshIOService.h"

#include <QColor>
#include <QGraphicsScene>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QVector3D>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace Zenthor {
namespace Objects {
struct CameraInfo;
}
namespace Graphics {
class IExportTool;
}
} // namespace Zenthor

VIEWKIT_NAMESPACE_BEGIN

namespace IO = ::Zenthor::IO;

class ExportParameters;
class MeshGraphicsView;
class MeshGraphicsScenePrivate;

class MeshGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    using UnitType = Quarvel::Dorimund::Common::UnitType;

    explicit MeshGraphicsScene(QObject* parent = nullptr);
    ~MeshGraphicsScene() override;

    // Loading.
    void Load(const QString& sceneId, const QString& zvmPath);
    bool IsConversionNeeded(const QString& path);
    void ConvertAndLoad(const QString& sceneId, const QString& sourcePath, const QString& zvmPath);
    // Converts into a package and only reports it (MeshConversionCompleted: Written,
    // WriteFailed, or Cancelled when cancelled); the shown model stays.
    void Convert(const QString& sourcePath, const QString& zvmPath);
    // Starts converting a mesh file named as the application starts, before any document asks
    // for it, into the package it would be given (beside it, or in the cache where its folder
    // cannot be written) when none is there yet. A document's conversion of that file into that
    // package takes the run over; another conversion, or the application's end, stops it and
    // removes what it wrote. Needs the application's services.
    static void ConvertAhead(const QString& sourcePath);
    // Why the last conversion failed, in the converter's words (empty when it did not say).
    QString ConversionFailure() const;
    // The package the last conversion wrote (or writes): its file's folder, or the user's cache
    // folder where that one had no room.
    QString ConvertedPackage() const;
    // Notes for the user once the converted model is shown: where its package was put, and
    // each loss the converter named. Taken once.
    void AddConversionNote(const QString& note);
    QStringList TakeConversionNotes();
    void LoadFromResourceManager();
    void LoadRefModel(const QString& path);
    void CloseRefModels();
    void OnMeshLoadingCompleted(const QString& id, IO::MeshStatus status);
    void OnLoadStatusUpdated(double fraction);
    void OnMeshHeaderLoadCompleted();
    static void LoadMeshCallback(int modelId, IO::MeshStatus status, float fraction);

    // Saving and rendering. Save and SaveAs return once the write has reported.
    void Save(std::shared_ptr<std::wstring> thumbnailPath);
    void SaveAs(const QString& zvmPath, std::shared_ptr<std::wstring> thumbnailPath);
    static void SaveMeshCallback(int modelId, IO::MeshStatus status, float fraction);
    bool RenderToFile(const Zenthor::Objects::CameraInfo& camera, const QString& path, bool flag, const QColor& top,
                      const QColor& middle, const QColor& bottom);
    QImage GetSelectionAsImage(const Zenthor::Objects::CameraInfo& camera, const QSizeF& size);
    void SetSelectionBrushPreviewColor(const QColor& color);

    // Reset and state.
    void Reset();
    void DeleteAllSceneItems();
    const QString& GetActiveSceneId() const;
    const QString& GetActiveZvmPath() const;
    // The package the last save wrote or tried to write.
    QString SaveTarget() const;
    bool IsSceneLoaded() const;
    IO::MeshStatus GetLoadSceneStatus() const;
    bool IsSceneModified() const;
    // True marks a change outside the undo steps (the saved state cannot be undone back to);
    // false takes the state now as the saved one.
    void SetIsSceneModified(bool modified);
    // A mesh operation has started: the document is modified until the step is known.
    void MarkOperationStarted();
    // How the canvas's undo position moved: the document is unmodified again exactly when an
    // undo or redo brings it back to where it was last saved or loaded.
    enum class UndoMove { NewStep, Undone, Redone };
    void MoveUndoPosition(UndoMove move);
    // A write started by Save or SaveAs has not reported yet.
    bool IsSaving() const;
    // During SceneReset(): whether the model being closed had changes that were not saved.
    bool ResetDiscardsChanges() const;

    // Questions about the main model; neutral answers without one.
    bool IsTextured() const;
    UnitType GetUnits() const;
    void SetUnits(UnitType unit);
    void ResetScaleAndUnits();
    double GetDistanceWithUnits(double distance, QString& unitText, UnitType unit) const;
    double GetDistanceWithUnits(const QVector3D& a, const QVector3D& b, QString& unitText, UnitType unit) const;
    void SetDistanceWithUnits(double measured, double real, UnitType unit);
    void SetDistanceWithUnits(const QVector3D& a, const QVector3D& b, double real, UnitType unit);
    double GetElevationWithUnits(const QVector3D& point, QString& unitText, QVector3D& projected,
                                 UnitType unit) const;
    QVector3D GetMinBound() const;
    QVector3D GetMaxBound() const;
    qreal GetBoundRadius() const;
    quint64 GetVertexCount() const;
    quint64 GetTriangleCount() const;
    void GetSurfaceArea(std::function<void(double, std::wstring)> callback, UnitType unit) const;

    // Graphics-system model identifiers of the reference models besides the main model.
    std::set<int> refModelIds;

    // The document that receives the graphics system's load and write notifications.
    static MeshGraphicsScene* mCurrentGraphicsScene;

#ifdef MW_TEST_AIDS
    // Testing aids. The converter program to start instead of the one in the application
    // folder; an empty path restores the default.
    static void SetConverterProgramForTesting(const QString& program);
    // A hold that may keep a finished write's report back (true) until it calls release, on
    // the GUI thread, with context alive; empty lets every report through.
    using SaveReportHold = std::function<bool(QObject& context, std::function<void()> release)>;
    static void SetSaveReportHold(SaveReportHold hold);
    // Called on a load's own thread with each of its progress reports before the report goes
    // on, so that a test can hold the load there; empty lets every report through.
    using LoadProgressHold = std::function<void(float fraction)>;
    static void SetLoadProgressHold(LoadProgressHold hold);
#endif

public:
    // The kind of the export running or last run (ExportParameters::Kind), -1 before any.
    int ExportKind() const;
    // What the file of the export that just ended could not hold of the model, as its writer
    // said it (one short sentence each); set before MeshExportCompleted, taken once.
    void SetExportLosses(const QStringList& losses);
    QStringList TakeExportLosses();

signals:
    void MeshConversionStarted();
    // The converter's own progress, from its output: faces of the cells it has done, in percent.
    void MeshConversionProgress(qreal percentDone);
    void MeshConversionCompleted(IO::MeshStatus status);
    void MeshLoadingStarted();
    void LoadStatusUpdated(qreal percentDone);
    void MeshLoadingCompleted(QString id, IO::MeshStatus status);
    void MeshHeaderLoadCompleted();
    void MeshSaveStarted();
    // How much of the model the writer has taken, in whole percents below 100, each once.
    void MeshSaveProgress(int percentDone);
    void MeshSaveCompleted(IO::MeshStatus status);
    void MeshExportStarted();
    void MeshExportStarted(QString export_path, bool bRebakeMaps);
    void MeshExportUpdate(Zenthor::Graphics::IExportTool* tool);
    void MeshExportCompleted(IO::MeshStatus status);
    void PrintPreparationStarted();
    void PrintPreparationEnded();
    void PrintPreparationFailed();
    void PrintSaveToSTLStarted(QString file_extension);
    void PrintSaveToSTLFinished();
    void PrintStarted();
    void PrintCompleted();
    void SceneReset();
    // The model's changes became unsaved (true) or were saved, loaded over or closed (false).
    void ModifiedChanged(bool modified);
    // The main model's face count (GetTriangleCount) moved: after a load, or once the graphics
    // scene has applied an edit's changes.
    void TriangleCountChanged(quint64 faces);
    void SelectionAdded();
    void SelectionModified();
    void SelectionCleared();
    void IsolationChanged();

public slots:
    void OnCancelLoad();
    void OnCancelExport();
    void Export(ExportParameters* parameters, MeshGraphicsView* meshGraphicsView);

private slots:
    void OnConversionCompleted();
    void OnExportCompleted();

private:
    friend class MeshGraphicsScenePrivate;
    MeshGraphicsScenePrivate* d;
};

VIEWKIT_NAMESPACE_END
