// A test CA made with openssl at run time and trusted by this process, and the loopback TLS
// server that plays the cloud services (fake_cloud.py), started and stopped by the test.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/CloudPlatformSession.h"

namespace CloudTest {

inline QString RandomText(int length, const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
{
    const int count = int(qstrlen(alphabet));
    QString text;
    for (int i = 0; i < length; ++i) text.append(QChar(alphabet[QRandomGenerator::global()->bounded(count)]));
    return text;
}

inline bool Openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start("openssl", arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (process.exitCode() != 0) ADD_FAILURE() << process.readAllStandardError().constData();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A CA with one server certificate for 127.0.0.1, and a self-signed "rogue" certificate for
// the same address that nobody trusts.
class TestPki
{
public:
    TestPki()
    {
        const QString f = mDir.path();
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        QFile ext(f + "/ext.cnf");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        mOk = Openssl(f, QStringList{"req", "-x509"} + ec
                             + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=mw test ca", "-addext",
                                           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
            && Openssl(f, QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
            && Openssl(f, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                           "server.pem", "-days", "2", "-extfile", "ext.cnf"})
            && Openssl(f, QStringList{"req", "-x509"} + ec
                              + QStringList{"-keyout", "rogue.key", "-out", "rogue.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                                            "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!mOk) return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(configuration.caCertificates() + QSslCertificate::fromPath(f + "/ca.pem"));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    bool Ok() const { return mOk; }
    QString Path(const QString& name) const { return mDir.filePath(name); }

private:
    QTemporaryDir mDir;
    bool mOk = false;
};

struct ServerSecrets {
    QString consumerKey = RandomText(172);
    QString consumerSecret = RandomText(172);
    QString token = RandomText(32);
    QString tokenSecret = RandomText(40);
    QString feedbackKey = RandomText(27);
    QString galleryCredential = RandomText(24);
    QString feedbackClient = RandomText(27, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
};

class FakeServer
{
public:
    FakeServer(const TestPki& pki, const ServerSecrets& secrets, bool rogue = false, double lifetimeSeconds = 60)
    {
        const QString name = rogue ? "rogue" : "server";
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start("/usr/bin/python3",
                       {QStringLiteral(MW_SOURCE_DIR "/tests/app/libappcore/cloud/fake_cloud.py"), "--cert", pki.Path(name + ".pem"), "--key",
                        pki.Path(name + ".key"), "--lifetime", QString::number(lifetimeSeconds), "--consumer-key", secrets.consumerKey,
                        "--consumer-secret", secrets.consumerSecret, "--token", secrets.token, "--token-secret", secrets.tokenSecret,
                        "--feedback-key", secrets.feedbackKey, "--feedback-client", secrets.feedbackClient,
                        "--gallery-credential", secrets.galleryCredential});
        if (!mProcess.waitForStarted(5000)) return;
        while (!mProcess.canReadLine() && mProcess.waitForReadyRead(10000)) {
        }
        mPort = mProcess.readLine().trimmed().toInt();
    }
    ~FakeServer()
    {
        // The clients' background requests end first, and with the pool's threads their network
        // managers: none is left to meet the closed connections while the process exits.
        QThreadPool::globalInstance()->waitForDone();
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(5000)) {
            mProcess.kill();
            mProcess.waitForFinished(2000);
        }
    }
    int Port() const { return mPort; }
    QString Base() const { return QString("https://127.0.0.1:%1").arg(mPort); }

private:
    QProcess mProcess;
    int mPort = 0;
};

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// The client's configuration for the fake in `home`: deployment settings with every service
// on the fake, the stored sign-in, and veskaro.cfg with the given upload connection limit.
inline bool WriteClientConfiguration(const QTemporaryDir& home, const FakeServer& server, const ServerSecrets& secrets, int uploadLimit)
{
    const QString tokenFile = home.filePath("token");
    QByteArray text = "<veskaro version=\"1.0\">";
    auto add = [&text](const char* key, const QString& value) { text += QByteArray("<") + key + ">" + value.toUtf8() + "</" + key + ">"; };
    add("consumerkey1", secrets.consumerKey);
    add("consumersecret1", secrets.consumerSecret);
    add("signinaddress1", server.Base());
    add("storageauthaddress1", server.Base());
    add("storageaddress1", server.Base());
    add("clientkey", RandomText(172));
    add("processingaddress0", server.Base());
    add("processingaddress1", server.Base());
    add("processingclientid", "PRODUCTIONCLIENT0000000000A");
    add("processingstagingclientid", "STAGINGCLIENT00000000000000");
    add("feedbackaddress", server.Base());
    add("galleryaddress1", server.Base());
    add("gallerycredential", secrets.galleryCredential);
    add("feedbackclientid", secrets.feedbackClient);
    add("feedbackkey", secrets.feedbackKey);
    add("tokenfile", tokenFile);
    text += "</veskaro>";
    const QByteArray token = "{\"token\": \"" + secrets.token.toUtf8() + "\", \"secret\": \"" + secrets.tokenSecret.toUtf8() + "\"}";
    return WriteFile(home.filePath("deployment.cfg"), text) && WriteFile(tokenFile, token) &&
           WriteFile(home.filePath("veskaro.cfg"),
                     "<veskaro version=\"1.0\"><configurations><serverconfig>1</serverconfig><uploadconnectionlimit>" +
                         QByteArray::number(uploadLimit) + "</uploadconnectionlimit><log><level>Debug</level><path>" +
                         home.filePath("log/app.log").toUtf8() + "</path></log><uisettings>" MW_SOURCE_DIR
                         "/tests/app/libappcore/data/veskaro_ui.cfg</uisettings></configurations><deploymentsettings>" +
                         home.filePath("deployment.cfg").toUtf8() + "</deploymentsettings></veskaro>");
}

// Points the application services at a client configuration for the server in home and starts
// them with the real session; the session, or null when a step failed.
inline Quarvel::Halvestra::Tarnquist::Application::CloudPlatformSession* StartRealSession(const QTemporaryDir& home,
                                                                                          const FakeServer& server,
                                                                                          const ServerSecrets& secrets)
{
    namespace App = Quarvel::Halvestra::Tarnquist::Application;
    if (!WriteClientConfiguration(home, server, secrets, 2))
        return nullptr;
    App::ApplicationService* service = App::ApplicationService::GetInstance();
    service->SetBaseFolderPath(home.path());
    service->SetConfigFilePath(home.filePath("veskaro.cfg"));
    if (!service->Initialize())
        return nullptr;
    service->SimulatedCloudSession(false);
    return service->CloudSession();
}

// Signs out. On the application thread the session gives up at once while a worker is reading
// the sign-in state, so this tries again until the worker lets go.
inline bool SignOut(Quarvel::Halvestra::Tarnquist::Application::CloudPlatformSession& session,
                    int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!session.Logout()) {
        if (clock.elapsed() > milliseconds) return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace CloudTest
