#include "widgetprobe.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QComboBox>
#include <QFile>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QTabBar>
#include <QToolButton>
#include <QFontMetrics>
#include <QStyle>
#include <QTextDocument>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

namespace {

const char kVariable[] = "VESKARO_WIDGET_PROBE";
// A request line longer than this is not one of ours: the connection is dropped.
constexpr qint64 kLongestRequest = 256;

QJsonObject Rect(const QRect& r)
{
    return {{QStringLiteral("x"), r.x()}, {QStringLiteral("y"), r.y()}, {QStringLiteral("w"), r.width()},
            {QStringLiteral("h"), r.height()}};
}

QString PlainText(QString text)
{
    text.remove(QLatin1Char('&'));
    return text;
}

QString TextOf(const QWidget* w)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return PlainText(button->text());
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    // A field that masks its input (a password) never hands out its text.
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
    if (auto* menu = qobject_cast<const QMenu*>(w)) return PlainText(menu->title());
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
    // A progress bar: its value and range, "value/maximum".
    if (auto* bar = qobject_cast<const QProgressBar*>(w))
        return QStringLiteral("%1/%2").arg(bar->value() - bar->minimum()).arg(bar->maximum() - bar->minimum());
    if (!w->isWindow()) return QString();
    // A window's title as shown: its "[*]" gives way to the mark of unsaved changes.
    return w->windowHandle() ? w->windowHandle()->title() : w->windowTitle();
}

// What a button or a one-line plain label shows: whether it draws a picture, how wide its
// text is in its own font and how much of its width is left for the text (-1 where no text
// is drawn or the widget lays it out over several lines).
struct Shown
{
    bool picture = false;
    int textWidth = -1;
    int room = -1;
};

// How much of the widget's width its ancestors leave in sight (a widget wider than its parent
// is cut at the parent's edge). What a scroll area holds can be scrolled into sight: its
// viewport does not count.
int WidthInSight(const QWidget* w)
{
    QRect inSight = w->rect();
    QPoint offset(0, 0);
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget()) {
        offset += p->pos();
        const QWidget* parent = p->parentWidget();
        if (!parent) break;
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        if (area && area->viewport() == parent) break;
        inSight &= parent->rect().translated(-offset);
    }
    return std::max(0, inSight.width());
}

Shown ShownBy(const QWidget* w)
{
    Shown shown;
    const QFontMetrics metrics(w->font());
    const int width = WidthInSight(w);
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
        shown.picture = !button->icon().isNull();
        const QString text = PlainText(button->text());
        auto* tool = qobject_cast<const QToolButton*>(w);
        const Qt::ToolButtonStyle style = tool ? tool->toolButtonStyle() : Qt::ToolButtonTextBesideIcon;
        if (text.isEmpty() || (tool && style == Qt::ToolButtonIconOnly && shown.picture))
            return shown;
        shown.textWidth = metrics.horizontalAdvance(text);
        int room = width;
        if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
            // The text lies beside the indicator.
            QStyleOptionButton option;
            option.initFrom(w);
            const bool check = qobject_cast<const QCheckBox*>(w);
            const QRect contents =
                w->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, w);
            room -= w->width() - contents.width();
            if (shown.picture)
                room -= button->iconSize().width() + 4;
        } else {
            room -= 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
            if (shown.picture && style == Qt::ToolButtonTextBesideIcon)
                room -= button->iconSize().width();
        }
        shown.room = room;
        return shown;
    }
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        shown.picture = label->pixmap() && !label->pixmap()->isNull();
        if (label->text().isEmpty() || label->wordWrap() || Qt::mightBeRichText(label->text()))
            return shown;
        shown.textWidth = metrics.horizontalAdvance(label->text());
        shown.room = label->contentsRect().width() - (label->width() - width) - 2 * label->margin() -
                     qMax(label->indent(), 0);
    }
    return shown;
}

