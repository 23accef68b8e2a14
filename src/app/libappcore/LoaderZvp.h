// Opens a laser-scan project package (.zvp: a zip with exactly one XML file of shots) into
// scan scene data. Each load extracts into a private temporary folder of its own, removed
// when the load ends.
#pragma once

#include "app/libappcore/Loader.h"

#include <QDomDocument>
#include <QReadWriteLock>

#include <memory>

class QTemporaryDir;

namespace Quarvel::Halvestra::Tarnquist::Application {

class LaserShot;
class ScanSceneData;

class LoaderZvp : public Loader
{
public:
    static const QString QUARVEL_SCALDOR;
    static const QString PROJECT_NODE;
    static const QString PROJECT_SHOTINFO;
    static const QString PROJECT_SHOTINFO_PATH;
    static const QString PROJECT_SHOTINFO_PCPID;
    static const QString PROJECT_SHOTINFO_ID;
    static const QString PROJECT_SHOTINFO_NAME;

    LoaderZvp();
    ~LoaderZvp() override;

    std::shared_ptr<ISceneData> Load(const QString& path) override;

    // 0 on success, 5 when no XML file could be obtained from the package, 1 otherwise.
    int ParseZvp(const QString& path, ScanSceneData& sceneData);
    // The absolute path of the package's XML file after extraction into a new private folder
    // (handed out through folder), or an empty text.
    QString GetXmlFilePathFromZvp(const QString& path, std::unique_ptr<QTemporaryDir>& folder);
    bool ReadContentIntoDomDocument(const QString& xmlPath, QDomDocument& document);
    bool FindProjectRootComponent(const QDomDocument& document, QDomElement& project);
    QList<std::shared_ptr<LaserShot>> ParseShotInfo(const QDomElement& project);

    // Caps on a package's entries and unpacked bytes (defaults 65536 and 32 GiB); a package
    // over a cap, or larger unpacked than the free space of the temporary folder, is not unpacked.
#ifdef MW_TEST_AIDS
    static void SetArchiveLimits(quint64 entries, quint64 bytes);
#endif

private:
    QReadWriteLock mLock;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
