#pragma once

#include <QWidget>

class QWebView;
class Ui_InfoPanel;

namespace Quarvel {
namespace Halvestra {
namespace UI {

class InfoPanelPrivate;

// Title, web view and "More..." button showing a help page, a local file or inline HTML.
class InfoPanel : public QWidget
{
    Q_OBJECT
public:
    static const int MAX_CONTENT_HEIGHT = 300;

    explicit InfoPanel(QWidget* parent = nullptr);
    ~InfoPanel() override;

    void SetWidth(int width);
    void SetContents(const QString& title, const QString& source);
    void SetContentHeight(int height);
    QWebView* WebView() const;
    Ui_InfoPanel* Form() const;

protected:
    InfoPanel(InfoPanelPrivate& d, QWidget* parent);
    void Initialize();

    InfoPanelPrivate* d_ptr;

private:
    Q_DISABLE_COPY(InfoPanel)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
