#include "io/package/MeshIOService.h"
#include "io/exchange/PictureStructure.h"
#include "io/package/TextureTemporary.h"

#include "objects/FileUtil.h"
#include "objects/Util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSemaphore>

#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_pipeline.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace Zenthor { namespace IO {

using Objects::FileUtil;
using Objects::Box;
using Objects::Group;
using Objects::Model;
using Objects::Node;
using Objects::Vector3;
using Objects::Util;

namespace {
// Groups read ahead of the handler: enough for every processor to prepare one while the
// handler takes others, and a bound on the memory of a streamed load.
int ReadAhead()
{
    static const int count = std::max(4, std::min(32, 2 * int(std::thread::hardware_concurrency())));
    return count;
}
// Largest file read whole as a texture.
const qint64 kMaxTextureFileSize = qint64(1) << 30;

QString ToQ(const std::wstring& text) { return QString::fromStdWString(text); }

// Loader calls on the reading paths: an exception thrown by a loader is a corrupt file,
// never the end of the thread or of the process.
std::string ExceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

Model* GuardedLoadStream(IFileLoader* loader, const std::wstring& path, MeshStatus& status, LoadReport& report,
                         Topology::ReadProgress* progress = nullptr)
{
    try {
        return progress ? loader->LoadStreamCounted(path, status, progress) : loader->LoadStream(path, status);
    } catch (...) {
        const std::string what = ExceptionText(std::current_exception());
        report.ReportFailure(what);
        status = Corrupted;
        try {
            loader->UnloadStream();
        } catch (...) {
        }
        return nullptr;
    }
}

Group* GuardedReadGroup(IFileLoader* loader, LoadReport& report)
{
    try {
        return loader->ReadGroup();
    } catch (...) {
        report.ReportFailure(ExceptionText(std::current_exception()));
        return nullptr;
    }
}

// The loader of one load: the registered loader's own one for it, or the registered loader
// itself when it makes none; null when making one failed.
IFileLoader* OpenLoad(IFileLoader* registered, LoadReport& report, std::unique_ptr<IFileLoader>& own)
{
    try {
        own = registered->NewLoad(report);
    } catch (...) {
        report.ReportFailure(ExceptionText(std::current_exception()));
        return nullptr;
    }
    return own ? own.get() : registered;
}

void TellOutcome(MeshStreamingHandler* handler, MeshStatus status, const LoadReport& report)
{
    if (!handler)
        return;
    handler->Reported(report);
    handler->Finished(status);
}

bool GuardedEndOfStream(IFileLoader* loader)
{
    try {
        return loader->EndOfStream();
    } catch (...) {
        return true;
    }
}

// A handler that fails to prepare a group leaves it to NodeLoaded as it was read.
void GuardedPrepareNode(MeshStreamingHandler* handler, Group* group)
{
    try {
        handler->PrepareNode(group);
    } catch (...) {
        group->prepared.reset();
    }
}

void GuardedUnloadStream(IFileLoader* loader)
{
    try {
        loader->UnloadStream();
    } catch (...) {
    }
}

std::FILE* OpenUtf8(const std::wstring& path, const char* mode)
{
    return std::fopen(QFile::encodeName(ToQ(path)).constData(), mode);
}

std::vector<std::wstring> SplitExtensions(const wchar_t* list)
{
    std::vector<std::wstring> out;
    std::wstring item;
    for (const wchar_t* c = list ? list : L""; ; ++c) {
        if (*c == L',' || *c == L'\0') {
            out.push_back(item);
            item.clear();
            if (*c == L'\0')
                break;
        } else {
            item += *c;
        }
    }
    return out;
}

// A loader's or writer's own extension equals this one, ignoring case; none counts as empty.
template <typename Handler>
bool OwnExtensionIs(const Handler* handler, const std::wstring& extension)
{
    const wchar_t* own = handler->FileExtension();
    return Util::CaseInsensitiveCompare(own ? own : L"", extension);
}

// Removes the handler from the list; false when it was not there.
template <typename Handler>
bool EraseHandler(std::vector<Handler*>& handlers, Handler* handler)
{
    auto found = std::find(handlers.begin(), handlers.end(), handler);
    if (found == handlers.end())
        return false;
    handlers.erase(found);
    return true;
}

// Extensions are taken from the file name only, never from a folder.
std::wstring ExtensionOf(const std::wstring& path)
{
    return FileUtil::GetFileExtension(FileUtil::GetFileNameFromFilePath(path));
}

// Same file whatever the spelling of the path.
QString CanonicalOrClean(const std::wstring& path)
{
    const QFileInfo info(ToQ(path));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}

std::wstring WideFileName(const QString& name)
{
    std::wstring out;
    out.reserve(std::size_t(name.size()));
    for (int i = 0; i < name.size(); ++i) {
        const ushort u = name.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out.push_back(wchar_t(QChar::surrogateToUcs4(u, name.at(i + 1).unicode())));
            ++i;
        } else {
            out.push_back(wchar_t(u));
        }
    }
    return out;
}

