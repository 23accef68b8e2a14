// The widget probe in this process: a window's fields as it hands them out.
#include "widgetprobe.h"

#include <gtest/gtest.h>

#include <QApplication>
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

// A field that masks its input (password, or shown only while typed) never hands out its
// text; a plain field does. The socket goes when the event loop ends.
TEST(WidgetProbe, FieldsThatMaskTheirInputGiveNoText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("probe"));
    qputenv("VESKARO_WIDGET_PROBE", QFile::encodeName(path));
    Host::InstallWidgetProbe();
    static int argc = 1;
    static char name[] = "veskaro_probe_test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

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

    // The server starts with the event loop.
    for (int i = 0; i < 100 && !QFileInfo::exists(path); ++i) QTest::qWait(10);
    QLocalSocket socket;
    socket.connectToServer(path);
    QSignalSpy answered(&socket, &QLocalSocket::readyRead);
    socket.write("widgets\n");
    while (!socket.canReadLine()) ASSERT_TRUE(answered.wait(10000)) << "no answer";
    const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
    QMap<QString, QString> texts;
    for (const QJsonValue& entry : answer.value(QStringLiteral("widgets")).toArray())
        texts.insert(entry.toObject().value(QStringLiteral("name")).toString(),
                     entry.toObject().value(QStringLiteral("text")).toString());
    for (const auto& f : fields) {
        ASSERT_TRUE(texts.contains(QString::fromLatin1(f.name))) << f.name;
        EXPECT_EQ(texts.value(QString::fromLatin1(f.name)).toStdString(),
                  f.mode == QLineEdit::Normal ? std::string(f.text) : std::string())
            << f.name;
    }
    socket.disconnectFromServer();

    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    struct stat st {};
    EXPECT_NE(::lstat(QFile::encodeName(path).constData(), &st), 0) << "the socket was left behind";
}
