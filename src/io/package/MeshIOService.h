#pragma once
// The mesh I/O service: the registry of file loaders and writers, the current mesh file,
// synchronous and streamed loads and writes, and side data (thumbnails, textures, borders).
#include "objects/Model.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CtkmlDocument;

namespace Zenthor { namespace Topology { class ReadProgress; } }

namespace Zenthor { namespace IO {

// Outcome of every load and write. The values travel as integers through signals.
enum MeshStatus {
    FileNotFound = 0,
    FileNotReadable = 1,
    FileNotWritable = 2,
    UnsupportedFormat = 3,
    UnsupportedOlderVersion = 4,
    UnsupportedNewerVersion = 5,
    Corrupted = 6,
    InProgress = 7,
    Loaded = 8,
    Cancelled = 9,
    HeaderLoaded = 10,
    Written = 11,
    WriteFailed = 12,
    DiskFull = 13,
    WriteStarted = 14
};

// What the reader of one load says of its file besides the model; each load has its own.
struct LoadReport {
    // Why the load failed, or what ended it early, as the reader saw it ("file:line: what");
    // empty when no reason is known. The first reason is kept.
    std::string failure;
    // What the load could not use but read past (a missing texture): one line each.
    std::vector<std::string> warnings;
    // What a load that still gave a model read only in part (a file cut short, a checksum that
    // does not match): one line each, with its counts.
    std::vector<std::string> losses;

    void ReportFailure(const std::string& reason)
    {
        if (failure.empty())
            failure = reason;
    }
    void ReportWarning(const std::string& warning) { warnings.push_back(warning); }
    void ReportLoss(const std::string& loss) { losses.push_back(loss); }
};

// The outcome of one synchronous load: the model with all its groups (null on failure), its
// status and its report.
struct LoadResult {
    std::unique_ptr<Objects::Model> model;
    // Loaded; the loader's or the service's failure code when there is no model; Corrupted
    // with a model when a damaged record ended the read (the groups before it are kept).
    MeshStatus status = InProgress;
    LoadReport report;
};

class IFileLoader {
public:
    virtual ~IFileLoader() {}
    // Extensions served, without dots, separated by ",".
    virtual const wchar_t* FileExtension() const = 0;
    // A new model with the file's model-wide data and no groups (owned by the caller), or null
    // with the status set.
    virtual Objects::Model* LoadStream(const std::wstring& path, MeshStatus& status) = 0;
    // As LoadStream, counting the read in `progress` where the loader can.
    virtual Objects::Model* LoadStreamCounted(const std::wstring& path, MeshStatus& status, Topology::ReadProgress*)
    {
        return LoadStream(path, status);
    }
    // The next group (owned by the caller); the last of the stream has its flag set.
    virtual Objects::Group* ReadGroup() = 0;
    virtual void UnloadStream() = 0;
    virtual bool EndOfStream() const = 0;
    virtual bool SupportsThumbnail() const { return false; }
    virtual bool SupportsCameras() const { return false; }
    virtual bool HasThumbnail(const std::wstring&) const { return false; }
    virtual std::shared_ptr<unsigned char> GetThumbnailData(const std::wstring&, unsigned long&) const { return nullptr; }
    virtual std::shared_ptr<unsigned char> GetTextureData(const std::wstring&, const std::wstring&, unsigned long&,
                                                          std::wstring&) const
    {
        return nullptr;
    }
    virtual std::shared_ptr<::CtkmlDocument> GetCamerasInfoData(const std::wstring&) const { return nullptr; }
    // Default: the path's extension equals the whole FileExtension string, ignoring case.
    virtual bool CanLoadFile(const std::wstring& path) const;
    // A loader of this format for one load (owned by the caller): it holds that load's stream
    // and tells `report`, which must outlive it, what it found. A registered loader keeps no
    // load of its own and is never streamed itself. Null (the default): a loader without
    // state of its own, used as it is.
    virtual std::unique_ptr<IFileLoader> NewLoad(LoadReport& /*report*/) const { return nullptr; }
};

class IFileWriter {
public:
    virtual const wchar_t* FileExtension() const = 0;
    // Header written and stream open; the model is not kept.
    virtual bool WriteStream(Objects::Model* model, const std::wstring& path, MeshStatus& status) = 0;
    virtual bool WriteGroup(Objects::Group* group, MeshStatus& status) = 0;
    // Sets the final status: Written on success.
    virtual bool CloseStream(MeshStatus& status) = 0;
    virtual bool WriteThumbnailPNGFile(const std::wstring&) { return false; }
    virtual bool WriteThumbnailPNGFile(const std::wstring&, const std::wstring&) { return false; }
    virtual bool SupportsThumbnail() const { return false; }
    virtual bool SupportsCameras() const { return false; }
    virtual bool SupportBorderInfo() const { return false; }
    virtual bool WriteBorderInfo(const std::wstring&, const Objects::ZvmBorderInfo&) { return false; }
    virtual ~IFileWriter() {}
};

// Receives a streamed load; owns the model and every group handed to it.
class MeshStreamingHandler {
public:
    virtual void ModelLoaded(Objects::Model* model) = 0;
    virtual void NodeLoaded(Objects::Group* group) = 0;
    // Called on reader threads, for several groups at once, in any order, before NodeLoaded
    // takes the group: work that needs nothing of the handler's own thread.
    virtual void PrepareNode(Objects::Group* /*group*/) {}
    // What the reader said of this load; called once, right before Finished.
    virtual void Reported(const LoadReport& /*report*/) {}
    // Exactly one outcome per load.
    virtual void Finished(MeshStatus status) = 0;
    virtual void Cancel() = 0;
    virtual bool IsToBeCancelled() const = 0;
protected:
    ~MeshStreamingHandler() {}
};

// Feeds a write; the service owns what it returns.
class MeshWritingHandler {
public:
    virtual Objects::Model* GetModel() = 0;
    // Null when there is none; the last one has its flag set.
    virtual Objects::Group* GetNextNode() = 0;
    virtual void Finished(MeshStatus status) = 0;
protected:
    ~MeshWritingHandler() {}
};

// The current mesh file.
class MeshFileInfo {
public:
    MeshFileInfo();
    explicit MeshFileInfo(const std::wstring& path);
    ~MeshFileInfo();
    MeshFileInfo(const MeshFileInfo&) = delete;
    MeshFileInfo& operator=(const MeshFileInfo&) = delete;

