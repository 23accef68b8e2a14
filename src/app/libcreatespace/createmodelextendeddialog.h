#pragma once
// The Advanced panel of the create-model dialog: smart crop and smart texture.

#include <QWidget>

class Ui_CreateModelExtendedDialog;

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class CreateModelExtendedDialog : public QWidget
{
    Q_OBJECT

public:
    explicit CreateModelExtendedDialog(QWidget* parent = nullptr);
    ~CreateModelExtendedDialog() override;

    bool SmartCropEnabled() const;
    bool SmartTextureEnabled() const;

private:
    Ui_CreateModelExtendedDialog* ui;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