bool IsPictureFile(const std::wstring& path)
{
    const QFileInfo info(ToQ(path));
    if (path.empty() || !info.isFile() || !info.isReadable() || !PictureStructureIsSound(info.absoluteFilePath()))
        return false;
    QImageReader reader(info.absoluteFilePath());
    reader.setDecideFormatFromContent(true);
    return reader.canRead() && reader.size().isValid();
}

// ---- IFileLoader ----------------------------------------------------------------------

bool IFileLoader::CanLoadFile(const std::wstring& path) const
{
    const wchar_t* extensions = FileExtension();
    return Util::CaseInsensitiveCompare(ExtensionOf(path), extensions ? extensions : L"");
}

// ---- MeshFileInfo ---------------------------------------------------------------------

MeshFileInfo::MeshFileInfo() = default;

MeshFileInfo::MeshFileInfo(const std::wstring& path)
{
    Init(path);
}

MeshFileInfo::~MeshFileInfo()
{
    Unlock();
}

void MeshFileInfo::Init(const std::wstring& path)
{
    Unlock();
    m_path = path;
    m_exists = FileUtil::FileExists(path);
    m_readable = m_exists && FileUtil::FileIsReadable(path);
    m_writable = !path.empty() && FileUtil::FileIsWritable(path);
    if (!m_loader)
        m_loader = GetMeshIOService()->FindLoaderForFile(path);
    m_writer = GetMeshIOService()->FindWriterForFile(path);
    Lock();
}

void MeshFileInfo::ChangeFile(const std::wstring& path)
{
    if (QDir::cleanPath(ToQ(path)) == QDir::cleanPath(ToQ(m_path)))
        return;
    m_originalPath = m_path;
    Init(path);
}

void MeshFileInfo::Refresh()
{
    m_loader = nullptr;
    m_originalPath.clear();
    Init(m_path);
}

void MeshFileInfo::RestoreOriginalFile()
{
    if (m_originalPath.empty())
        return;
    const std::wstring original = m_originalPath;
    Init(original);
    m_originalPath.clear();
}

void MeshFileInfo::Lock()
{
    if (m_lock || m_path.empty() || !m_writable)
        return;
    m_lock = OpenUtf8(m_path, "r");
}

void MeshFileInfo::Unlock()
{
    if (m_lock)
        std::fclose(m_lock);
    m_lock = nullptr;
}

// ---- IOLoadThread ---------------------------------------------------------------------

// One streamed load: its loader, its report and its reader. The report is written by the
// load's thread, then by the reader, and read once the reader has been joined.
struct LoadSession {
    QSemaphore room{ReadAhead()};
    std::atomic<bool> stop{false};
    IOLoadThread* reader = nullptr;
    MeshStreamingHandler* handler = nullptr; // prepares the groups on the reader's threads
    bool nullPending = false; // the reader handed over a null group
    int delivered = 0;
    LoadReport report;
    std::unique_ptr<IFileLoader> own; // the load's own loader, destroyed before the report it tells
    IFileLoader* loader = nullptr;    // own, or the registered loader that makes none
};

IOLoadThread::IOLoadThread(std::shared_ptr<LoadSession> session) : QThread(nullptr), m_session(std::move(session)) {}