    void Init(const std::wstring& path);
    void ChangeFile(const std::wstring& path);
    void Refresh();
    void RestoreOriginalFile();
    void Lock();
    void Unlock();
    void SetThumbnailFile(const std::wstring& path) { m_thumbnailPath = path; }
    const std::wstring& GetThumbnailFile() const { return m_thumbnailPath; }

    const std::wstring& FileName() const { return m_path; }
    const std::wstring& OriginalFileName() const { return m_originalPath; }
    IFileLoader* FileLoader() const { return m_loader; }
    IFileWriter* FileWriter() const { return m_writer; }
    bool IsReadable() const { return m_readable; }
    bool IsWritable() const { return m_writable; }
    bool Exists() const { return m_exists; }

private:
    std::wstring m_path;
    std::wstring m_originalPath;
    std::wstring m_thumbnailPath;
    std::FILE* m_lock = nullptr;
    IFileLoader* m_loader = nullptr;
    IFileWriter* m_writer = nullptr;
    bool m_exists = false;
    bool m_readable = false;
    bool m_writable = false;
};

struct LoadSession;

// Reads the groups of a streamed load on a thread of its own, a bounded number ahead.
class IOLoadThread : public QThread {
    Q_OBJECT
public:
    explicit IOLoadThread(std::shared_ptr<LoadSession> session);
    void run() override;
signals:
    void processGroup(Objects::Group* group);
private slots:
    void stop();
private:
    friend class MeshIOService;
    std::shared_ptr<LoadSession> m_session;
};

class MeshIOService : public QObject {
    Q_OBJECT
public:
    MeshIOService();
    ~MeshIOService() override;

    bool RegisterFileLoader(IFileLoader* loader);
    bool DeregisterFileLoader(IFileLoader* loader);
    void DeregisterFileLoaderWithExtension(const std::wstring& extension);
    bool RegisterFileWriter(IFileWriter* writer);
    bool DeregisterFileWriter(IFileWriter* writer);
    bool DeregisterFileWriterWithExtension(const std::wstring& extension);
    std::vector<IFileLoader*> FindLoadersForFile(const std::wstring& path) const;
    IFileLoader* FindLoaderForFile(const std::wstring& path) const;
    IFileWriter* FindWriterForFile(const std::wstring& path) const;

