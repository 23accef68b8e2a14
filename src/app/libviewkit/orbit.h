#pragma once
// Orbit about a pivot (locked, the model centre when the whole model is in view, else the
// surface point under the press); Alt looks around, Control orbits about the view direction.

#include "cameratool.h"

#include <QPoint>

VIEWKIT_NAMESPACE_BEGIN

class Orbit : public CameraTool
{
public:
    // 0, 1 turntable; 2 free; 3 dual turntable (no look or direction lock); 4 switched off.
    enum EOrbitMode { TurnTableOrbit = 0, TurnTableOrbit2 = 1, FreeOrbit = 2, DualTurnTableOrbit = 3, NoOrbit = 4 };

    Orbit(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController);
    ~Orbit() override;

    bool OnMousePress(const QMouseEvent& e) override;
    bool OnMouseRelease(const QMouseEvent& e) override;
    bool OnMouseMove(const QMouseEvent& e) override;
    virtual EOrbitMode OrbitMode() const;
    virtual void OrbitMode(EOrbitMode mode);

private:
    QPoint pressPos;
    Qt::MouseButton pressButton;
    Qt::MouseButtons pressButtons;
    Qt::KeyboardModifiers pressModifiers;
    EOrbitMode orbitMode;
    bool savedViewDirectionLock;
    bool viewDirectionLockSaved;
    QCursor* orbitCursor;
    QCursor* lookCursor;
};

VIEWKIT_NAMESPACE_END