// Groups are read one after another, prepared by the handler on several threads at once, and
// handed over in the order they were read; at most ReadAhead() wait for the handler.
void IOLoadThread::run()
{
    LoadSession& session = *m_session;
    IFileLoader* loader = session.loader;
    bool ended = false;
    const auto read = [&](tbb::flow_control& control) -> Group* {
        ended = ended || session.stop.load() || GuardedEndOfStream(loader);
        if (ended) {
            control.stop();
            return nullptr;
        }
        Group* group = GuardedReadGroup(loader, session.report);
        ended = !group; // a damaged record ends the stream; its null is handed over
        return group;
    };
    const auto prepare = [&](Group* group) -> Group* {
        if (group && session.handler && !session.stop.load())
            GuardedPrepareNode(session.handler, group);
        return group;
    };
    const auto handOver = [&](Group* group) {
        session.room.acquire();
        if (session.stop.load()) {
            delete group;
            session.room.release(); // the next group waiting here ends as well
            return;
        }
        emit processGroup(group);
    };
    try {
        tbb::parallel_pipeline(std::size_t(ReadAhead()),
                               tbb::make_filter<void, Group*>(tbb::filter_mode::serial_in_order, read) &
                                   tbb::make_filter<Group*, Group*>(tbb::filter_mode::parallel, prepare) &
                                   tbb::make_filter<Group*, void>(tbb::filter_mode::serial_in_order, handOver));
    } catch (...) {
        // The stages guard what they call; a pipeline that could not run ends the stream.
        session.report.ReportFailure(ExceptionText(std::current_exception()));
        if (!session.stop.load())
            emit processGroup(nullptr);
    }
    GuardedUnloadStream(loader);
}

void IOLoadThread::stop()
{
    m_session->stop.store(true);
    m_session->room.release();
}

// ---- MeshIOService --------------------------------------------------------------------

MeshIOService* GetMeshIOService()
{
    static MeshIOService service;
    return &service;
}

MeshIOService::MeshIOService() : QObject(nullptr), m_current(std::make_shared<MeshFileInfo>()) {}

MeshIOService::~MeshIOService() = default;

bool MeshIOService::RegisterFileLoader(IFileLoader* loader)
{
    if (!loader)
        return false;
    m_loaders.push_back(loader);
    return true;
}

bool MeshIOService::DeregisterFileLoader(IFileLoader* loader)
{
    return EraseHandler(m_loaders, loader);
}

void MeshIOService::DeregisterFileLoaderWithExtension(const std::wstring& extension)
{
    m_loaders.erase(std::remove_if(m_loaders.begin(), m_loaders.end(),
                                   [&](IFileLoader* loader) { return OwnExtensionIs(loader, extension); }),
                    m_loaders.end());
}

bool MeshIOService::RegisterFileWriter(IFileWriter* writer)
{
    if (!writer)
        return false;
    const wchar_t* extension = writer->FileExtension();
    const std::wstring wanted = extension ? extension : L"";
    for (IFileWriter* existing : m_writers) {
        if (OwnExtensionIs(existing, wanted))
            return false;
    }
    m_writers.push_back(writer);
    return true;
}

bool MeshIOService::DeregisterFileWriter(IFileWriter* writer)
{
    return EraseHandler(m_writers, writer);
}

