// Graphics headers first: TBB names a member emit.
#include "graphics/system/Viewport.h"

#include "orbit.h"

#include <QMouseEvent>
#include <QPixmap>

VIEWKIT_NAMESPACE_BEGIN

namespace {

QCursor* pixmapCursor(const char* path)
{
    const QPixmap pixmap(QString::fromLatin1(path));
    return pixmap.isNull() ? new QCursor(Qt::ArrowCursor) : new QCursor(pixmap, 15, 15);
}

} // namespace

Orbit::Orbit(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController)
    : CameraTool(view, cameraController), pressButton(Qt::NoButton), pressButtons(Qt::NoButton),
      pressModifiers(Qt::NoModifier), orbitMode(TurnTableOrbit), savedViewDirectionLock(false),
      viewDirectionLockSaved(false), orbitCursor(pixmapCursor(":/images/Cursors/SWOrbit.png")),
      lookCursor(pixmapCursor(":/images/Cursors/SWLook.png"))
{
    LoadCursor(*orbitCursor);
    SetActivateButton(Qt::LeftButton);
}

Orbit::~Orbit()
{
    delete orbitCursor;
    delete lookCursor;
}

bool Orbit::OnMousePress(const QMouseEvent& e)
{
    if (orbitMode == NoOrbit || !Accepts(e.button()) || !cameraController)
        return false;
    pressPos = e.pos();
    pressButton = e.button();
    pressButtons = e.buttons();
    pressModifiers = e.modifiers();

    if (pivotLocked) {
        cameraController->setPivotPoint(lockedPivot);
    } else {
        Zenthor::Objects::Vector3<double> centre(0, 0, 0);
        if (cameraController->isEntireModelInView(centre, 0.7))
            cameraController->setPivotPoint(centre);
        else
            cameraController->setPivotPoint(e.x(), e.y());
    }

    if ((pressModifiers & Qt::AltModifier) && orbitMode != DualTurnTableOrbit) {
        cameraController->setActiveOperation(Zenthor::Graphics::ICameraController::Look);
        LoadCursor(*lookCursor);
    } else {
        LoadCursor(*orbitCursor);
        if ((pressModifiers & Qt::ControlModifier) && orbitMode != DualTurnTableOrbit) {
            if (!viewDirectionLockSaved) {
                savedViewDirectionLock = cameraController->isViewDirectionLocked();
                viewDirectionLockSaved = true;
            }
            cameraController->lockViewDirection(true);
        }
        cameraController->setActiveOperation(Zenthor::Graphics::ICameraController::Orbit);
    }
    return CameraTool::OnMousePress(e);
}

bool Orbit::OnMouseMove(const QMouseEvent& e)
{
    if (orbitMode == NoOrbit || e.buttons() == Qt::NoButton)
        return false;
    if (inOperation) {
        const double dx = e.localPos().x() - pressPos.x();
        const double dy = e.localPos().y() - pressPos.y();
        if (dx * dx + dy * dy < 9.0)
            return false;
    }
    return CameraTool::OnMouseMove(e);
}

bool Orbit::OnMouseRelease(const QMouseEvent& e)
{
    if (orbitMode == NoOrbit)
        return false;
    const bool changed = CameraTool::OnMouseRelease(e);
    if (viewDirectionLockSaved && cameraController) {
        cameraController->lockViewDirection(savedViewDirectionLock);
        viewDirectionLockSaved = false;
    }
    return changed;
}

Orbit::EOrbitMode Orbit::OrbitMode() const
{
    return orbitMode;
}

void Orbit::OrbitMode(EOrbitMode mode)
{
    orbitMode = mode;
    if (!cameraController)
        return;
    cameraController->dualTurnTableOrbit(false);
    switch (mode) {
    case DualTurnTableOrbit:
        cameraController->dualTurnTableOrbit(true);
        break;
    case FreeOrbit:
        cameraController->freeOrbit(true);
        break;
    case TurnTableOrbit:
    case TurnTableOrbit2:
        cameraController->freeOrbit(false);
        break;
    default:
        break;
    }
}

VIEWKIT_NAMESPACE_END
