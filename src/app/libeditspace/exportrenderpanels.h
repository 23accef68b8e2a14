// The export flyout's picture panel (size, display mode and projection shortcuts) and its
// texture panel (keep, leave out or bake textures, which maps, what size).
#pragma once

#include <QWidget>

class QAction;
class QActionGroup;

namespace Ui {
class ExportPNGFlyout;
class ExportTextureFlyout;
}

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {
class ExportParameters;
class PNGExportParameters;
}

namespace Quarvel::Veskaro::EditWorkspace {

class ExportPNGFlyout : public QWidget
{
    Q_OBJECT
public:
    // The group holds the canvas's display modes in order: solid, solid with wireframe,
    // textured, textured with wireframe, X-ray.
    ExportPNGFlyout(QActionGroup* displayModes, QAction* projection, QWidget* parent = nullptr);
    ~ExportPNGFlyout() override;

    void getParameters(Quarvel::Halvestra::Tarnquist::Application::ViewKit::PNGExportParameters& parameters) const;

private:
    Ui::ExportPNGFlyout* ui;
};

class ExportTextureFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit ExportTextureFlyout(QWidget* parent = nullptr);
    ~ExportTextureFlyout() override;

    void GetParameters(Quarvel::Halvestra::Tarnquist::Application::ViewKit::ExportParameters& parameters) const;
    bool NoTextures() const;
    bool PreserveTextures() const;
    void SetPreserveTextures(bool preserve);
    void SetEnableDiffuseMapOnly(bool diffuseOnly);

private slots:
    void on_TextureModeComboBox_currentIndexChanged(int index);
    void on_MapGroup_buttonClicked(int id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableContent(bool on);

    Ui::ExportTextureFlyout* ui;
};

} // namespace Quarvel::Veskaro::EditWorkspace
