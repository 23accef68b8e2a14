// The widget probe in this process: a window's fields as it hands them out.
#include "widgetprobe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/stat.h>

namespace Host = Quarvel::Halvestra::Tarnquist::Application::Host;

namespace {

// An application whose probe listens on a socket of its own, installed before the
// application is made.
struct ProbedApplication
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("probe"));
    struct Install
    {
        explicit Install(const QString& socket)
        {
            qputenv("VESKARO_WIDGET_PROBE", QFile::encodeName(socket));
            Host::InstallWidgetProbe();
        }
    } install{path};
    int argc = 1;
    char name[19] = "veskaro_probe_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

// The probe's answer for the widgets of this process, by object name.
QMap<QString, QJsonObject> Ask(const QString& path)
{
    QMap<QString, QJsonObject> out;
    // The probe opens its socket once the event loop turns.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 30000)) return out;
    QLocalSocket socket;
    socket.connectToServer(path);
    QSignalSpy answered(&socket, &QLocalSocket::readyRead);
    socket.write("widgets\n");
    while (!socket.canReadLine())
        if (!answered.wait(10000)) return out;
    const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
    for (const QJsonValue& entry : answer.value(QStringLiteral("widgets")).toArray())
        out.insert(entry.toObject().value(QStringLiteral("name")).toString(), entry.toObject());
    socket.disconnectFromServer();
    return out;
}

} // namespace

// A field that masks its input (password, or shown only while typed) never hands out its
// text; a plain field does. The socket goes when the event loop ends.
TEST(WidgetProbe, FieldsThatMaskTheirInputGiveNoText)
{
    ProbedApplication probed;
    const QString& path = probed.path;
    QApplication& app = probed.app;

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    const struct {
        const char* name;
        QLineEdit::EchoMode mode;
        const char* text;
    } fields[] = {{"plain", QLineEdit::Normal, "shown text"},
                  {"password", QLineEdit::Password, "hunter2-secret"},
                  {"whileTyped", QLineEdit::PasswordEchoOnEdit, "typed-secret"},
                  {"none", QLineEdit::NoEcho, "silent-secret"}};
    for (const auto& f : fields) {
        auto* edit = new QLineEdit(QString::fromLatin1(f.text), &window);
        edit->setObjectName(QString::fromLatin1(f.name));
        edit->setEchoMode(f.mode);
        layout->addWidget(edit);
    }
    window.show();

    const QMap<QString, QJsonObject> widgets = Ask(path);
    for (const auto& f : fields) {
        ASSERT_TRUE(widgets.contains(QString::fromLatin1(f.name))) << f.name;
        EXPECT_EQ(widgets.value(QString::fromLatin1(f.name)).value(QStringLiteral("text")).toString().toStdString(),
                  f.mode == QLineEdit::Normal ? std::string(f.text) : std::string())
            << f.name;
    }

    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    struct stat st {};
    EXPECT_NE(::lstat(QFile::encodeName(path).constData(), &st), 0) << "the socket was left behind";
}

// The width a text has to be drawn in: a check box's less its indicator, and a widget wider
// than its parent only the part the parent shows.
TEST(WidgetProbe, RoomForATextLeavesOutTheIndicatorAndWhatTheParentCuts)
{
    ProbedApplication probed;
    const QString& path = probed.path;
    QApplication& app = probed.app;

    QWidget window;
    window.resize(600, 200);
    const QString text = QStringLiteral("Best geometry (textures will be lost)");
    auto* whole = new QCheckBox(text, &window);
    whole->setObjectName(QStringLiteral("whole"));
    whole->setGeometry(QRect(QPoint(0, 0), whole->sizeHint()));
    // As wide as its text alone: the indicator takes the text's room.
    auto* tight = new QCheckBox(text, &window);
    tight->setObjectName(QStringLiteral("tight"));
    tight->setGeometry(0, 40, whole->fontMetrics().horizontalAdvance(text) + 4, whole->sizeHint().height());
    // At its full width in a frame that shows half of it.
    auto* frame = new QWidget(&window);
    frame->setGeometry(0, 80, whole->sizeHint().width() / 2, 60);
    auto* cut = new QCheckBox(text, frame);
    cut->setObjectName(QStringLiteral("cut"));
    cut->setGeometry(QRect(QPoint(0, 0), whole->sizeHint()));
    auto* label = new QLabel(text, frame);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(0, 30, label->sizeHint().width(), label->sizeHint().height());
    window.show();

    const QMap<QString, QJsonObject> shown = Ask(path);
    for (const char* n : {"whole", "tight", "cut", "label"}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(shown.contains(QLatin1String(n)));
        const QJsonObject o = shown.value(QLatin1String(n));
        const int width = o.value(QStringLiteral("textWidth")).toInt(-1), room = o.value(QStringLiteral("room")).toInt(-1);
        ASSERT_GT(width, 0);
        if (QLatin1String(n) == QLatin1String("whole"))
            EXPECT_LE(width, room);
        else
            EXPECT_GT(width, room) << "a cut text is reported whole";
    }

    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
}
