#include "app/libuiframe/infopanel.h"

#include "UiTestApp.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>
#include <gtest/gtest.h>

using namespace Quarvel::Halvestra::UI;
using uiframe_test::WaitFor;

namespace {

// A loopback HTTP server that counts the requests for each path.
class CountingServer : public QObject
{
public:
    CountingServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->readAll();
                    const QList<QByteArray> words = request.split(' ');
                    const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
                    counts[path] += 1;
                    const QByteArray body = "<html><body style=\"margin:0\"><div style=\"height:120px\">served</div>"
                                            "</body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nAccess-Control-Allow-Origin: *\r\n"
                                  "Connection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Url(const QString& path) const
    {
        return QString("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
    int Total() const
    {
        int total = 0;
        for (int n : counts)
            total += n;
        return total;
    }
    QTcpServer server;
    QMap<QString, int> counts;
};

} // namespace

TEST(InfoPanel, ServedPageShowsAndSizesToItsContent)
{
    CountingServer server;
    ASSERT_TRUE(server.server.isListening());
    InfoPanel panel;
    panel.SetWidth(300);
    QSignalSpy loaded(panel.WebView(), &QWebView::loadFinished);
    panel.SetContents("Help", server.Url("/page.html"));
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(loaded.at(0).at(0).toBool());
    EXPECT_EQ(server.counts.value("/page.html"), 1);
    EXPECT_TRUE(panel.WebView()->page()->mainFrame()->toPlainText().contains("served"));
    panel.show();
    panel.SetContentHeight(0);
    EXPECT_EQ(panel.WebView()->height(), 120);
    EXPECT_EQ(panel.maximumHeight(), 120 + 3 + 3 + panel.findChild<QLabel*>("label")->height() + 6
                                   + panel.findChild<QPushButton*>("pushButton")->height());
}

TEST(InfoPanel, LocalScriptRunsButCannotReachTheServer)
{
    CountingServer server;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("local.html");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The request's end, refused or answered, names its status in the title.
        out.write(QString("<html><body><script>document.title = 'ran';"
                          "var x = new XMLHttpRequest();"
                          "x.onreadystatechange = function() { if (x.readyState == 4) document.title = 'ended ' + x.status; };"
                          "x.open('GET', '%1'); x.send();"
                          "var i = new Image(); i.src = 'file:///etc/hostname';</script></body></html>")
                      .arg(server.Url("/fetch"))
                      .toUtf8());
    }
    InfoPanel panel;
    QSignalSpy loaded(panel.WebView(), &QWebView::loadFinished);
    panel.SetContents("Local", file);
    ASSERT_TRUE(loaded.wait(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.WebView()->title().startsWith("ended"); }, 10000))
        << panel.WebView()->title().toStdString();
    EXPECT_EQ(panel.WebView()->title(), "ended 0");
    EXPECT_EQ(server.Total(), 0);

    QWebSettings* settings = panel.WebView()->page()->settings();
    EXPECT_FALSE(settings->testAttribute(QWebSettings::PluginsEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebSettings::LocalContentCanAccessRemoteUrls));
    EXPECT_FALSE(settings->testAttribute(QWebSettings::LocalContentCanAccessFileUrls));
    EXPECT_TRUE(settings->testAttribute(QWebSettings::JavascriptEnabled));
    EXPECT_FALSE(QWebSettings::globalSettings()->testAttribute(QWebSettings::PluginsEnabled));
}

TEST(InfoPanel, SourceKindsAndHeights)
{
    InfoPanel panel;
    struct Case
    {
        QString source;
        enum { Address, File, Inline } kind;
    };
    const Case cases[] = {
        {"https://127.0.0.1:1/help", Case::Address}, {"docs/page.xhtml", Case::File},
        {"docs/page.htm", Case::File},              {"docs/PAGE.HTML", Case::Inline},
        {"HTTP://127.0.0.1:1/x", Case::Inline},     {"HTTP://127.0.0.1:1/x.html", Case::File},
        {"<p>markup</p>", Case::Inline},
    };
    for (const Case& c : cases) {
        panel.SetContents("t", c.source);
        const QUrl requested = panel.WebView()->page()->mainFrame()->requestedUrl();
        switch (c.kind) {
        case Case::Address: EXPECT_EQ(requested, QUrl(c.source)) << c.source.toStdString(); break;
        case Case::File:
            EXPECT_EQ(requested.scheme(), "file")
                << requested.toString().toStdString();
            break;
        case Case::Inline:
            EXPECT_TRUE(requested.isEmpty() || requested.toString() == "about:blank") << c.source.toStdString();
            break;
        }
        panel.WebView()->stop();
    }
    panel.SetContentHeight(450);
    EXPECT_EQ(panel.WebView()->height(), 300);
    panel.SetContentHeight(250);
    const int height = panel.height();
    panel.SetContentHeight(250);
    EXPECT_EQ(panel.height(), height);
    panel.SetWidth(500);
    EXPECT_EQ(panel.width(), 500);
    EXPECT_EQ(panel.WebView()->width(), 500);
}