bool MeshIOService::DeregisterFileWriterWithExtension(const std::wstring& extension)
{
    for (auto it = m_writers.begin(); it != m_writers.end(); ++it) {
        if (OwnExtensionIs(*it, extension)) {
            m_writers.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<IFileLoader*> MeshIOService::FindLoadersForFile(const std::wstring& path) const
{
    std::vector<IFileLoader*> out;
    const std::wstring extension = ExtensionOf(path);
    if (extension.empty())
        return out;
    for (IFileLoader* loader : m_loaders) {
        for (const std::wstring& item : SplitExtensions(loader->FileExtension())) {
            if (Util::CaseInsensitiveCompare(item, extension)) {
                out.push_back(loader);
                break;
            }
        }
    }
    return out;
}

IFileLoader* MeshIOService::FindLoaderForFile(const std::wstring& path) const
{
    const std::vector<IFileLoader*> candidates = FindLoadersForFile(path);
    if (candidates.empty())
        return nullptr;
    // A folder, pipe or device under a mesh name is no mesh file; opening a pipe to probe it
    // would wait for a writer for good.
    const QFileInfo info(ToQ(path));
    if (info.exists() && !info.isFile())
        return nullptr;
    if (candidates.size() == 1)
        return candidates.front();
    for (IFileLoader* loader : candidates)
        if (loader->CanLoadFile(path))
            return loader;
    return nullptr;
}

IFileWriter* MeshIOService::FindWriterForFile(const std::wstring& path) const
{
    const std::wstring extension = ExtensionOf(path);
    if (extension.empty())
        return nullptr;
    for (IFileWriter* writer : m_writers) {
        if (OwnExtensionIs(writer, extension))
            return writer;
    }
    return nullptr;
}

std::shared_ptr<MeshFileInfo> MeshIOService::currentFile() const
{
    std::lock_guard<std::mutex> lock(m_currentLock);
    return m_current;
}

void MeshIOService::replaceCurrentFile(std::shared_ptr<MeshFileInfo> file)
{
    std::shared_ptr<MeshFileInfo> old;
    {
        std::lock_guard<std::mutex> lock(m_currentLock);
        old = std::move(m_current);
        m_current = std::move(file);
    }
    // The old record (and its lock on the file) goes with its last user, outside the lock.
}

void MeshIOService::closeIfCurrent(const std::shared_ptr<MeshFileInfo>& file)
{
    auto empty = std::make_shared<MeshFileInfo>();
    std::shared_ptr<MeshFileInfo> old;
    {
        std::lock_guard<std::mutex> lock(m_currentLock);
        if (m_current != file)
            return;
        old = std::move(m_current);
        m_current = std::move(empty);
    }
}

std::wstring MeshIOService::GetCurrentlyLoadedMeshPath() const
{
    const std::shared_ptr<MeshFileInfo> file = currentFile();
    return file->OriginalFileName().empty() ? file->FileName() : file->OriginalFileName();
}

void MeshIOService::CloseCurrentlyLoadedMesh()
{
    replaceCurrentFile(std::make_shared<MeshFileInfo>());
}

bool MeshIOService::IsCurrentFile(const std::wstring& path) const
{
    const std::shared_ptr<MeshFileInfo> file = currentFile();
    const std::wstring current = file->OriginalFileName().empty() ? file->FileName() : file->OriginalFileName();
    if (path == current || file->FileName() == path)
        return true;
    if (current.empty())
        return false;
    const QString target = CanonicalOrClean(path);
    return target == CanonicalOrClean(current) || target == CanonicalOrClean(file->FileName());
}

// ---- Streamed load ----------------------------------------------------------------------

void MeshIOService::LoadMeshWithStreamingHandler(const std::wstring& path, MeshStreamingHandler* handler)
{
    const auto file = std::make_shared<MeshFileInfo>(path);
    replaceCurrentFile(file);
    MeshStatus failure = InProgress;
    if (!file->Exists())
        failure = FileNotFound;
    else if (!file->IsReadable())
        failure = FileNotReadable;
    else if (!file->FileLoader())
        failure = UnsupportedFormat;
    if (failure != InProgress) {
        closeIfCurrent(file);
        TellOutcome(handler, failure, LoadReport());
        return;
    }
    if (!handler)
        return;
    m_loadingFile = file;
    m_streamingHandler = handler;
    m_homeThread = thread();
    QThread* worker = new QThread();
    m_worker = worker;
    moveToThread(worker);
    connect(worker, &QThread::started, this, &MeshIOService::StreamMesh);
    connect(this, &MeshIOService::DoneStreaming, worker, &QThread::quit, Qt::DirectConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

void MeshIOService::StreamMesh()
{
    if (!m_streamingHandler)
        return;
    MeshStatus status = InProgress;
    auto session = std::make_shared<LoadSession>();
    session->handler = m_streamingHandler;
    m_session = session;
    const std::shared_ptr<MeshFileInfo> file = m_loadingFile;
    IFileLoader* registered = file ? file->FileLoader() : nullptr;
    IFileLoader* loader = registered ? OpenLoad(registered, session->report, session->own) : nullptr;
    session->loader = loader;
    Model* model = loader ? GuardedLoadStream(loader, file->FileName(), status, session->report) : nullptr;
    if (!model) {
        closeIfCurrent(file);
        // A loader that gives no model never counts as a success.
        LoadFinished(status == InProgress || status == Loaded ? Corrupted : status);
        return;
    }
    if (m_streamingHandler->IsToBeCancelled()) {
        delete model;
        GuardedUnloadStream(loader);
        closeIfCurrent(file);
        LoadFinished(Cancelled);
        return;
    }
    // A model without any node (all its faces deleted before it was saved) is loaded once its
    // header is: there is no group to wait for.
    const bool empty = model->nodeCount == 0 && GuardedEndOfStream(loader);
    m_streamingHandler->ModelLoaded(model);
    if (empty) {
        GuardedUnloadStream(loader);
        LoadFinished(Loaded);
        return;
    }
    IOLoadThread* reader = new IOLoadThread(session);
    session->reader = reader;
    // Groups of a finished or cancelled load are stale: they are deleted, never handed on.
    connect(reader, &IOLoadThread::processGroup, this, [this, session](Group* group) {
        if (session != m_session) {
            delete group;
            return;
        }
        if (!group)
            session->nullPending = true;
        ProcessGroup(group);
    }, Qt::QueuedConnection);
    connect(reader, &QThread::finished, this, [this, session]() { ReaderFinished(session); }, Qt::QueuedConnection);
    connect(this, &MeshIOService::CancelStreaming, reader, &IOLoadThread::stop, Qt::DirectConnection);
    reader->start(QThread::InheritPriority);
}

void MeshIOService::ProcessGroup(Group* group)
{
    std::shared_ptr<LoadSession> session = m_session;
    if (!session || !m_streamingHandler) {
        delete group;
        return;
    }
    if (!group) {
        if (!session->nullPending)
            return;
        emit CancelStreaming();
        closeIfCurrent(m_loadingFile);
        LoadFinished(Corrupted);
        return;
    }
    const bool last = group->lastInStream;
    if (m_streamingHandler->IsToBeCancelled()) {
        delete group;
        emit CancelStreaming();
        closeIfCurrent(m_loadingFile);
        LoadFinished(Cancelled);
        return;
    }
    ++session->delivered;
    m_streamingHandler->NodeLoaded(group);
    session->room.release(); // room for one more group ahead
    if (last)
        LoadFinished(Loaded);
}

// The reader ran out of groups without marking a last one.
void MeshIOService::ReaderFinished(const std::shared_ptr<LoadSession>& session)
{
    if (session != m_session || !m_streamingHandler)
        return;
    if (session->delivered == 0)
        closeIfCurrent(m_loadingFile);
    LoadFinished(session->delivered > 0 ? Loaded : Corrupted);
}

void MeshIOService::LoadFinished(MeshStatus status)
{
    std::shared_ptr<LoadSession> session = m_session;
    m_session.reset();
    if (session && session->reader) {
        // The loader keeps one stream: it must be closed before anyone may load again.
        session->stop.store(true);
        session->room.release();
        session->reader->wait();
        // Joined: the reader is freed here, its late signals reach nobody.
        QObject::disconnect(session->reader, nullptr, this, nullptr);
        delete session->reader;
        session->reader = nullptr;
    }
    MeshStreamingHandler* handler = m_streamingHandler;
    m_streamingHandler = nullptr;
    m_loadingFile.reset();
    // Back home before the outcome is reported: the caller may start the next load at once.
    QThread* home = m_homeThread;
    m_homeThread = nullptr;
    if (home)
        moveToThread(home);
    QThread* worker = m_worker;
    m_worker = nullptr;
    emit DoneStreaming();
    // The thread is deleted on the home thread once it ends: a later emission must not reach it.
    if (worker)
        disconnect(this, &MeshIOService::DoneStreaming, worker, &QThread::quit);
    TellOutcome(handler, status, session ? session->report : LoadReport());
}

// ---- Synchronous load -------------------------------------------------------------------

LoadResult MeshIOService::LoadMeshSynchronously(const std::wstring& file, Topology::ReadProgress* progress)
{
    LoadResult result;
    LoadReport& report = result.report;
    const QFileInfo info(ToQ(file));
    const std::string name = QFile::encodeName(ToQ(file)).toStdString();
    const auto refuse = [&](MeshStatus status, const char* why) {
        report.ReportFailure(name + why);
        result.status = status;
        return std::move(result);
    };
    if (!info.exists())
        return refuse(FileNotFound, ": file not found");
    if (!info.permission(QFileDevice::ReadOwner))
        return refuse(FileNotReadable, ": file not readable");
    if (!info.isFile())
        return refuse(FileNotReadable, ": not a regular file");
    IFileLoader* registered = FindLoaderForFile(file);
    if (!registered)
        return refuse(UnsupportedFormat, ": no reader takes this file (unknown type, or not a valid package)");
    std::unique_ptr<IFileLoader> own;
    IFileLoader* loader = OpenLoad(registered, report, own);
    MeshStatus status = InProgress;
    if (loader)
        result.model.reset(GuardedLoadStream(loader, file, status, report, progress));
    if (!result.model) {
        report.ReportFailure(name + ": unreadable or damaged file (status " + std::to_string(int(status)) + ")");
        result.status = status == InProgress || status == Loaded ? Corrupted : status;
        return result;
    }
    result.status = Loaded;
    while (!GuardedEndOfStream(loader)) {
        Group* group = GuardedReadGroup(loader, report);
        if (!group) {
            result.status = Corrupted; // a damaged record: the groups read so far are kept
            break;
        }
        result.model->groups.push_back(group);
    }
    GuardedUnloadStream(loader);
    // Extents that are not finite (a damaged package header) are made anew from the vertices
    // read: a model placed by them shows nothing.
    Box<double>& extents = result.model->extents;
    const auto finite = [](const Vector3<double>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    if (!finite(extents.minimum()) || !finite(extents.maximum())) {
        Box<double> made;
        for (Group* group : result.model->groups) {
            Node* node = dynamic_cast<Node*>(group);
            for (std::size_t i = 0; node && i < node->mesh.positionsSize(); ++i) {
                const Vector3<float>& p = node->mesh.positionAt(i);
                const Vector3<double> point(p.x, p.y, p.z);
                if (finite(point))
                    made.includePoint(point);
            }
        }
        made.makeCube();
        extents = made;
        report.ReportLoss(name + ": the extents the file gives are not finite; they are made anew from its vertices");
    }
    return result;
}

void MeshIOService::LoadMeshSynchronously(const wchar_t* path, Model*& model, Topology::ReadProgress* progress)
{
    model = nullptr;
    if (path)
        model = LoadMeshSynchronously(std::wstring(path), progress).model.release();
}

// ---- Writes -----------------------------------------------------------------------------

void MeshIOService::RunNodeLoop(IFileWriter* writer, MeshWritingHandler* handler, MeshStatus& status)
{
    for (;;) {
        Group* node = handler->GetNextNode();
        if (!node)
            break;
        bool written = false;
        try {
            written = writer->WriteGroup(node, status);
        } catch (...) {
            status = WriteFailed;
        }
        if (!written) {
            delete node;
            if (status == InProgress || status == Written)
                status = WriteFailed;
            break;
        }
        const bool last = node->lastInStream;
        delete node;
        if (last)
            break;
    }
}

bool MeshIOService::StartWrite(MeshWritingHandler* handler, const std::wstring& thumbnailPath)
{
    if (!handler)
        return false;
    const std::shared_ptr<MeshFileInfo> file = currentFile();
    MeshStatus failure = InProgress;
    if (file->FileName().empty())
        failure = FileNotFound;
    else if (!file->IsWritable())
        failure = FileNotWritable;
    else if (!file->FileWriter())
        failure = UnsupportedFormat;
    if (failure != InProgress) {
        handler->Finished(failure);
        return false;
    }
    file->SetThumbnailFile(thumbnailPath);
    m_writingFile = file;
    m_writingHandler = handler;
    m_homeThread = thread();
    QThread* worker = new QThread();
    m_worker = worker;
    moveToThread(worker);
    connect(worker, &QThread::started, this, &MeshIOService::WriteMesh);
    connect(this, &MeshIOService::DoneWriting, worker, &QThread::quit, Qt::DirectConnection);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
    return true;
}

bool MeshIOService::WriteMeshWithStreamingHandler(MeshWritingHandler* handler, const std::wstring& thumbnailPath)
{
    return StartWrite(handler, thumbnailPath);
}

bool MeshIOService::WriteMeshWithStreamingHandler(const std::wstring& path, MeshWritingHandler* handler,
                                                  const std::wstring& thumbnailPath)
{
    const std::shared_ptr<MeshFileInfo> file = currentFile();
    file->ChangeFile(path);
    if (StartWrite(handler, thumbnailPath))
        return true;
    file->RestoreOriginalFile();
    return false;
}

void MeshIOService::WriteMesh()
{
    MeshWritingHandler* handler = m_writingHandler;
    if (!handler)
        return;
    Model* model = handler->GetModel();
    if (!model) {
        WriteFinished(WriteFailed);
        return;
    }
    MeshStatus status = WriteFailed;
    const std::shared_ptr<MeshFileInfo> file = m_writingFile;
    IFileWriter* writer = file->FileWriter();
    file->Unlock();
    // A writer that throws fails the write; the thread of the service goes on.
    try {
        const bool ok = writer->WriteStream(model, file->FileName(), status);
        delete model;
        model = nullptr;
        if (ok) {
            writer->WriteThumbnailPNGFile(file->GetThumbnailFile());
            RunNodeLoop(writer, handler, status);
        } else if (status == InProgress || status == Written) {
            status = WriteFailed;
        }
    } catch (...) {
        delete model;
        status = WriteFailed;
    }
    WriteFinished(status);
}

void MeshIOService::WriteFinished(MeshStatus status)
{
    const std::shared_ptr<MeshFileInfo> file = std::move(m_writingFile);
    IFileWriter* writer = file ? file->FileWriter() : nullptr;
    const MeshStatus before = status;
    bool closed = false;
    try {
        closed = writer && writer->CloseStream(status);
    } catch (...) {
        status = WriteFailed;
    }
    // A node or header that failed, or a close that failed, never reads as written.
    if (status == Written && (!closed || (before != InProgress && before != Written)))
        status = before == InProgress || before == Written ? WriteFailed : before;
    if (file) {
        file->Lock();
        if (status == Written)
            file->Refresh();
        else
            file->RestoreOriginalFile();
    }
    MeshWritingHandler* handler = m_writingHandler;
    m_writingHandler = nullptr;
    QThread* home = m_homeThread;
    m_homeThread = nullptr;
    if (home)
        moveToThread(home);
    QThread* worker = m_worker;
    m_worker = nullptr;
    emit DoneWriting();
    // The thread is deleted on the home thread once it ends: a later emission must not reach it.
    if (worker)
        disconnect(this, &MeshIOService::DoneWriting, worker, &QThread::quit);
    if (handler)
        handler->Finished(status);
}

bool MeshIOService::WriteMeshSynchronously(const std::wstring& path, Model* model, MeshStatus* statusOut)
{
    MeshStatus status = WriteFailed;
    const bool written = WriteModelSynchronously(path, model, status);
    if (statusOut)
        *statusOut = status;
    return written;
}

bool MeshIOService::WriteModelSynchronously(const std::wstring& path, Model* model, MeshStatus& status)
{
    if (!model || path.empty() || IsCurrentFile(path))
        return false;
    // With no file open there is nothing to come back to: the record is emptied again.
    const std::shared_ptr<MeshFileInfo> file = currentFile();
    const bool hadFile = !file->FileName().empty();
    auto restore = [&]() {
        if (hadFile)
            file->RestoreOriginalFile();
        else
            CloseCurrentlyLoadedMesh();
    };
    file->ChangeFile(path);
    IFileWriter* writer = file->FileWriter();
    if (!file->IsWritable() || !writer) {
        restore();
        return false;
    }
    file->Unlock();
    status = WriteFailed;
    if (!writer->WriteStream(model, path, status)) {
        restore();
        return false;
    }
    bool nodesOk = true;
    for (Group* group : model->groups) {
        if (!writer->WriteGroup(group, status)) {
            nodesOk = false;
            break;
        }
    }
    // A failed node still closes the stream, and the write counts as failed.
    const bool closed = writer->CloseStream(status);
    const bool result = nodesOk && closed && status == Written;
    file->Lock();
    restore();
    return result;
}

void MeshIOService::WriteMeshSynchronously(const std::wstring& path, MeshWritingHandler* handler,
                                           const std::wstring& thumbnailPath)
{
    if (!handler || path.empty() || IsCurrentFile(path))
        return;
    // With no file open there is nothing to come back to: the record is emptied again.
    const std::shared_ptr<MeshFileInfo> file = currentFile();
    const bool hadFile = !file->FileName().empty();
    auto restore = [&]() {
        if (hadFile)
            file->RestoreOriginalFile();
        else
            CloseCurrentlyLoadedMesh();
    };
    file->ChangeFile(path);
    IFileWriter* writer = file->FileWriter();
    if (!file->IsWritable()) {
        restore();
        handler->Finished(FileNotWritable);
        return;
    }
    if (!writer) {
        restore();
        handler->Finished(UnsupportedFormat);
        return;
    }
    Model* model = handler->GetModel();
    if (!model) {
        restore();
        handler->Finished(WriteFailed);
        return;
    }
    file->Unlock();
    MeshStatus status = WriteFailed;
    const bool ok = writer->WriteStream(model, path, status);
    delete model;
    if (!ok) {
        restore();
        handler->Finished(status == InProgress || status == Written ? WriteFailed : status);
        return;
    }
    writer->WriteThumbnailPNGFile(thumbnailPath);
    RunNodeLoop(writer, handler, status);
    const MeshStatus before = status;
    const bool closed = writer->CloseStream(status);
    if (status == Written && (!closed || before != InProgress))
        status = before == InProgress ? WriteFailed : before;
    file->Lock();
    restore();
    handler->Finished(status);
}

// ---- Side data --------------------------------------------------------------------------

bool MeshIOService::HasThumbnail(const std::wstring& path)
{
    if (path.empty() || !FileUtil::FileExists(path) || !FileUtil::FileIsReadable(path))
        return false;
    IFileLoader* loader = FindLoaderForFile(path);
    return loader && loader->SupportsThumbnail() && loader->HasThumbnail(path);
}

std::shared_ptr<unsigned char> MeshIOService::GetThumbnailData(const std::wstring& path, unsigned long& size)
{
    if (path.empty() || !FileUtil::FileExists(path) || !FileUtil::FileIsReadable(path))
        return nullptr;
    IFileLoader* loader = FindLoaderForFile(path);
    if (!loader || !loader->SupportsThumbnail())
        return nullptr;
    return loader->GetThumbnailData(path, size);
}

bool MeshIOService::WriteThumbnailPNGFile(const std::wstring& pngPath)
{
    const std::shared_ptr<MeshFileInfo> file = currentFile();
    IFileWriter* writer = file->FileWriter();
    if (!FileUtil::FileExists(pngPath) || !writer || !file->IsWritable() || !writer->SupportsThumbnail()
        || file->FileName().empty())
        return false;
    file->Unlock();
    const bool result = writer->WriteThumbnailPNGFile(file->FileName(), pngPath);
    file->Lock();
    return result;
}

bool MeshIOService::WriteBoderInfo(const Objects::ZvmBorderInfo& borderInfo)
{
    const std::shared_ptr<MeshFileInfo> file = currentFile();
    IFileWriter* writer = file->FileWriter();
    if (!writer || !writer->SupportBorderInfo() || !file->IsWritable() || file->FileName().empty())
        return false;
    file->Unlock();
    const bool result = writer->WriteBorderInfo(file->FileName(), borderInfo);
    file->Lock();
    return result;
}

std::shared_ptr<unsigned char> MeshIOService::GetTextureData(const std::wstring& textureName, unsigned long& size,
                                                             std::wstring& extension, const std::wstring& meshPath)
{
    const std::shared_ptr<MeshFileInfo> open = currentFile();
    const std::wstring current = open->OriginalFileName().empty() ? open->FileName() : open->OriginalFileName();
    const std::wstring meshFile = FileUtil::FileExists(meshPath) ? meshPath : current;
    if (meshFile.empty() || textureName.empty())
        return nullptr;
    IFileLoader* loader = meshFile == current && open->FileLoader() ? open->FileLoader()
                                                                     : FindLoaderForFile(meshFile);
    if (loader) {
        std::shared_ptr<unsigned char> data = loader->GetTextureData(meshFile, textureName, size, extension);
        if (data)
            return data;
    }
    // A name that is a path: only a picture file is read, never any other file.
    if (!IsPictureFile(textureName))
        return nullptr;
    QFile file(ToQ(textureName));
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > kMaxTextureFileSize)
        return nullptr;
    const qint64 length = file.size();
    std::shared_ptr<unsigned char> bytes(new unsigned char[std::size_t(length)], std::default_delete<unsigned char[]>());
    if (file.read(reinterpret_cast<char*>(bytes.get()), length) != length)
        return nullptr;
    size = static_cast<unsigned long>(length);
    extension = FileUtil::GetFileExtension(textureName);
    return bytes;
}

std::shared_ptr<std::wstring> MeshIOService::GetTextureFileTemporary(const std::wstring& textureName,
                                                                     const std::wstring& meshPath)
{
    if (FileUtil::FileIsReadable(textureName) && IsPictureFile(textureName))
        return std::make_shared<std::wstring>(textureName);
    unsigned long size = 0;
    std::wstring extension;
    std::shared_ptr<unsigned char> data = GetTextureData(textureName, size, extension, meshPath);
    if (!data)
        return nullptr;
    const QString name = WriteTextureTemporary(data.get(), size, extension);
    if (name.isEmpty())
        return nullptr;
    return std::shared_ptr<std::wstring>(new std::wstring(name.toStdWString()), [](std::wstring* path) {
        QFile::remove(QString::fromStdWString(*path));
        delete path;
    });
}

}}
