#include "platform/kobaweb/Kobaweb.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct Deployment {
    QByteArray auth, storage;
};

struct Session {
    Kobaweb_SignCallback sign = nullptr;
    QByteArray address;
    bool loggedIn = false;
};

struct EndPoint {
    long session = -1;
    QByteArray address;
    QByteArray service;
};

constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

QMutex gMutex;
QMap<int, Deployment> gDeployments;
QMap<long, Session> gSessions;
QMap<long, EndPoint> gEndPoints;
long gNextSession = 1;
long gNextEndPoint = 1;
QAtomicInt gTimeoutMs(120000);

// Keeps no cookies: each request carries its own signature.
class NoCookieJar : public QNetworkCookieJar
{
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// One network manager per thread, so that a thread's requests reuse its open connections
// (kept alive, TLS already negotiated) rather than each making a connection of its own.
// The storage is never destroyed: each thread's manager goes when its thread ends.
QNetworkAccessManager& ThreadManager()
{
    static auto* managers = new QThreadStorage<QNetworkAccessManager*>;
    if (!managers->hasLocalData()) {
        auto* manager = new QNetworkAccessManager;
        manager->setCookieJar(new NoCookieJar);
        managers->setLocalData(manager);
    }
    return *managers->localData();
}

bool IsHttps(const QByteArray& address)
{
    const QUrl url(QString::fromUtf8(address));
    return url.isValid() && url.scheme() == "https" && !url.host().isEmpty();
}

void TakeSigned(const char* text, void* context)
{
    if (text && context) *static_cast<QByteArray*>(context) = QByteArray(text);
}

// The request's URL and the "Authorization" value made from the signature the callback
// appended: the signature travels in the header, never in the URL.
bool Sign(const Session& session, const QByteArray& url, const char* method, QNetworkRequest& request)
{
    QByteArray signedUrl;
    if (!session.sign || session.sign(url.constData(), method, &signedUrl, &TakeSigned) != 1) return false;
    if (!signedUrl.startsWith(url) || signedUrl.size() <= url.size() + 1) return false;
    const QByteArray appended = signedUrl.mid(url.size() + 1);
    QByteArrayList pieces;
    for (const QByteArray& item : appended.split('&')) {
        const int eq = item.indexOf('=');
        if (eq <= 0 || !item.startsWith("oauth_")) return false;
        pieces << item.left(eq) + "=\"" + item.mid(eq + 1) + "\"";
    }
    request.setUrl(QUrl::fromEncoded(url));
    request.setRawHeader("Authorization", "OAuth " + pieces.join(", "));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return true;
}

// Blocks the calling thread (its events keep flowing) until the reply ends or stays idle
// past the time-out. Returns the HTTP status, or -1 on a network error.
int Await(QNetworkReply* reply)
{
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &idle, [&idle](qint64, qint64) { idle.start(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &idle, [&idle](qint64, qint64) { idle.start(); });
    QObject::connect(&idle, &QTimer::timeout, reply, &QNetworkReply::abort);
    idle.start(gTimeoutMs.loadRelaxed());
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (reply->error() != QNetworkReply::NoError) return -1;
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

struct Answer {
    int status = -1;
    QByteArray body;
};

// One signed request of an end point; blocks its thread. The answer is capped.
Answer Call(long endPoint, const char* method, const QByteArray& path, const QUrlQuery& query = QUrlQuery())
{
    EndPoint point;
    Session session;
    {
        QMutexLocker lock(&gMutex);
        auto e = gEndPoints.constFind(endPoint);
        if (e == gEndPoints.constEnd()) return {};
        auto s = gSessions.constFind(e->session);
        if (s == gSessions.constEnd() || !s->loggedIn) return {};
        point = *e;
        session = *s;
    }
    if (!QCoreApplication::instance()) return {};
    QUrl url(QString::fromUtf8(point.address + "/v1/" + point.service + path));
    if (!query.isEmpty()) url.setQuery(query);
    QNetworkRequest request;
    if (!Sign(session, url.toEncoded(), method, request)) return {};
    QNetworkAccessManager& manager = ThreadManager();
    QNetworkReply* reply = manager.sendCustomRequest(request, method);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxAnswerBytes) reply->abort();
    });
    Answer answer;
    answer.status = Await(reply);
    if (answer.status >= 0) answer.body = reply->read(kMaxAnswerBytes);
    delete reply;
    return answer;
}

