#pragma once
// The export flyout's video panel: resolution, background colour, display mode and the camera
// path, either a turntable set up with an in-canvas rig and previewed in the canvas, or key
// frames marked one after the other from the canvas camera.

#include "app/libviewkit/exportparameters.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QActionGroup;
class QColorDialog;

namespace Ui {
class exportvideoflyout;
}

namespace vsko::editspace {
class TurnTableWidget;
}

namespace Quarvel::Veskaro::EditWorkspace {

class ExportVideoFlyout : public QWidget
{
    Q_OBJECT
public:
    using AVIExportParameters = Quarvel::Halvestra::Tarnquist::Application::ViewKit::AVIExportParameters;
    enum EVideoResolution { Resolution4K = 0, Resolution1080p = 1, Resolution720p = 2 };

    explicit ExportVideoFlyout(QActionGroup* displayModes, QWidget* parent = nullptr);
    ~ExportVideoFlyout() override;

    void getParameters(AVIExportParameters& parameters);
    EVideoResolution getVideoResolution() const;
    static void getVideoSize(EVideoResolution resolution, int& width, int& height);
    void durationSliderVisible(bool visible);
    // Why the current camera path cannot be rendered, empty when it can.
    QString cameraPathProblem() const;

    const QList<AVIExportParameters::KeyFrame>& keyFrames() const { return mKeyFrames; }
    vsko::editspace::TurnTableWidget* turnTable() const { return mTurnTable; }
    QColor backgroundColor() const { return mBackgroundColor; }
    QColorDialog* colorDialog() const { return mColorDialog; }

public slots:
    void on_duration_slider_valueChanged(int value);
    void on_duration_slider_sliderMoved(int value);
    void on_bcg_color_clicked();
    void on_turntableRadioButton_clicked();
    void on_keyFrameRadioButton_clicked();
    void on_kfButton_clicked();
    void on_previewButton_clicked();
    void on_kfIntervalSlider_sliderMoved(int value);
    void on_kfIntervalSlider_valueChanged(int value);
    void OnColorDialogColorSelected(const QColor& colour);
    void OnStopPreview();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateKeyFrameInterval(int milliseconds);
    void updateCameraPathOptions();
    void updateKeyframeButtonText();

    Ui::exportvideoflyout* ui;
    QColor mBackgroundColor;
    QColorDialog* mColorDialog = nullptr;
    QList<AVIExportParameters::KeyFrame> mKeyFrames;
    vsko::editspace::TurnTableWidget* mTurnTable = nullptr;
    bool mStopPreview = false;
};

} // namespace Quarvel::Veskaro::EditWorkspace
