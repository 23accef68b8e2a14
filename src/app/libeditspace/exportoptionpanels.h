// The model export flyout's option panels that are not about textures: decimation to a target
// face count, writing with Y up, and the quad retopology's face count and uniformity.
#pragma once

#include <QWidget>

#include <utility>

namespace Ui {
class ExportDecimationFlyout;
class ExportFlipUpAxis;
class ExportOBJQuadFlyout;
}

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class OBJQuadExportParameters;
}

namespace Quarvel::Veskaro::EditWorkspace {

class ExportDecimationFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit ExportDecimationFlyout(QWidget* parent = nullptr);
    ~ExportDecimationFlyout() override;

    // Refreshes the texts for the slider's current value.
    void Update();
    // Back to the first proposal: every face of the model as it is now.
    void ResetToAllFaces();
    // (faces to remove, fraction removed); a target below one face removes nothing.
    std::pair<qint64, double> getDecimationLevel() const;
    qint64 getDecimationPolygonCount() const;
    void RemoveTopSeparatorLine();

private slots:
    void on_DecimationSlider_valueChanged(int value);
    void on_DecimationSlider_sliderMoved(int value);
    void on_lineeditFaceCount_textChanged(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RefreshTexts(int value);

    Ui::ExportDecimationFlyout* ui;
    qint64 totalFaces = 0;
    qint64 chosenFaces = 0;
    bool textFromPanel = false;
    bool sliderFromText = false;
};

class ExportFlipUpAxis : public QWidget
{
    Q_OBJECT
public:
    explicit ExportFlipUpAxis(QWidget* parent = nullptr);
    ~ExportFlipUpAxis() override;

    bool ForceYUp() const;

private:
    Ui::ExportFlipUpAxis* ui;
};

class ExportOBJQuadFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit ExportOBJQuadFlyout(QWidget* parent = nullptr);
    ~ExportOBJQuadFlyout() override;

    void getParameters(Quarvel::Halvestra::Tarnquist::Application::ViewKit::OBJQuadExportParameters& parameters) const;

private slots:
    void on_face_uniformity_slider_sliderMoved(int value);
    void on_face_uniformity_slider_valueChanged(int value);

private:
    float Uniformity(int value) const;
    void ShowUniformity(int value);

    Ui::ExportOBJQuadFlyout* ui;
};

} // namespace Quarvel::Veskaro::EditWorkspace