QByteArray PathPiece(const char* id)
{
    const QByteArray text(id ? id : "");
    return text.isEmpty() ? QByteArray("root") : QUrl::toPercentEncoding(QString::fromUtf8(text));
}

struct Node {
    QByteArray description, name, id, parent, kind;
    unsigned long long size = 0;
};

// <Contents><Node id= name= parent= size= type="file|folder"><Description>text</Description>
// </Node>...</Contents>; the description text is handed on as it stands.
bool ParseNodes(const QByteArray& body, std::vector<Node>& nodes)
{
    QXmlStreamReader reader(body);
    if (!reader.readNextStartElement() || (reader.name() != QLatin1String("Contents") && reader.name() != QLatin1String("Node")))
        return false;
    const bool single = reader.name() == QLatin1String("Node");
    auto readNode = [&reader, &nodes]() {
        Node node;
        const QXmlStreamAttributes a = reader.attributes();
        node.id = a.value("id").toUtf8();
        node.name = a.value("name").toUtf8();
        node.parent = a.value("parent").toUtf8();
        node.kind = a.value("type").toUtf8();
        bool ok = false;
        node.size = a.value("size").toULongLong(&ok);
        if (!ok) node.size = 0;
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("Description")) {
                node.description = reader.readElementText(QXmlStreamReader::SkipChildElements).toUtf8();
            } else {
                reader.skipCurrentElement();
            }
        }
        if (!node.id.isEmpty()) nodes.push_back(node);
    };
    if (single) {
        readNode();
    } else {
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("Node"))
                readNode();
            else
                reader.skipCurrentElement();
        }
    }
    return !reader.hasError();
}

void Report(const Node& node, Kobaweb_NodeCallback callback, void* context)
{
    if (!callback) return;
    const QByteArray file = node.kind == "file" ? QByteArray("file") : QByteArray();
    callback(context, 0, 0, node.description.constData(), node.name.constData(), "", node.id.constData(), node.parent.constData(),
             "", "", "", "", "", file.constData(), node.size);
}

int List(long endPoint, const char* folderId, Kobaweb_NodeCallback callback, void* context, const char* filter)
{
    QUrlQuery query;
    if (filter && *filter) query.addQueryItem("filter", QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(filter))));
    const Answer answer = Call(endPoint, "GET", "/folders/" + PathPiece(folderId) + "/contents", query);
    std::vector<Node> nodes;
    if (answer.status / 100 != 2 || !ParseNodes(answer.body, nodes)) return -1;
    for (const Node& node : nodes) Report(node, callback, context);
    return static_cast<int>(nodes.size());
}

constexpr qint64 kDownloadBufferBytes = 4 * 1024 * 1024;
constexpr qint64 kDownloadBacklogBytes = 64 * 1024 * 1024;
constexpr qint64 kDiskBlockBytes = 1024 * 1024;

// Writes all of the bytes, through short writes and interruptions.
bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Moves what the reply holds to the file through one reused block.
bool DrainTo(QNetworkReply* reply, int fd, QByteArray& block)
{
    if (block.size() != kDiskBlockBytes) block = QByteArray(int(kDiskBlockBytes), Qt::Uninitialized);
    while (reply->bytesAvailable() > 0) {
        const qint64 got = reply->read(block.data(), block.size());
        if (got < 0) return false;
        if (got == 0) break;
        if (!WriteAll(fd, block.constData(), got)) return false;
    }
    return true;
}

