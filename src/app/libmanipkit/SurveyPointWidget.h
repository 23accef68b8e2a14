// Markers that the user drags over the surface of the loaded models: after the cursor has
// left a few pixels' threshold since the press, each move stands the marker's node on the
// surface under the cursor along its normal. The survey-point pin is such a marker of
// constant screen size whose plain click announces its label. Neither returns a transform.
#pragma once

#include "app/libmanipkit/IWidget3D.h"

#include <QPoint>

#include <string>

UIWIDGET_NAMESPACE_BEGIN

// No meta-object of its own: to Qt it is an IWidget3D.
class SurfaceTrackingWidget : public IWidget3D {
public:
    SurfaceTrackingWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);

    void init() override;
    bool mouseDown(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseMove(const Widget3DMouseEvent& event) override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;
    virtual void draggingThreshold(int pixels);
    virtual int draggingThreshold() const;

    bool isDragging() const { return dragging; }

protected:
    bool dragging = false;
    int threshold = 5;
};

class SurveyPointWidget : public SurfaceTrackingWidget {
    Q_OBJECT
public:
    SurveyPointWidget(Widget3DEventHandler* handler, Zenthor::Graphics::SceneItemType type);
    ~SurveyPointWidget() override;

    // The pin mesh of the interface resources; without it the widget has no node.
    void init() override;
    KVX::Objects::ADevMatrix mouseUp(const Widget3DMouseEvent& event) override;
    virtual std::wstring getLabel() const;
    virtual void setLabel(std::wstring label);

    static const wchar_t* pinMeshPath() { return L":/meshes/thumbtack.stl"; }

signals:
    void surveyPointChanged(std::wstring label, QPoint pos);

private:
    std::wstring label;
};

UIWIDGET_NAMESPACE_END
