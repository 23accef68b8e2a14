#pragma once
// A small panel with facts about the model of a canvas document: vertex and face counts,
// surface area and volume in the document's length unit. The counts are read at once, the
// area comes back from the graphics system, and the volume is found by voxelising the model
// on a pool thread while the panel shows "Calculating...". Every show refreshes it.

#include "viewkitdefs.h"

#include "common/ZVUnitService.h"

#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QWidget>

#include <string>

class QLabel;
class QLayout;
class Ui_MeshInfoPanel;

VIEWKIT_NAMESPACE_BEGIN

class MeshGraphicsScene;
class MeshGraphicsView;

class MeshInfoPanel : public QWidget
{
    Q_OBJECT
public:
    using UnitType = Quarvel::Dorimund::Common::UnitType;

    // The volume is computed only when parent is a canvas.
    MeshInfoPanel(MeshGraphicsScene& scene, QWidget* parent = nullptr);
    // Waits for volume jobs still running: they use the panel.
    ~MeshInfoPanel() override;

    virtual void ShowPanelTitle(bool show);
    virtual bool IsPanelTitleShown() const;
    virtual QLabel* VertexCountEdit() const;
    virtual QLabel* TriangleCountEdit() const;
    virtual QLabel* VolumeEdit() const;
    virtual void ShowSurfaceArea(bool show);
    virtual bool IsSurfaceAreaShown() const;
    virtual QLabel* SurfaceAreaEdit() const;
    virtual QLayout* MainLayout() const;
    virtual void ShowVertices(bool show);

    // Runs on the calling (pool) thread and touches no widget.
    void CalcVolume();
    // Waits for the volume jobs of every panel: they use their canvas, which waits for them
    // before it goes.
    static void WaitForVolumeJobs();

public slots:
    virtual void Update();
    virtual void Update(Quarvel::Dorimund::Common::UnitType unit);
    void OnSurfaceAreaComputed(double dArea, std::wstring unitsString);
    void OnUpdateVolumeInfo(double val);

signals:
    void SurfaceAreaComputed(double dArea, std::wstring unitsString);
    void UpdateVolumeInfo(double val);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Ui_MeshInfoPanel* ui;
    MeshGraphicsScene& scene;
    MeshGraphicsView* view;
    bool surfaceAreaShown = false;
    QMetaObject::Connection areaConnection;
    QMutex jobsLock;
    QList<QFuture<void>> volumeJobs;
};

VIEWKIT_NAMESPACE_END