// Writes all of the bytes at an offset of the file.
bool WriteAllAt(int fd, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, static_cast<size_t>(size), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// Files from this size come over several connections at once, each fetching its own range
// of the file on a thread and a network manager of its own: one connection's decryption and
// copies would keep a single network thread busy for the whole transfer.
constexpr qint64 kRangedDownloadBytes = 32 * 1024 * 1024;
constexpr int kDownloadParts = 4;

enum class PartEnd { Done, NotRanged, Stopped, Failed };

// "bytes first-last/total"
bool ParseContentRange(const QByteArray& text, qint64& first, qint64& last, qint64& total)
{
    const QByteArray value = text.trimmed();
    if (!value.startsWith("bytes ")) return false;
    const int dash = value.indexOf('-'), slash = value.indexOf('/');
    if (dash < 0 || slash < dash) return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    first = value.mid(6, dash - 6).trimmed().toLongLong(&ok1);
    last = value.mid(dash + 1, slash - dash - 1).trimmed().toLongLong(&ok2);
    total = value.mid(slash + 1).trimmed().toLongLong(&ok3);
    return ok1 && ok2 && ok3;
}

// Fetches bytes [begin, end) of a file of total bytes to their place in the file; stops
// when stop is set. NotRanged: the server answered, but not with exactly that range.
PartEnd FetchPart(QNetworkRequest request, int fd, qint64 begin, qint64 end, qint64 total, const std::atomic<bool>& stop,
                  std::atomic<qint64>& received)
{
    QNetworkAccessManager manager;
    manager.setCookieJar(new NoCookieJar);
    // Ranges count the file's own bytes, not those of a compressed answer.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Range", "bytes=" + QByteArray::number(begin) + "-" + QByteArray::number(end - 1));
    QNetworkReply* reply = manager.get(request);
    enum { Unchecked, Ranged, Other } answer = Unchecked;
    bool failed = false, stopped = false;
    qint64 offset = begin;
    QByteArray block;
    auto checkAnswer = [&] {
        if (answer != Unchecked || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) return;
        qint64 first = -1, last = -1, size = -1;
        answer = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 206 &&
                         ParseContentRange(reply->rawHeader("Content-Range"), first, last, size) && first == begin && last == end - 1 &&
                         size == total
                     ? Ranged
                     : Other;
        if (answer == Other) reply->abort();
    };
    // Moves what the reply holds to its place, never past the end of the range.
    auto drain = [&] {
        if (block.size() != kDiskBlockBytes) block = QByteArray(int(kDiskBlockBytes), Qt::Uninitialized);
        while (reply->bytesAvailable() > 0) {
            const qint64 got = reply->read(block.data(), qMin<qint64>(block.size(), end - offset + 1));
            if (got < 0 || offset + got > end || !WriteAllAt(fd, block.constData(), got, offset)) return false;
            if (got == 0) break;
            offset += got;
        }
        return true;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkAnswer);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 done, qint64) { received.store(done); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        checkAnswer();
        // The parts share the backlog that a whole download may pile up.
        if (reply->readBufferSize() == 0 && reply->bytesAvailable() > kDownloadBacklogBytes / kDownloadParts)
            reply->setReadBufferSize(kDownloadBufferBytes);
        if (answer != Ranged || failed || reply->bytesAvailable() < kDiskBlockBytes) return;
        if (!drain()) {
            failed = true;
            reply->abort();
        }
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, reply, [&] {
        if (!stop.load() || stopped) return;
        stopped = true;
        reply->abort();
    });
    watch.start(20);
    const int status = Await(reply);
    checkAnswer();
    if (answer == Ranged && status == 206 && !failed && !stopped && !drain()) failed = true;
    delete reply;
    if (answer == Other) return PartEnd::NotRanged;
    if (stopped) return PartEnd::Stopped;
    return !failed && answer == Ranged && status == 206 && offset == end ? PartEnd::Done : PartEnd::Failed;
}

enum class RangedEnd { Done, NotRanged, Failed };

