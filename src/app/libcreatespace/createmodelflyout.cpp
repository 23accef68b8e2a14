#include "app/libcreatespace/createmodelflyout.h"

#include "app/libcreatespace/createmodelextendeddialog.h"
#include "app/libcreatespace/localreconstruct.h"
#include "app/libviewkit/taskdialog.h"

#include "ui_createmodelflyout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QValidator>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace {

const QString& AllowedCharacterText()
{
    static const QString text = QObject::tr("Model name may only contain letters(A-Z, a-z),\n"
                                            "digits(0-9), dash(-) or underscore (_).");
    return text;
}

} // namespace

QString CreateModelFlyout::AllowedCharacters() { return AllowedCharacterText(); }

void CreateModelFlyout::InitializeSceneNameValidator()
{
    class SceneNameValidator : public QValidator
    {
    public:
        SceneNameValidator()
        {
            for (char c = '0'; c <= '9'; ++c) mAllowed.append(c);
            for (char c = 'a'; c <= 'z'; ++c) mAllowed.append(c);
            for (char c = 'A'; c <= 'Z'; ++c) mAllowed.append(c);
            mAllowed.append('_');
            mAllowed.append('-');
        }

        State validate(QString& text, int&) const override
        {
            for (const QChar c : text) {
                // Outside Latin-1 the character becomes 0, which is never allowed.
                const char ascii = c.toLatin1();
                if (!mAllowed.contains(ascii)) return Invalid;
            }
            return Acceptable;
        }

    private:
        QList<char> mAllowed;
    };

    delete mValidator;
    mValidator = new SceneNameValidator;
}

CreateModelFlyout::CreateModelFlyout(MainState& state, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint), ui(new Ui_CreateModelFlyout), mState(state)
{
    ui->setupUi(this);
    const bool local = Quarvel::Veskaro::Create::LocalReconstruct::IsAvailable();
    ui->local_reconstruct_frame->setVisible(local);
    ui->create_model_button->setText(local ? tr("Cloud") : tr("Start"));
    ui->label_2->setToolTip(AllowedCharacterText());
    ui->modelname_lineedit->installEventFilter(this);
    mExtendedHeight = ui->extendedWidget->height();
    ui->extendedWidget->setFixedHeight(0);
    InitializeSceneNameValidator();
    adjustSize();
}

CreateModelFlyout::~CreateModelFlyout()
{
    delete mValidator;
    delete ui;
}

void CreateModelFlyout::GetSettings(MeshCreationTask::CreationParameters::EMeshQuality& quality, bool& smartCrop,
                                    bool& smartTexture) const
{
    quality = ui->draft_button->isChecked() ? MeshCreationTask::CreationParameters::EMeshQuality_Draft
                                            : MeshCreationTask::CreationParameters::EMeshQuality_Best;
    smartCrop = ui->extendedWidget->SmartCropEnabled();
    smartTexture = ui->extendedWidget->SmartTextureEnabled();
}

void CreateModelFlyout::on_draft_button_clicked()
{
    ui->draft_button->setChecked(true);
    ui->best_button->setChecked(false);
}

void CreateModelFlyout::on_best_button_clicked()
{
    ui->best_button->setChecked(true);
    ui->draft_button->setChecked(false);
}

void CreateModelFlyout::on_advanced_button_clicked()
{
    if (ui->extendedWidget->height() == 0) {
        ui->advanced_button->setIcon(QIcon(QStringLiteral(":/images/panel_collapse.png")));
        ui->extendedWidget->setFixedHeight(mExtendedHeight);
    } else {
        ui->advanced_button->setIcon(QIcon(QStringLiteral(":/images/panel_expand.png")));
        ui->extendedWidget->setFixedHeight(0);
    }
    adjustSize();
}

bool CreateModelFlyout::ValidateModelName()
{
    QString text = ui->modelname_lineedit->text();
    if (text.isEmpty()) {
        ViewKit::TaskDialog::ShowErrorMessage(this, tr("I cannot imagine a model without a name!"));
        return false;
    }
    int pos = 0;
    if (!mValidator || mValidator->validate(text, pos) != QValidator::Acceptable) {
        ViewKit::TaskDialog::ShowErrorMessage(this, tr("Model name is not valid."), AllowedCharacterText());
        return false;
    }
    mModelName = text;
    return true;
}

void CreateModelFlyout::Accept(bool local)
{
    if (!ValidateModelName()) return;
    if (local) mLocalReconstruct = true;
    ui->modelname_lineedit->clear();
    accept();
}

void CreateModelFlyout::on_create_model_button_clicked() { Accept(false); }

void CreateModelFlyout::on_local_reconstruct_button_clicked() { Accept(true); }

void CreateModelFlyout::on_close_toolButton_clicked() { reject(); }

void CreateModelFlyout::showEvent(QShowEvent* event)
{
    mLocalReconstruct = false;
    ui->close_toolButton->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

void CreateModelFlyout::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        Accept(false);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CreateModelFlyout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->modelname_lineedit || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);

    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    const bool plain = modifiers == Qt::NoModifier || modifiers.testFlag(Qt::KeypadModifier);
    const bool shifted = plain || modifiers.testFlag(Qt::ShiftModifier);
    const int key = keyEvent->key();

    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return false;
    default:
        break;
    }
    if (((key >= Qt::Key_A && key <= Qt::Key_Z) || key == Qt::Key_Underscore || key == Qt::Key_Minus) && shifted)
        return false;
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && plain) return false;

    QApplication::beep();
    return true;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