// The named ancestors' object names, outermost first, then the widget's own.
QString PathOf(const QWidget* w)
{
    QStringList names;
    for (const QWidget* at = w; at; at = at->parentWidget())
        if (!at->objectName().isEmpty()) names.prepend(at->objectName());
    return names.join(QLatin1Char('/'));
}

QJsonArray ActionItems(const QWidget* w)
{
    QJsonArray items;
    const auto* bar = qobject_cast<const QMenuBar*>(w);
    const auto* menu = qobject_cast<const QMenu*>(w);
    if (!bar && !menu) return items;
    // The item shown highlighted: the one under the pointer as the menu last saw it.
    const QAction* active = bar ? bar->activeAction() : menu->activeAction();
    for (QAction* action : w->actions()) {
        if (action->isSeparator()) continue;
        const QRect local = bar ? bar->actionGeometry(action) : menu->actionGeometry(action);
        items.append(QJsonObject{{QStringLiteral("text"), PlainText(action->text())},
                                 {QStringLiteral("visible"), action->isVisible()},
                                 {QStringLiteral("enabled"), action->isEnabled()},
                                 {QStringLiteral("active"), action == active},
                                 {QStringLiteral("rect"), Rect(QRect(w->mapToGlobal(local.topLeft()), local.size()))}});
    }
    return items;
}

QJsonArray TabItems(const QWidget* w)
{
    QJsonArray items;
    const auto* tabs = qobject_cast<const QTabBar*>(w);
    if (!tabs) return items;
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect local = tabs->tabRect(i);
        items.append(QJsonObject{{QStringLiteral("text"), PlainText(tabs->tabText(i))},
                                 {QStringLiteral("visible"), true},
                                 {QStringLiteral("enabled"), tabs->isTabEnabled(i)},
                                 {QStringLiteral("rect"), Rect(QRect(tabs->mapToGlobal(local.topLeft()), local.size()))}});
    }
    return items;
}

// The first rows of a list or tree view, where its viewport shows them.
QJsonArray ViewItems(const QWidget* w)
{
    QJsonArray items;
    const auto* view = qobject_cast<const QAbstractItemView*>(w);
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model) return items;
    constexpr int kMostRows = 200;
    const int rows = qMin(model->rowCount(view->rootIndex()), kMostRows);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        const QRect local = view->visualRect(index);
        const QRect shown = local.intersected(view->viewport()->rect());
        // Views that draw their items themselves name them in the accessible text.
        QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) text = index.data(Qt::AccessibleTextRole).toString();
        items.append(QJsonObject{{QStringLiteral("text"), text},
                                 {QStringLiteral("visible"), !shown.isEmpty()},
                                 {QStringLiteral("enabled"), (model->flags(index) & Qt::ItemIsEnabled) != 0},
                                 {QStringLiteral("rect"), Rect(QRect(view->viewport()->mapToGlobal(shown.topLeft()), shown.size()))}});
    }
    return items;
}

// Each progress bar's readings while it is shown, as "stage value/maximum" (the stage: the text
// of a label beside it whose name is the bar's with "_stage" for "_bar"), kept on the bar: a
// reading that came and went between two answers is still told.
constexpr char kReadings[] = "probeReadings";

void NoteReading(QProgressBar* bar)
{
    if (!bar->isVisible()) return;
    QString reading = TextOf(bar);
    QString name = bar->objectName();
    if (name.endsWith(QLatin1String("_bar")) && bar->parentWidget()) {
        name.replace(name.size() - 4, 4, QStringLiteral("_stage"));
        if (auto* stage = bar->parentWidget()->findChild<QLabel*>(name, Qt::FindDirectChildrenOnly))
            reading.prepend(stage->text() + QLatin1Char(' '));
    }
    QStringList readings = bar->property(kReadings).toStringList();
    if (readings.isEmpty() || readings.last() != reading) {
        readings << reading;
        bar->setProperty(kReadings, readings);
    }
}

class ReadingsFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* bar = qobject_cast<QProgressBar*>(watched)) {
                if (!bar->property(kReadings).isValid()) {
                    bar->setProperty(kReadings, QStringList());
                    QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar] { NoteReading(bar); });
                }
                NoteReading(bar);
            }
        }
        return false;
    }
};

QByteArray Widgets()
{
    QJsonArray list;
    for (QWidget* w : QApplication::allWidgets()) {
        QJsonObject entry{{QStringLiteral("name"), w->objectName()},
                          {QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className())},
                          {QStringLiteral("path"), PathOf(w)},
                          {QStringLiteral("visible"), w->isVisible()},
                          {QStringLiteral("enabled"), w->isEnabled()},
                          {QStringLiteral("window"), w->isWindow()},
                          {QStringLiteral("text"), TextOf(w)},
                          {QStringLiteral("rect"), Rect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()))}};
        if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w)) {
            const Shown shown = ShownBy(w);
            entry.insert(QStringLiteral("picture"), shown.picture);
            entry.insert(QStringLiteral("textWidth"), shown.textWidth);
            entry.insert(QStringLiteral("room"), shown.room);
            if (auto* button = qobject_cast<const QAbstractButton*>(w))
                entry.insert(QStringLiteral("checked"), button->isChecked());
        }
        // A view that animates says whether it is moving.
        const QVariant moving = w->property("moving");
        if (moving.isValid()) entry.insert(QStringLiteral("moving"), moving.toBool());
        const QVariant readings = w->property(kReadings);
        if (readings.isValid()) entry.insert(QStringLiteral("readings"), QJsonArray::fromStringList(readings.toStringList()));
        QJsonArray items = ActionItems(w);
        if (items.isEmpty()) items = TabItems(w);
        if (items.isEmpty()) items = ViewItems(w);
        if (!items.isEmpty()) entry.insert(QStringLiteral("items"), items);
        list.append(entry);
    }
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* modal = QApplication::activeModalWidget();
    const QWidget* popup = QApplication::activePopupWidget();
    const QWidget* active = QApplication::activeWindow();
    const QJsonObject answer{{QStringLiteral("widgets"), list},
                             {QStringLiteral("focus"), focus ? PathOf(focus) : QString()},
                             {QStringLiteral("active"), active ? PathOf(active) : QString()},
                             {QStringLiteral("modal"), modal ? PathOf(modal) : QString()},
                             {QStringLiteral("popup"), popup ? PathOf(popup) : QString()}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
}

void Answer(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QByteArray request = socket->readLine(kLongestRequest).trimmed();
        if (request == "widgets")
            socket->write(Widgets());
        else
            socket->write("{\"error\":\"unknown request\"}\n");
    }
    if (socket->bytesAvailable() > kLongestRequest) socket->abort();
}

void Serve()
{
    const QString path = qEnvironmentVariable(kVariable);
    // The server would be renamed over whatever is there: a path that exists (a link too) is refused.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        std::fprintf(stderr, "veskaro: the widget probe does not listen on %s: the path exists\n",
                     path.toLocal8Bit().constData());
        return;
    }
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        std::fprintf(stderr, "veskaro: the widget probe cannot listen on %s: %s\n", path.toLocal8Bit().constData(),
                     server->errorString().toLocal8Bit().constData());
        delete server;
        return;
    }
    QCoreApplication::instance()->installEventFilter(new ReadingsFilter(server));
    // The application object is never destroyed: the socket goes as the event loop ends.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, server, &QLocalServer::close);
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { Answer(socket); });
        }
    });
}

// Called from the application object's constructor: the server starts with its event loop.
void ServeOnceRunning()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &Serve, Qt::QueuedConnection);
}

} // namespace

void InstallWidgetProbe()
{
    if (qEnvironmentVariableIsEmpty(kVariable)) return;
    qAddPreRoutine(&ServeOnceRunning);
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