// The file in parts, each on its own thread; progress is reported from the calling thread.
// NotRanged: the server did not answer with the ranges asked for, the file is to be fetched whole.
RangedEnd FetchInParts(const std::vector<QNetworkRequest>& requests, int fd, qint64 total, const std::function<bool(qint64, qint64)>& report)
{
    std::atomic<bool> stop(false);
    std::unique_ptr<std::atomic<qint64>[]> received(new std::atomic<qint64>[kDownloadParts]);
    std::vector<PartEnd> ends(kDownloadParts, PartEnd::Failed);
    std::vector<std::unique_ptr<QThread>> threads;
    // Rounded up without adding to the size: a size near the largest number would wrap round.
    const qint64 step = total / kDownloadParts + (total % kDownloadParts != 0 ? 1 : 0);
    QEventLoop loop;
    int running = 0;
    for (int i = 0; i < kDownloadParts; ++i) {
        received[i].store(0);
        const qint64 begin = step * i;
        if (begin >= total) continue;
        const qint64 end = begin + qMin(step, total - begin);
        threads.emplace_back(QThread::create([&, i, begin, end] {
            ends[i] = FetchPart(requests[i], fd, begin, end, total, stop, received[i]);
        }));
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&, i] {
            // A part that did not come stops the others at once.
            if (ends[i] != PartEnd::Done) stop.store(true);
            if (--running == 0) loop.quit();
        });
        ++running;
        threads.back()->start();
    }
    bool aborted = false;
    qint64 reported = -1;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
        qint64 done = 0;
        for (int i = 0; i < kDownloadParts; ++i) done += received[i].load();
        if (done == reported || done >= total || stop.load()) return;
        reported = done;
        if (!report(done, total)) {
            aborted = true;
            stop.store(true);
        }
    });
    pace.start(50);
    if (running > 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
    for (auto& thread : threads) thread->wait();
    bool notRanged = false;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        if (ends[i] == PartEnd::Failed) return RangedEnd::Failed;
        notRanged = notRanged || ends[i] == PartEnd::NotRanged;
    }
    if (notRanged && !aborted) return RangedEnd::NotRanged;
    if (aborted || stop.load()) return RangedEnd::Failed;
    return report(total, total) ? RangedEnd::Done : RangedEnd::Failed;
}

