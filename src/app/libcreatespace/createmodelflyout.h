#pragma once
// The Create Model dialog: the model name, the quality, the Advanced options and the choice
// between cloud and local processing. It only collects and checks; the photo page reads it.

#include "app/libappcore/MeshCreationTask.h"
#include "app/libcreatespace/photopagehost.h"

#include <QDialog>
#include <QString>

class QValidator;
class Ui_CreateModelFlyout;

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class MainState;

class CreateModelFlyout : public QDialog, public ICreateModelDialog
{
    Q_OBJECT

public:
    CreateModelFlyout(MainState& state, QWidget* parent);
    ~CreateModelFlyout() override;

    QDialog* Dialog() override { return this; }
    QString ModelName() const override { return mModelName; }
    bool IsLocalReconstruct() const override { return mLocalReconstruct; }
    void GetSettings(MeshCreationTask::CreationParameters::EMeshQuality& quality, bool& smartCrop,
                     bool& smartTexture) const override;
    // The rule shown for a refused name.
    static QString AllowedCharacters();

public slots:
    void on_draft_button_clicked();
    void on_best_button_clicked();
    void on_advanced_button_clicked();
    void on_create_model_button_clicked();
    void on_local_reconstruct_button_clicked();
    void on_close_toolButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitializeSceneNameValidator();
    bool ValidateModelName();
    void Accept(bool local);

    Ui_CreateModelFlyout* ui;
    MainState& mState;
    QValidator* mValidator = nullptr;
    QString mModelName;
    int mExtendedHeight = 0;
    bool mLocalReconstruct = false;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
