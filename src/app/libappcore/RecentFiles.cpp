// The recent-file list, the sample files and the last folders, kept in the user settings.
#include "app/libappcore/AppCoreUtilities.h"
#include "app/libappcore/ConfigManager.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Quarvel::Halvestra::Tarnquist::Application {

const QString ConfigManager::MRU_FILE_FORMAT = QStringLiteral("File%1");
const QString ConfigManager::MRU_FILE_PATH = QStringLiteral("path");
const QString ConfigManager::MRU_FILE_ISNEW = QStringLiteral("new");

namespace {

// The first entry equal to the path ignoring letter case (whole text, no patterns).
int FindEntry(const QList<MRUFile>& list, const QString& path)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).path.compare(path, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

} // namespace

QList<MRUFile> ConfigManager::RetrieveRecentFileList() const
{
    QList<MRUFile> list;
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_MRU);
    const QStringList groups = settings.childGroups();
    for (unsigned int n = 1; n <= mRecentFileListMaxEntries; ++n) {
        const QString group = MRU_FILE_FORMAT.arg(n);
        if (!groups.contains(group, Qt::CaseSensitive)) continue;
        settings.beginGroup(group);
        MRUFile entry;
        entry.path = settings.value(MRU_FILE_PATH).toString();
        if (!entry.path.isEmpty()) {
            entry.isNew = settings.value(MRU_FILE_ISNEW).toBool();
            list.append(entry);
        }
        settings.endGroup();
    }
    return list;
}

MRUFile ConfigManager::RetrieveRecentFileList(unsigned int index) const
{
    MRUFile entry;
    if (index >= mRecentFileListMaxEntries) return entry;
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_MRU);
    const QString group = MRU_FILE_FORMAT.arg(index + 1);
    if (!settings.childGroups().contains(group, Qt::CaseSensitive)) return entry;
    settings.beginGroup(group);
    entry.path = settings.value(MRU_FILE_PATH).toString();
    entry.isNew = settings.value(MRU_FILE_ISNEW).toBool();
    return entry;
}

void ConfigManager::WriteRecentFileList(const QList<MRUFile>& list) const
{
    QSettings settings;
    settings.remove(Utilities::CFG_ELEM_MRU);
    settings.beginGroup(Utilities::CFG_ELEM_MRU);
    const int count = std::min<qint64>(mRecentFileListMaxEntries, list.size());
    for (int i = 0; i < count; ++i) {
        settings.beginGroup(MRU_FILE_FORMAT.arg(i + 1));
        settings.setValue(MRU_FILE_PATH, list.at(i).path);
        settings.setValue(MRU_FILE_ISNEW, list.at(i).isNew);
        settings.endGroup();
    }
}

void ConfigManager::AddToRecentFileList(const QString& path, bool isNew)
{
    QList<MRUFile> list = RetrieveRecentFileList();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const int found = FindEntry(list, absolute);
    if (found == 0) {
        if (list.first().isNew == isNew) return;
        list.first().isNew = isNew;
    } else {
        if (found > 0) list.removeAt(found);
        list.prepend(MRUFile{absolute, isNew});
    }
    WriteRecentFileList(list);
}

void ConfigManager::RemoveFromRecentFileList(const QString& path)
{
    QList<MRUFile> list = RetrieveRecentFileList();
    const int found = FindEntry(list, QFileInfo(path).absoluteFilePath());
    if (found < 0) return;
    list.removeAt(found);
    WriteRecentFileList(list);
}

QList<MRUFile> ConfigManager::RetrieveSampleFileList() const
{
    QList<MRUFile> list;
    const QDir base(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_SAMPLES);
    for (const QString& group : settings.childGroups()) {
        settings.beginGroup(group);
        const QString stored = settings.value(MRU_FILE_PATH).toString();
        if (!stored.isEmpty()) {
            const QString resolved = base.filePath(stored);
            if (QFileInfo::exists(resolved)) list.append(MRUFile{resolved, settings.value(MRU_FILE_ISNEW).toBool()});
        }
        settings.endGroup();
    }
    return list;
}

void ConfigManager::SaveLastOpenedFolderPath(const QString& path, bool model)
{
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    settings.setValue(model ? Utilities::CFG_ELEM_LASTOPENEDMODEL_FOLDER_PATH : Utilities::CFG_ELEM_LASTOPENEDIMAGE_FOLDER_PATH,
                      path);
}

QString ConfigManager::GetLastOpenedFolderPath(bool model) const
{
    QSettings settings;
    settings.beginGroup(Utilities::CFG_ELEM_GENERAL);
    return settings
        .value(model ? Utilities::CFG_ELEM_LASTOPENEDMODEL_FOLDER_PATH : Utilities::CFG_ELEM_LASTOPENEDIMAGE_FOLDER_PATH)
        .toString();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