// A signed transfer streamed from (upload) or to (download) a local file; progress may abort.
int Stream(long endPoint, const char* method, const QByteArray& path, const QUrlQuery& query, const QString& uploadFrom,
           const QList<QPair<QByteArray, QByteArray>>& headers, const QString& downloadTo, void* context,
           Kobaweb_ProgressCallback progress, std::vector<Node>* answerNodes, qint64 downloadSize = -1)
{
    EndPoint point;
    Session session;
    {
        QMutexLocker lock(&gMutex);
        auto e = gEndPoints.constFind(endPoint);
        if (e == gEndPoints.constEnd()) return -1;
        auto s = gSessions.constFind(e->session);
        if (s == gSessions.constEnd() || !s->loggedIn) return -1;
        point = *e;
        session = *s;
    }
    if (!QCoreApplication::instance()) return -1;
    QUrl url(QString::fromUtf8(point.address + "/v1/" + point.service + path));
    if (!query.isEmpty()) url.setQuery(query);
    QNetworkRequest request;
    if (!Sign(session, url.toEncoded(), method, request)) return -1;
    for (const auto& header : headers) request.setRawHeader(header.first, header.second);

    QFile source(uploadFrom);
    if (!uploadFrom.isEmpty()) {
        if (!source.open(QIODevice::ReadOnly)) return -1;
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        request.setHeader(QNetworkRequest::ContentLengthHeader, source.size());
    }
    int target = -1;
    if (!downloadTo.isEmpty()) {
        target = ::open(QFile::encodeName(downloadTo).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (target < 0) return -1;
    }
    QNetworkReply* reply = nullptr;
    bool aborted = false, writeFailed = false;
    qint64 reported = -1;
    auto report = [&](qint64 done, qint64 total) {
        // Qt closes an upload with a (0, 0) report; it carries nothing. A download started over
        // whole after its parts reports nothing below what it reported already.
        if ((done == 0 && total == 0) || (target >= 0 && done <= reported && done != total)) return;
        reported = qMax(reported, done);
        if (progress && done >= 0 && progress(context, 0, 0, static_cast<unsigned long long>(done), static_cast<unsigned long long>(qMax<qint64>(total, 0))) == 1) {
            aborted = true;
            if (reply) reply->abort();
        }
    };
    auto removeTarget = [&] {
        // Only the file this download created is removed, never one that was there before.
        ::close(target);
        ::unlink(QFile::encodeName(downloadTo).constData());
    };
    if (target >= 0 && downloadSize >= kRangedDownloadBytes) {
        std::vector<QNetworkRequest> parts(kDownloadParts, request);
        bool signedAll = true;
        for (QNetworkRequest& part : parts) signedAll = signedAll && Sign(session, url.toEncoded(), method, part);
        auto reportPart = [&](qint64 done, qint64 total) {
            report(done, total);
            return !aborted;
        };
        const RangedEnd end = signedAll ? FetchInParts(parts, target, downloadSize, reportPart) : RangedEnd::Failed;
        if (end == RangedEnd::Done) {
            if (::close(target) == 0) return 1;
            ::unlink(QFile::encodeName(downloadTo).constData());
            return -1;
        }
        // A server that does not serve the ranges sends the file whole.
        if (end == RangedEnd::Failed || ::ftruncate(target, 0) != 0) {
            removeTarget();
            return -1;
        }
    }
    QNetworkAccessManager& manager = ThreadManager();
    reply = manager.sendCustomRequest(request, method, uploadFrom.isEmpty() ? nullptr : &source);
    QByteArray answer;
    QByteArray block;
    if (!uploadFrom.isEmpty()) QObject::connect(reply, &QNetworkReply::uploadProgress, reply, report);
    if (target >= 0) {
        // A download's progress comes once per network chunk; its listeners hear of it at most
        // every 50 ms, and always of the first and the last bytes.
        QElapsedTimer sinceReport;
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 done, qint64 total) {
            if (sinceReport.isValid() && done != total && sinceReport.elapsed() < 50) return;
            sinceReport.start();
            report(done, total);
        });
        // The body arrives in pieces of a few kilobytes: it goes to the disk a block at a time.
        // Unbounded buffering lets the network thread read on without waiting for each block
        // to be taken; once the disk falls behind by a backlog, the buffer is bounded and the
        // network thread waits for the disk instead of piling up the body.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
            if (reply->readBufferSize() == 0 && reply->bytesAvailable() > kDownloadBacklogBytes)
                reply->setReadBufferSize(kDownloadBufferBytes);
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 != 2) return;
            if (reply->bytesAvailable() < kDiskBlockBytes) return;
            if (!DrainTo(reply, target, block)) {
                writeFailed = true;
                reply->abort();
            }
        });
    } else {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
            answer += reply->read(kMaxAnswerBytes);
            if (answer.size() > kMaxAnswerBytes) reply->abort();
        });
    }
    const int status = Await(reply);
    if (target >= 0 && status / 100 == 2) {
        if (!writeFailed && !DrainTo(reply, target, block)) writeFailed = true;
    } else {
        answer += reply->read(kMaxAnswerBytes);
    }
    delete reply;
    if (target >= 0 && (aborted || writeFailed || status / 100 != 2)) {
        removeTarget();
        return -1;
    }
    if (target >= 0 && ::close(target) != 0) {
        ::unlink(QFile::encodeName(downloadTo).constData());
        return -1;
    }
    if (aborted || status / 100 != 2) return -1;
    if (answerNodes && (!ParseNodes(answer, *answerNodes) || answerNodes->empty())) return -1;
    return 1;
}

} // namespace

