#include "app/libappcore/LoaderTkml.h"

#include "app/libappcore/AppCoreUtilities.h"
#include "app/libappcore/Loader.h"
#include "app/libappcore/PhotoSceneData.h"
#include "photoscene/CtkmlDocument.h"
#include "photoscene/CtkmlElements.h"
#include "photoscene/CtkmlParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>

#include <algorithm>
#include <limits>

namespace Quarvel::Halvestra::Tarnquist::Application {

const QString LoaderTkml::mFileTypeDesc = QCoreApplication::translate("QObject", "Quarvel Captures");
const QStringList LoaderTkml::mFileExts = QStringList{QStringLiteral("3dp")};

namespace {

constexpr int kBlock = 512;

// A plain relative file name: no separators of either kind, not "." or "..", no control
// characters.
bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) return false;
    return true;
}

// A relative path inside the target: no absolute start, backslash or ".." component.
bool IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String("..") || !IsPlainFileName(part)) return false;
    return true;
}

// True when a folder of the entry's path below the target folder is a link (or no folder).
bool PassesThroughLink(const QString& targetFolder, const QString& name)
{
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = targetFolder;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        struct stat info;
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false; // missing: the open fails
        if (!S_ISDIR(info.st_mode)) return true;
    }
    return false;
}

// The octal size field; false for anything but octal digits padded by blanks or NULs.
bool ParseOctal(const char* field, int length, quint64& value)
{
    value = 0;
    int i = 0;
    while (i < length && field[i] == ' ') ++i;
    bool digits = false;
    for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value > (std::numeric_limits<quint64>::max() >> 3)) return false;
        value = value * 8 + quint64(field[i] - '0');
        digits = true;
    }
    for (; i < length; ++i)
        if (field[i] != ' ' && field[i] != '\0') return false;
    return digits;
}

} // namespace

LoaderTkml::LoaderTkml() : ILoaderPlugin(), QThread(nullptr) {}
LoaderTkml::~LoaderTkml() { QThread::wait(); }

const QString& LoaderTkml::GetFileTypeDesc() { return mFileTypeDesc; }
const QStringList& LoaderTkml::GetFileExtensions() { return mFileExts; }

bool LoaderTkml::IsSupported(const QString& path) const
{
    return mFileExts.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive);
}

void LoaderTkml::AsyncLoad(const QString& path)
{
    mFileInfo = QFileInfo(path);
    QThread::start(QThread::InheritPriority);
}

void LoaderTkml::run() { Load(mFileInfo.absoluteFilePath()); }

std::shared_ptr<ISceneData> LoaderTkml::Load(const QString& path)
{
    mFileInfo = QFileInfo(path);
    mDocumentPath = path;
    auto scene = std::make_shared<PhotoSceneData>();
    const QString absolute = mFileInfo.absoluteFilePath();
    if (ParseTkml(absolute, *scene->GetInternalRef()) != 0) return CompleteLoad(*this, 1, {}, false);
    scene->SetFileName(absolute);
    CtkmlProject* project = scene->GetInternalRef()->GetProject();
    if (!project) return CompleteLoad(*this, 1, {}, false);
    int code = ParseXrefList(project, *scene);
    if (code == 0) code = ParseSceneObject(project->GetSceneObject(0), *scene);
    return CompleteLoad(*this, code, scene, true);
}

int LoaderTkml::ValidateFile(const QString& path, bool& compressed)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray head = file.read(6).left(5);
    file.close();
    compressed = head != QByteArrayLiteral("<?xml");
    return 0;
}

int LoaderTkml::ParseTkml(const QString& path, CtkmlDocument& document)
{
    CtkmlParser parser;
    return parser.Parse(path.toStdWString(), document) ? 0 : 1;
}

int LoaderTkml::ParseTkml(const QString& path, PhotoSceneData& sceneData)
{
    const int code = ParseTkml(path, *sceneData.GetInternalRef());
    if (code == 0) sceneData.SetFileName(path);
    return code;
}

int LoaderTkml::ParseXrefList(CtkmlProject* project, PhotoSceneData& sceneData)
{
    if (!project) return 1;
    for (unsigned int i = 0; i < project->GetXrefCount(); ++i) {
        CtkmlXref* xref = project->GetXref(i);
        if (!xref || xref->GetType() != CtkmlXref::TYPE_LOCATORS) continue;
        std::shared_ptr<CtkmlDocument> locators = sceneData.GetInternalLocatorsRef();
        int code = ParseXref(xref, *locators);
        if (code != 0) return code;
        code = ParseLocators(locators->GetProject(), sceneData);
        if (code != 0) return code;
    }
    return 0;
}

