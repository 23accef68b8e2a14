// The overlay over the cloud projects list while nobody is signed in: a sign-in button, or in
// its checking state the line "Checking sign in status...", over a faint grey fill.
#pragma once

#include <QWidget>

class Ui_DashboardSignInWidget;

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardSignInWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardSignInWidget(QWidget* parent = nullptr);
    ~DashboardSignInWidget() override;

    void Initialize();
    void EnableSignInButton(bool enable);
    void SetCheckingStaus(bool checking);

signals:
    void SignIn();

private slots:
    void on_signin_button_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_DashboardSignInWidget* ui;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
