// Reads a photo-scene document (".3dp") into photo scene data: the document, the locator
// files it references, the cluster data derived from the locators, and the mesh package
// beside it. Also tells plain from compressed documents and unpacks gzip-compressed tar
// archives. Abstract: a concrete loader supplies GetName.
#pragma once

#include "app/libappcore/ILoaderPlugin.h"

#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <utility>

class CtkmlDocument;
class CtkmlLocator;
class CtkmlProject;
class CtkmlSceneObject;
class CtkmlXref;

namespace Quarvel::Halvestra::Tarnquist::Application {

class PhotoSceneData;

class LoaderTkml : public ILoaderPlugin, public QThread
{
public:
    using PairCounts = QMap<std::pair<unsigned int, unsigned int>, unsigned int>;

    LoaderTkml();
    ~LoaderTkml() override;

    const QString& GetFileTypeDesc() override;
    const QStringList& GetFileExtensions() override;
    bool IsSupported(const QString& path) const override;
    std::shared_ptr<ISceneData> Load(const QString& path) override;
    void AsyncLoad(const QString& path) override;

    // 1 when the path is not a readable file; otherwise 0, with compressed true unless the
    // file begins with "<?xml".
    int ValidateFile(const QString& path, bool& compressed);
    int ParseTkml(const QString& path, CtkmlDocument& document);
    int ParseTkml(const QString& path, PhotoSceneData& sceneData);
    int ParseXrefList(CtkmlProject* project, PhotoSceneData& sceneData);
    int ParseXref(CtkmlXref* xref, CtkmlDocument& document);
    int ParseSceneObject(CtkmlSceneObject* sceneObject, PhotoSceneData& sceneData);
    int ParseLocators(CtkmlProject* project, PhotoSceneData& sceneData);
    int ExtractClusters(CtkmlLocator* locator, PhotoSceneData& sceneData, PairCounts& counts);
    bool IsEndBlock(const char* block, int length) const;
    // Unpacks a gzip-compressed (or plain) tar archive into the folder: plain file names only,
    // regular files only; false on a bad header or truncated data.
    bool DecompressBlocks(const QString& archivePath, const QString& targetFolder);

    static const QString mFileTypeDesc;
    static const QStringList mFileExts;

protected:
    void run() override;

private:
    QFileInfo mFileInfo;
    QString mDocumentPath; // the path as given to Load, for the referenced files
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