extern "C" {

int Kobaweb_Config_setServerAddresses(Kobaweb_Service_Deployment deployment, const char* authAddress, const char* storageAddress)
{
    const QByteArray auth(authAddress ? authAddress : ""), storage(storageAddress ? storageAddress : "");
    if (!IsHttps(auth) || !IsHttps(storage)) return -1;
    QMutexLocker lock(&gMutex);
    // Addresses handed out earlier stay valid: replaced ones are kept.
    static QList<Deployment> retired;
    auto it = gDeployments.constFind(deployment);
    if (it != gDeployments.constEnd()) {
        if (it->auth == auth && it->storage == storage) return 1;
        retired.append(*it);
    }
    gDeployments[deployment] = Deployment{auth, storage};
    return 1;
}

void Kobaweb_Config_setRequestTimeout(int milliseconds) { gTimeoutMs.storeRelaxed(qMax(1, milliseconds)); }

const char* Kobaweb_Auth_getServerAddress(Kobaweb_Service_Deployment deployment)
{
    QMutexLocker lock(&gMutex);
    auto it = gDeployments.constFind(deployment);
    return it == gDeployments.constEnd() ? "" : it->auth.constData();
}

const char* Kobaweb_Storage_getServerAddress(Kobaweb_Service_Deployment deployment)
{
    QMutexLocker lock(&gMutex);
    auto it = gDeployments.constFind(deployment);
    return it == gDeployments.constEnd() ? "" : it->storage.constData();
}

long Kobaweb_Auth_openExternalSession(Kobaweb_SignCallback sign, const char* serverAddress)
{
    const QByteArray address(serverAddress ? serverAddress : "");
    if (!sign || !IsHttps(address)) return -1;
    QMutexLocker lock(&gMutex);
    const long id = gNextSession++;
    gSessions.insert(id, Session{sign, address, false});
    return id;
}

int Kobaweb_Auth_completeLogin(long session, void*, void*)
{
    Session copy;
    {
        QMutexLocker lock(&gMutex);
        auto it = gSessions.constFind(session);
        if (it == gSessions.constEnd()) return -1;
        copy = *it;
    }
    if (!QCoreApplication::instance()) return -1;
    QNetworkRequest request;
    if (!Sign(copy, copy.address + "/session", "GET", request)) return -1;
    QNetworkAccessManager& manager = ThreadManager();
    QNetworkReply* reply = manager.get(request);
    const int status = Await(reply);
    delete reply;
    if (status / 100 != 2) return -1;
    QMutexLocker lock(&gMutex);
    auto it = gSessions.find(session);
    if (it == gSessions.end()) return -1;
    it->loggedIn = true;
    return 0;
}

int Kobaweb_Auth_isUserLoggedIn(long session)
{
    QMutexLocker lock(&gMutex);
    auto it = gSessions.constFind(session);
    return it != gSessions.constEnd() && it->loggedIn ? 1 : 0;
}

void Kobaweb_Auth_closeSession(long session)
{
    QMutexLocker lock(&gMutex);
    gSessions.remove(session);
}

long Kobaweb_Storage_createEndPoint(long session, const char* address, void*, const char* service, void*, void*)
{
    const QByteArray where(address ? address : ""), name(service ? service : "");
    if (!IsHttps(where) || name.isEmpty()) return -1;
    QMutexLocker lock(&gMutex);
    if (!gSessions.contains(session)) return -1;
    const long id = gNextEndPoint++;
    gEndPoints.insert(id, EndPoint{session, where, QUrl::toPercentEncoding(QString::fromUtf8(name))});
    return id;
}

void Kobaweb_Storage_destroyEndPoint(long endPoint)
{
    QMutexLocker lock(&gMutex);
    gEndPoints.remove(endPoint);
}

int Kobaweb_Storage_listContents(long endPoint, const char* folderId, Kobaweb_NodeCallback callback, void* context)
{
    return List(endPoint, folderId, callback, context, nullptr);
}

int Kobaweb_Storage_listFilteredContents(long endPoint, const char* folderId, Kobaweb_NodeCallback callback, void* context,
                                         const char* filter)
{
    return List(endPoint, folderId, callback, context, filter);
}

int Kobaweb_Storage_getFileInfo(long endPoint, const char* fileId, Kobaweb_NodeCallback callback, void* context)
{
    if (!fileId || !*fileId) return -1;
    const Answer answer = Call(endPoint, "GET", "/nodes/" + PathPiece(fileId));
    std::vector<Node> nodes;
    if (answer.status / 100 != 2 || !ParseNodes(answer.body, nodes) || nodes.size() != 1) return -1;
    Report(nodes.front(), callback, context);
    return 1;
}

int Kobaweb_Storage_createFolder(long endPoint, const char* parentId, const char* name, Kobaweb_NodeCallback created, void* context)
{
    if (!name || !*name) return -1;
    QUrlQuery query;
    query.addQueryItem("name", QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(name))));
    const Answer answer = Call(endPoint, "POST", "/folders/" + PathPiece(parentId) + "/folders", query);
    std::vector<Node> nodes;
    if (answer.status / 100 != 2 || !ParseNodes(answer.body, nodes) || nodes.size() != 1) return -1;
    Report(nodes.front(), created, context);
    return 1;
}

