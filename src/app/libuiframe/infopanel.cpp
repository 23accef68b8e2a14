#include "infopanel.h"

#include "infopanel_form_p.h"

#include <QNetworkProxyFactory>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class InfoPanelPrivate
{
public:
    virtual ~InfoPanelPrivate() { delete form; }
    Ui_InfoPanel* form = nullptr;
    bool sizeToContent = true;
};

InfoPanel::InfoPanel(QWidget* parent) : InfoPanel(*new InfoPanelPrivate, parent) {}

InfoPanel::InfoPanel(InfoPanelPrivate& d, QWidget* parent) : QWidget(parent), d_ptr(&d)
{
    Initialize();
}

InfoPanel::~InfoPanel()
{
    delete d_ptr;
}

void InfoPanel::Initialize()
{
    d_ptr->form = new Ui_InfoPanel;
    d_ptr->form->setupUi(this);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    // The process-wide web settings stay as they are: plug-ins and cross-origin access are
    // decided for this panel's page only (SetContents).
}

Ui_InfoPanel* InfoPanel::Form() const { return d_ptr->form; }
QWebView* InfoPanel::WebView() const { return d_ptr->form->richcontent_widget; }

void InfoPanel::SetWidth(int width)
{
    d_ptr->form->richcontent_widget->setFixedWidth(width);
    setFixedWidth(width);
}

void InfoPanel::SetContents(const QString& title, const QString& source)
{
    Ui_InfoPanel& f = *d_ptr->form;
    f.label->setText(title);
    QWebView* view = f.richcontent_widget;
    // The page's settings first, so the document is loaded under them.
    if (QWebPage* page = view->page()) {
        if (QWebSettings* settings = page->settings()) {
            settings->setAttribute(QWebSettings::PluginsEnabled, false);
            settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
            settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
            settings->setAttribute(QWebSettings::LocalStorageEnabled, false);
            settings->setAttribute(QWebSettings::AutoLoadImages, true);
            settings->setAttribute(QWebSettings::JavascriptEnabled, true);
        }
    }
    if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://")))
        view->load(QUrl(source));
    else if (source.startsWith(QLatin1String("qrc://")) || source.endsWith(QLatin1String("html"))
             || source.endsWith(QLatin1String("htm")))
        view->setUrl(QUrl::fromLocalFile(source));
    else
        view->setContent(source.toLatin1());
}

void InfoPanel::SetContentHeight(int height)
{
    Ui_InfoPanel& f = *d_ptr->form;
    QWebView* view = f.richcontent_widget;
    if (height == 0 && d_ptr->sizeToContent && view->page() && view->page()->mainFrame())
        height = view->page()->mainFrame()->contentsSize().height();
    if (height <= 0 || height > MAX_CONTENT_HEIGHT)
        height = MAX_CONTENT_HEIGHT;
    if (height == view->height())
        return;
    view->setFixedHeight(height);
    setFixedHeight(height + f.gridLayout->contentsMargins().top() + f.verticalLayout_2->contentsMargins().top()
                   + f.label->height() + f.verticalSpacer->sizeHint().height() + f.pushButton->height());
}

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
