#pragma once
// The small frameless window with a spinner shown while a local validation or reconstruction runs.

#include <QDialog>

class QMovie;
class Ui_LocalStitchingInProgressDialog;

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class LocalStitchingInProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LocalStitchingInProgressDialog(QWidget* parent);
    ~LocalStitchingInProgressDialog() override;

    QMovie* Spinner() const { return mMovie; }
    // Adds the percent done to the text; a negative one leaves the text plain.
    void ShowProgress(int percent);
    QString Text() const;

signals:
    void CancelStitching();

public slots:
    void on_close_button_clicked();

private:
    Ui_LocalStitchingInProgressDialog* ui;
    QMovie* mMovie;
    QString mPlainText;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
