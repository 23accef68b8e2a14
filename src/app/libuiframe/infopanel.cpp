#include "infopanel.h"

#include "infopanel_form_p.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

namespace Quarvel {
namespace Halvestra {
namespace UI {

namespace {

// Network access of the panel's page. A local document (a file or resource page) may load
// files from its own folder and resources, never remote addresses or other files.
class PanelNetworkAccess : public QNetworkAccessManager
{
public:
    explicit PanelNetworkAccess(QObject* parent) : QNetworkAccessManager(parent) {}

    void SetLocalDocument(bool local, const QString& folder)
    {
        localDocument = local;
        documentFolder = folder;
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        if (localDocument && !Allowed(request.url()))
            return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl()), data);
        return QNetworkAccessManager::createRequest(op, request, data);
    }

private:
    bool Allowed(const QUrl& url) const
    {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
            return true;
        if (scheme != QLatin1String("file"))
            return false;
        const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
        return !documentFolder.isEmpty() && path.startsWith(documentFolder + QLatin1Char('/'));
    }

    bool localDocument = false;
    QString documentFolder;
};

} // namespace

class InfoPanelPrivate
{
public:
    virtual ~InfoPanelPrivate() { delete form; }
    Ui_InfoPanel* form = nullptr;
    bool sizeToContent = true;
    PanelNetworkAccess* network = nullptr;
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
    d_ptr->network = new PanelNetworkAccess(this);
    d_ptr->form->richcontent_widget->page()->setNetworkAccessManager(d_ptr->network);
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
    if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
        d_ptr->network->SetLocalDocument(false, QString());
        view->load(QUrl(source));
    } else if (source.startsWith(QLatin1String("qrc://")) || source.endsWith(QLatin1String("html"))
               || source.endsWith(QLatin1String("htm"))) {
        d_ptr->network->SetLocalDocument(true, QFileInfo(source).absolutePath());
        view->setUrl(QUrl::fromLocalFile(source));
    } else {
        // Inline content has no origin of its own: it may show images, not reach local files.
        d_ptr->network->SetLocalDocument(false, QString());
        view->setContent(source.toLatin1());
    }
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