    std::wstring GetCurrentlyLoadedMeshPath() const;
    void CloseCurrentlyLoadedMesh();

    // The outcome reaches the handler: Reported, then Finished.
    void LoadMeshWithStreamingHandler(const std::wstring& path, MeshStreamingHandler* handler);
    // Loads the whole file on the calling thread, with a loader of its own: loads on other
    // threads meanwhile neither see nor change its report. `progress`, when given, is told
    // how far the reader has got.
    LoadResult LoadMeshSynchronously(const std::wstring& path, Topology::ReadProgress* progress = nullptr);
    // The same, keeping only the model (null on any failure).
    void LoadMeshSynchronously(const wchar_t* path, Objects::Model*& model, Topology::ReadProgress* progress = nullptr);

    bool WriteMeshWithStreamingHandler(MeshWritingHandler* handler, const std::wstring& thumbnailPath);
    bool WriteMeshWithStreamingHandler(const std::wstring& path, MeshWritingHandler* handler,
                                       const std::wstring& thumbnailPath);
    // status, when given, gets the writer's last status (DiskFull for a full disk).
    bool WriteMeshSynchronously(const std::wstring& path, Objects::Model* model, MeshStatus* status = nullptr);
    void WriteMeshSynchronously(const std::wstring& path, MeshWritingHandler* handler, const std::wstring& thumbnailPath);

    bool HasThumbnail(const std::wstring& path);
    std::shared_ptr<unsigned char> GetThumbnailData(const std::wstring& path, unsigned long& size);
    bool WriteThumbnailPNGFile(const std::wstring& pngPath);
    std::shared_ptr<unsigned char> GetTextureData(const std::wstring& textureName, unsigned long& size,
                                                  std::wstring& extension, const std::wstring& meshPath);
    std::shared_ptr<std::wstring> GetTextureFileTemporary(const std::wstring& textureName, const std::wstring& meshPath);
    bool WriteBoderInfo(const Objects::ZvmBorderInfo& borderInfo);

signals:
    void DoneStreaming();
    void CancelStreaming();
    void DoneWriting();

private slots:
    void StreamMesh();
    void ProcessGroup(Objects::Group* group);
    void WriteMesh();

private:
    void LoadFinished(MeshStatus status);
    void WriteFinished(MeshStatus status);
    void ReaderFinished(const std::shared_ptr<LoadSession>& session);
    bool StartWrite(MeshWritingHandler* handler, const std::wstring& thumbnailPath);
    void RunNodeLoop(IFileWriter* writer, MeshWritingHandler* handler, MeshStatus& status);
    bool IsCurrentFile(const std::wstring& path) const;
    bool WriteModelSynchronously(const std::wstring& path, Objects::Model* model, MeshStatus& status);
    std::shared_ptr<MeshFileInfo> currentFile() const;
    void replaceCurrentFile(std::shared_ptr<MeshFileInfo> file);
    // A failed or cancelled load closes its own file, never one opened since.
    void closeIfCurrent(const std::shared_ptr<MeshFileInfo>& file);

    std::vector<IFileLoader*> m_loaders;
    std::vector<IFileWriter*> m_writers;
    // The file of the model open now. The GUI thread closes it while a load's or a write's thread
    // may use it: it is replaced under the lock, and each user holds its own reference.
    std::shared_ptr<MeshFileInfo> m_current;
    mutable std::mutex m_currentLock;
    // The files of the running load and write, as they were when each began.
    std::shared_ptr<MeshFileInfo> m_loadingFile;
    std::shared_ptr<MeshFileInfo> m_writingFile;
    MeshStreamingHandler* m_streamingHandler = nullptr;
    MeshWritingHandler* m_writingHandler = nullptr;
    QThread* m_homeThread = nullptr;
    // The thread of the running load or write, connected to the signal that ends it until then.
    QThread* m_worker = nullptr;
    std::shared_ptr<LoadSession> m_session;
};

// The one service of the process, created on first use.
MeshIOService* GetMeshIOService();

// True for a regular file whose content is a picture the system can decode.
bool IsPictureFile(const std::wstring& path);

// The wide form of a file name Qt holds, unit by unit: a pair of surrogates is one character,
// and an unpaired one (a byte of the name that is not UTF-8, as a byte-keeping file name codec
// holds it) stays as it is, where Qt's own conversion would replace it.
std::wstring WideFileName(const QString& name);

}}