int LoaderTkml::ParseXref(CtkmlXref* xref, CtkmlDocument& document)
{
    if (!xref) return 1;
    const QString id = QString::fromStdWString(xref->GetId());
    // The reference names a file beside the document: never a path of its own.
    if (!IsPlainFileName(id)) return 1;
    const QFileInfo documentInfo(mDocumentPath);
    const QString folder = documentInfo.path();
    QString candidate = Utilities::Dir::CombinePaths(QStringList{folder, documentInfo.baseName(), id});
    if (!QFileInfo::exists(candidate)) candidate = Utilities::Dir::CombinePaths(folder, id);
    return ParseTkml(candidate, document);
}

int LoaderTkml::ParseLocators(CtkmlProject* project, PhotoSceneData& sceneData)
{
    if (!project) return 1;
    PairCounts counts;
    for (unsigned int i = 0; i < project->GetLocatorCount(); ++i) {
        CtkmlLocator* locator = project->GetLocator(i);
        if (locator && locator->GetShotsIdCount() >= 2) ExtractClusters(locator, sceneData, counts);
    }
    if (counts.isEmpty()) return 0;
    const unsigned int maximum = *std::max_element(counts.constBegin(), counts.constEnd());
    QList<std::pair<uint, double>> links;
    unsigned int group = counts.constBegin().key().first;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.key().first != group) {
            sceneData.SetClusterData(group, links);
            links.clear();
            group = it.key().first;
        }
        links.append({it.key().second, double(it.value()) / double(maximum)});
    }
    sceneData.SetClusterData(group, links);
    return 0;
}

int LoaderTkml::ExtractClusters(CtkmlLocator* locator, PhotoSceneData&, PairCounts& counts)
{
    if (!locator || locator->GetShotsIdCount() < 2) return 0;
    const unsigned int first = locator->GetShotsId(0);
    for (unsigned int k = 1; k < locator->GetShotsIdCount(); ++k) {
        const unsigned int other = locator->GetShotsId(static_cast<int>(k));
        ++counts[{std::min(first, other), std::max(first, other)}];
    }
    return 0;
}

int LoaderTkml::ParseSceneObject(CtkmlSceneObject*, PhotoSceneData& sceneData)
{
    const QFileInfo documentInfo(mDocumentPath);
    const QString package = Utilities::Dir::CombinePaths(
        documentInfo.absolutePath(), documentInfo.baseName() + QLatin1Char('.') + Resource::String::FILE_EXTENSION_ZVM);
    if (!QFileInfo::exists(package)) return 1;
    std::shared_ptr<IMeshData> mesh = sceneData.EditMeshData();
    if (!mesh) return 4;
    mesh->SetMeshPath(package);
    return 0;
}

bool LoaderTkml::IsEndBlock(const char* block, int length) const
{
    for (int i = 0; i < length; ++i)
        if (block[i] != 0) return false;
    return true;
}

bool LoaderTkml::DecompressBlocks(const QString& archivePath, const QString& targetFolder)
{
    gzFile archive = gzopen(QFile::encodeName(archivePath).constData(), "rb");
    if (!archive) return false;
    bool ok = false;
    char header[kBlock];
    for (;;) {
        const int read = gzread(archive, header, kBlock);
        if (read == 0) {
            ok = true; // end of the stream at a header boundary
            break;
        }
        if (read != kBlock) break;
        if (IsEndBlock(header, kBlock)) {
            ok = true;
            break;
        }
        quint64 size = 0;
        if (!ParseOctal(header + 124, 12, size)) break;
        const QString name = QString::fromLatin1(header, int(qstrnlen(header, 100)));
        if (!IsSafeEntryName(name)) break;
        // Only regular files are written; the data of folders, links and devices is skipped.
        const char type = header[156];
        const bool regular = type == '0' || type == '\0';
        // A regular file is written to a new file beside its target and renamed over it: an
        // existing file (or a link of that name) is replaced, never written through. No folder
        // on the way below the target folder may be a link.
        QTemporaryFile out;
        QString target;
        if (regular) {
            target = QDir(targetFolder).filePath(name);
            if (PassesThroughLink(targetFolder, name)) break;
            out.setFileTemplate(QFileInfo(target).absolutePath() + QStringLiteral("/.tkml-XXXXXX"));
            if (!out.open()) break;
        }
        quint64 remaining = size;
        bool entryOk = true;
        char data[kBlock];
        while (remaining > 0) {
            const int got = gzread(archive, data, kBlock);
            if (got <= 0) {
                entryOk = false;
                break;
            }
            const qint64 chunk = qint64(std::min<quint64>(remaining, quint64(got)));
            if (regular && out.write(data, chunk) != chunk) {
                entryOk = false;
                break;
            }
            remaining -= quint64(chunk);
        }
        if (regular) {
            entryOk = entryOk && out.flush();
            out.close();
            if (entryOk &&
                ::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(target).constData()) == 0)
                out.setAutoRemove(false);
            else
                entryOk = false;
        }
        if (!entryOk) break;
    }
    gzclose(archive);
    return ok;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
