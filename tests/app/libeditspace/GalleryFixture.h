// The loopback gallery for publishing tests: the fake cloud over TLS with its test CA, a
// client configuration pointing at it, a browser that completes sign-ins, and a signed-in user.
#pragma once

#include "tests/app/libappcore/cloud/FakeCloud.h"
#include "tests/app/libappcore/AppCoreTestSupport.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"
#include "platform/webservices/WebServicesUI.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace GalleryTestSupport {

// The user's browser: sign-in pages are followed to their callback unless declining; any
// other https address is only recorded.
class Browser : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
    bool decline = false;
public slots:
    void open(const QUrl& url)
    {
        opened << url;
        if (decline || !url.path().contains("authorize"))
            return;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* page = mManager.get(request);
        connect(page, &QNetworkReply::finished, this, [this, page] {
            const QUrl callback = page->header(QNetworkRequest::LocationHeader).toUrl();
            page->deleteLater();
            if (callback.isValid())
                connect(mManager.get(QNetworkRequest(callback)), &QNetworkReply::finished, this, [] {});
        });
    }

private:
    QNetworkAccessManager mManager;
};

inline QByteArray Ask(const QString& url, const QByteArray& body = QByteArray())
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(body.isNull() ? manager.get(QNetworkRequest(QUrl(url)))
                                                       : manager.post(QNetworkRequest(QUrl(url)), body));
    EXPECT_TRUE(AppCoreTest::WaitFor([&] { return reply->isFinished(); }, 5000));
    return reply->readAll();
}

class LoopbackGallery
{
public:
    // Starts the server and signs the user in; Ready() tells whether all of it worked.
    LoopbackGallery()
    {
        namespace App = Quarvel::Halvestra::Tarnquist::Application;
        AppCoreTest::EnsureGuiApplication();
        pki.reset(new CloudTest::TestPki);
        if (!pki->Ok())
            return;
        secrets.reset(new CloudTest::ServerSecrets);
        server.reset(new CloudTest::FakeServer(*pki, *secrets, false, 600));
        browser.reset(new Browser);
        QDesktopServices::setUrlHandler("https", browser.get(), "open");
#ifdef MW_TEST_AIDS
        // A sign-in that hangs ends the test in seconds, not the five minutes of the program.
        Quarvel::WebServicesUI::WebServicesUIManager::SetLoginTimeout(8000);
#endif
        if (server->Port() <= 0)
            return;
        App::CloudPlatformSession* session = CloudTest::StartRealSession(home, *server, *secrets);
        signedIn = session && session->Login(false);
    }
    ~LoopbackGallery() { QDesktopServices::unsetUrlHandler("https"); }

    bool Ready() const { return signedIn; }
    QString Base() const { return server->Base(); }

    // The gallery's answers: the defaults, with the given keys replaced.
    void SetMode(const QByteArray& changes)
    {
        // Every key a test may change, so that no answer of an earlier test stays in force.
        QJsonObject mode{{"upload", R"({"data": {"id": "A1", "asset_token": "T1"}})"},
                         {"form_status", "302"},
                         {"tou", R"({"status": true})"},
                         {"done_link", server->Base() + "/projects/42"}};
        const QJsonObject given = QJsonDocument::fromJson(changes).object();
        for (auto it = given.begin(); it != given.end(); ++it)
            mode[it.key()] = it.value();
        Ask(server->Base() + "/test/mode", QJsonDocument(mode).toJson());
        // The server keeps its whole log: what came before is skipped from now on.
        logStart = FullLog().size();
    }
    // The gallery's requests since the last mode change, whole.
    QJsonArray Log()
    {
        const QJsonArray all = FullLog();
        QJsonArray since;
        for (int i = logStart; i < all.size(); ++i)
            since.append(all[i]);
        return since;
    }
    // The same, as "METHOD path".
    QStringList Requests()
    {
        QStringList seen;
        for (const QJsonValue& v : Log())
            if (v.toObject().contains("gallery"))
                seen << v.toObject().value("gallery").toString();
        return seen;
    }

    std::unique_ptr<CloudTest::TestPki> pki;
    std::unique_ptr<CloudTest::ServerSecrets> secrets;
    std::unique_ptr<CloudTest::FakeServer> server;
    std::unique_ptr<Browser> browser;
    QTemporaryDir home;
    bool signedIn = false;

private:
    QJsonArray FullLog() { return QJsonDocument::fromJson(Ask(server->Base() + "/test/log")).array(); }
    int logStart = 0;
};

// The SetUp check of a suite that needs the gallery: fails under CI, skips elsewhere.
#define REQUIRE_GALLERY(gallery)                                                                                \
    do {                                                                                                        \
        if (!(gallery) || !(gallery)->Ready()) {                                 \
            if (qEnvironmentVariable("CI") == "true")                                                           \
                FAIL() << "the loopback gallery could not be reached (openssl or python3 missing?)";            \
            GTEST_SKIP() << "no loopback gallery";                                                              \
        }                                                                                                       \
    } while (0)

} // namespace GalleryTestSupport
