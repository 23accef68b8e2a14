#include "app/libappcore/LoaderZvp.h"
#include "common/XmlDepth.h"

#include "app/libappcore/AppCoreUtilities.h"
#include "app/libappcore/ScanSceneData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QReadLocker>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <unzip.h>

#include <algorithm>
#include <atomic>

namespace Quarvel::Halvestra::Tarnquist::Application {

const QString LoaderZvp::QUARVEL_SCALDOR = QStringLiteral("scaldor");
const QString LoaderZvp::PROJECT_NODE = QStringLiteral("Project");
const QString LoaderZvp::PROJECT_SHOTINFO = QStringLiteral("ShotInfo");
const QString LoaderZvp::PROJECT_SHOTINFO_PATH = QStringLiteral("path");
const QString LoaderZvp::PROJECT_SHOTINFO_PCPID = QStringLiteral("PCPid");
const QString LoaderZvp::PROJECT_SHOTINFO_ID = QStringLiteral("id");
const QString LoaderZvp::PROJECT_SHOTINFO_NAME = QStringLiteral("name");

namespace {

std::atomic<quint64> gMaxEntries{65536};
std::atomic<quint64> gMaxBytes{quint64(32) << 30};
// Past a small package's allowance, a package unpacks to at most this many times its size
// (zip-bomb guards refuse such ratios; shots and scans compress far less).
constexpr quint64 kSmallPackageBytes = quint64(16) << 20;
constexpr quint64 kMaxExpansionRatio = 100;

// The archive's entry count and recorded unpacked sizes, against the caps and the free space of
// the destination: the unpacking itself holds every entry to its recorded size.
bool ArchiveWithinLimits(const QString& archivePath, const QString& destination)
{
    unzFile archive = unzOpen64(QFile::encodeName(archivePath).constData());
    if (!archive) return false;
    unz_global_info64 global;
    bool ok = unzGetGlobalInfo64(archive, &global) == UNZ_OK && global.number_entry <= gMaxEntries.load();
    quint64 total = 0;
    for (int step = ok ? unzGoToFirstFile(archive) : UNZ_END_OF_LIST_OF_FILE; ok && step == UNZ_OK;
         step = unzGoToNextFile(archive)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        total += info.uncompressed_size;
        if (info.uncompressed_size > gMaxBytes.load() || total > gMaxBytes.load()) ok = false;
    }
    unzClose(archive);
    if (!ok) return false;
    const quint64 stored = quint64(std::max<qint64>(0, QFileInfo(archivePath).size()));
    if (total > std::max(kSmallPackageBytes, stored * kMaxExpansionRatio)) {
        qWarning("%s: refused, it would unpack to %llu bytes, more than %llu times its %llu bytes",
                 qUtf8Printable(archivePath), static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(kMaxExpansionRatio), static_cast<unsigned long long>(stored));
        return false;
    }
    const QStorageInfo storage(destination);
    return !storage.isValid() || storage.bytesAvailable() < 0 || total <= quint64(storage.bytesAvailable());
}

} // namespace

#ifdef MW_TEST_AIDS
void LoaderZvp::SetArchiveLimits(quint64 entries, quint64 bytes)
{
    gMaxEntries = entries;
    gMaxBytes = bytes;
}
#endif

LoaderZvp::LoaderZvp()
    : Loader(Resource::String::FILE_LOADER_ZVP, Resource::String::FILE_EXTENSION_ZVP,
             Resource::String::FILE_FORMAT_ZVP_DESC_TEXT)
{
}

LoaderZvp::~LoaderZvp() { QThread::wait(); }

std::shared_ptr<ISceneData> LoaderZvp::Load(const QString& path)
{
    auto scene = std::make_shared<ScanSceneData>();
    const int code = ParseZvp(path, *scene);
    return CompleteLoad(*this, code, scene, true);
}

QString LoaderZvp::GetXmlFilePathFromZvp(const QString& path, std::unique_ptr<QTemporaryDir>& folder)
{
    // Only a regular file is opened: a named pipe would wait for a writer.
    const QFileInfo info(path);
    if (path.isEmpty() || info.suffix().toLower() != Resource::String::FILE_EXTENSION_ZVP || !info.isFile()) return QString();
    const QString temp = QDir::tempPath();
    if (temp.isEmpty()) return QString();
    // A folder private to this load (mode 0700), never one shared with other loads or users.
    folder = std::make_unique<QTemporaryDir>(QDir(temp).filePath(QUARVEL_SCALDOR + QStringLiteral("-XXXXXX")));
    if (!folder->isValid()) return QString();
    // Capped in entries and bytes and checked against the free space before anything is
    // written; the archive layer refuses entries whose names could leave the folder, and links.
    if (!ArchiveWithinLimits(path, folder->path()) || !Utilities::Compress::UnzipFile(path, folder->path())) return QString();
    const QFileInfoList xmlFiles =
        QDir(folder->path()).entryInfoList(QStringList{QStringLiteral("*.xml")}, QDir::Files, QDir::NoSort);
    if (xmlFiles.size() != 1) return QString();
    const QFileInfo xml = xmlFiles.first();
    return xml.exists() && !xml.isSymLink() ? xml.absoluteFilePath() : QString();
}

bool LoaderZvp::ReadContentIntoDomDocument(const QString& xmlPath, QDomDocument& document)
{
    QReadLocker locker(&mLock);
    QFile file(xmlPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    const QByteArray bytes = file.readAll();
    file.close();
    // The DOM recurses once per level: a document nested too deeply is refused before it.
    if (!XmlWithinDepth(bytes)) return false;
    document.setContent(bytes);
    return true;
}

bool LoaderZvp::FindProjectRootComponent(const QDomDocument& document, QDomElement& project)
{
    project = document.documentElement().firstChildElement(PROJECT_NODE);
    return !project.isNull();
}

QList<std::shared_ptr<LaserShot>> LoaderZvp::ParseShotInfo(const QDomElement& project)
{
    QList<std::shared_ptr<LaserShot>> shots;
    for (QDomNode node = project.firstChild(); !node.isNull() && node.isElement(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.tagName() != PROJECT_SHOTINFO) continue;
        shots.append(std::make_shared<LaserShot>(element.attribute(PROJECT_SHOTINFO_ID),
                                                 element.attribute(PROJECT_SHOTINFO_PCPID),
                                                 element.attribute(PROJECT_SHOTINFO_PATH),
                                                 element.attribute(PROJECT_SHOTINFO_NAME)));
    }
    return shots;
}

int LoaderZvp::ParseZvp(const QString& path, ScanSceneData& sceneData)
{
    std::unique_ptr<QTemporaryDir> folder; // removed (links not followed) on every way out
    const QString xmlPath = GetXmlFilePathFromZvp(path, folder);
    if (xmlPath.isEmpty()) return 5;
    QDomDocument document;
    if (!ReadContentIntoDomDocument(xmlPath, document)) return 1;
    folder.reset();

    QDomElement project;
    if (!FindProjectRootComponent(document, project)) return 1;
    const QList<std::shared_ptr<LaserShot>> shots = ParseShotInfo(project);
    if (shots.isEmpty()) return 1;
    sceneData.CreateScanProject(path);
    for (const auto& shot : shots) sceneData.AddShot(shot, true);
    return 0;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
