#pragma once
// Pans the camera with a drag of its button(s).

#include "cameratool.h"

VIEWKIT_NAMESPACE_BEGIN

class Pan : public CameraTool
{
public:
    Pan(MeshGraphicsView& view, Zenthor::Graphics::ICameraController* cameraController);
    ~Pan() override;

    bool OnMousePress(const QMouseEvent& e) override;
};

VIEWKIT_NAMESPACE_END