int Kobaweb_Storage_remove(long endPoint, const char* folderId, const char* fileId, int toTrash)
{
    const char* target = fileId && *fileId ? fileId : folderId;
    if (!target || !*target) return -1;
    QUrlQuery query;
    query.addQueryItem("trash", toTrash ? "1" : "0");
    const Answer answer = Call(endPoint, "DELETE", "/nodes/" + PathPiece(target), query);
    return answer.status / 100 == 2 ? 1 : -1;
}

int Kobaweb_Storage_updateFile(long endPoint, const char* folderId, const char* fileId, const char* newName, void*, void*, void*,
                               int operation, const char* localPath, void*, void*, void*, void*)
{
    if (operation != 2 || !fileId || !*fileId) return -1;
    if (localPath) {
        if (!folderId || !*folderId) return -1;
        QUrlQuery query;
        if (newName && *newName) query.addQueryItem("name", QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(newName))));
        return Stream(endPoint, "PUT", "/nodes/" + PathPiece(fileId) + "/content", query, QString::fromUtf8(localPath), {}, nullptr,
                      nullptr, nullptr, nullptr);
    }
    if (!newName || !*newName) return -1;
    QUrlQuery query;
    query.addQueryItem("name", QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(newName))));
    const Answer answer = Call(endPoint, "PUT", "/nodes/" + PathPiece(fileId), query);
    return answer.status / 100 == 2 ? 1 : -1;
}

int Kobaweb_Storage_uploadFiles(long endPoint, const char* folderId, const char* const* localPaths, const char* const* names,
                                const char* const* headers, int count, void* context, Kobaweb_ProgressCallback progress,
                                void* createdContext, Kobaweb_NodeCallback created)
{
    if (!localPaths || count < 1) return -1;
    for (int i = 0; i < count; ++i) {
        if (!localPaths[i] || !*localPaths[i]) return -1;
        const QString path = QString::fromUtf8(localPaths[i]);
        const QString name = names && names[i] && *names[i] ? QString::fromUtf8(names[i]) : QFileInfo(path).fileName();
        QUrlQuery query;
        query.addQueryItem("name", QString::fromUtf8(QUrl::toPercentEncoding(name)));
        QList<QPair<QByteArray, QByteArray>> extra;
        if (headers && headers[i]) {
            const QByteArray header(headers[i]);
            const int colon = header.indexOf(':');
            if (colon <= 0) return -1;
            extra.append(qMakePair(header.left(colon).trimmed(), header.mid(colon + 1).trimmed()));
        }
        std::vector<Node> nodes;
        if (Stream(endPoint, "POST", "/folders/" + PathPiece(folderId) + "/files", query, path, extra, QString(), context, progress,
                   &nodes) != 1)
            return -1;
        Report(nodes.front(), created, createdContext);
    }
    return 1;
}

int Kobaweb_Storage_downloadFileById(long endPoint, const char* fileId, const char* folder, const char* name, void* context,
                                     Kobaweb_ProgressCallback progress, void*, Kobaweb_NodeCallback)
{
    if (!fileId || !*fileId || !folder || !name || !*name) return -1;
    const QString target = QDir(QString::fromUtf8(folder)).filePath(QString::fromUtf8(name));
    // The file's size tells whether it comes in parts; without it, it comes whole.
    qint64 size = -1;
    const Answer info = Call(endPoint, "GET", "/nodes/" + PathPiece(fileId));
    std::vector<Node> nodes;
    if (info.status / 100 == 2 && ParseNodes(info.body, nodes) && nodes.size() == 1 && nodes.front().kind == "file")
        size = qint64(qMin<unsigned long long>(nodes.front().size, std::numeric_limits<qint64>::max()));
    // A failed download removes what it wrote itself; a file already at the target stays.
    return Stream(endPoint, "GET", "/nodes/" + PathPiece(fileId) + "/content", QUrlQuery(), QString(), {}, target, context, progress,
                  nullptr, size);
}

} // extern "C"
