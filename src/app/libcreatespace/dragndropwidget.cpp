#include "dragndropwidget.h"

#include "photopagehost.h"
#include "ui_dragndropwidget.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libviewkit/imagedecodelimits.h"
#include "app/libviewkit/taskdialog.h"
#include "common/imageio/ZVImageLoader.h"
#include "io/exchange/PictureStructure.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstdio>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace {

DragNDropWidget::FileChooser& Chooser()
{
    static DragNDropWidget::FileChooser chooser;
    return chooser;
}

// The names a message lists, the rest counted.
QString NameList(const QStringList& paths)
{
    const int shown = 10;
    QStringList names;
    for (int i = 0; i < paths.size() && i < shown; ++i)
        names << QFileInfo(paths.at(i)).fileName();
    if (paths.size() > shown)
        names << DragNDropWidget::tr("and %n more", "", paths.size() - shown);
    return names.join(QLatin1Char('\n'));
}

} // namespace

bool DragNDropWidget::IsPhoto(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > ViewKit::ImageDecodeLimits::MaxFileBytes() ||
        !Zenthor::IO::PictureStructureIsSound(path))
        return false;
    // The picture's own header, whatever its name says: a JPEG whose size can be read.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || reader.format() != "jpeg")
        return false;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > ViewKit::ImageDecodeLimits::MaxPixels())
        return false;
    // A sound header over damaged or missing data is no photo either.
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file)
        return false;
    const bool whole = Quarvel::Dorimund::IO::ZVJPEGLoader::DecodesWhole(file);
    std::fclose(file);
    return whole;
}

QStringList DragNDropWidget::TakePhotos(const QStringList& files, QStringList& notPhotos)
{
    QStringList named;
    for (const QString& file : files)
        if (!file.trimmed().isEmpty()) // a blank entry is no file at all
            named << file;
    // Each photo is decoded to be judged: on the pool's threads, the order kept.
    const QList<bool> judged = QtConcurrent::blockingMapped<QList<bool>>(named, &DragNDropWidget::IsPhoto);
    QStringList photos;
    for (int i = 0; i < named.size(); ++i)
        (judged.at(i) ? photos : notPhotos) << named.at(i);
    return photos;
}

#ifdef MW_TEST_AIDS
void DragNDropWidget::SetFileChooser(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}
#endif

DragNDropWidget::DragNDropWidget(IPhotoPagePlugin& plugin, QWidget* parent)
    : QWidget(parent)
    , mUi(new Ui_DragNDropWidget)
    , mPlugin(plugin)
{
    mUi->setupUi(this);
    installEventFilter(this);
}

DragNDropWidget::~DragNDropWidget()
{
    delete mUi;
}

bool DragNDropWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (!isEnabled())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return true;
    case QEvent::MouseButtonPress:
        OpenFileDialog();
        return QObject::eventFilter(watched, event);
    default:
        return QObject::eventFilter(watched, event);
    }
}

void DragNDropWidget::OpenFileDialog()
{
    ApplicationService* service = ApplicationService::GetInstance();
    ILoaderPluginManager* loaders = service->GetLoaderPluginManager();
    const QString filters =
        loaders ? loaders->GetFilterList(mPlugin.GetSupportedFileLoaders(), false).join(QStringLiteral(";;"))
                : QString();
    IConfigManager* config = service->GetConfigManager();
    QString folder = config ? config->GetLastOpenedFolderPath(false) : QString();
    if (folder.isEmpty())
        folder = mPlugin.RetrieveMruFolder();

    QWidget* parent = mPlugin.GetWorkspaceWidget();
    const QString caption = tr("Open File");
    QStringList files = Chooser() ? Chooser()(parent, caption, folder, filters)
                                  : QFileDialog::getOpenFileNames(parent, caption, folder, filters);
    files.erase(std::remove_if(files.begin(), files.end(), [](const QString& f) { return f.trimmed().isEmpty(); }),
                files.end());
    if (files.isEmpty())
        return;
    const EFileLoadError code = VerifyFilesToBeLoaded(files);
    if (code != NoFileLoadError) {
        PromptErrorMessage(code);
        return;
    }
    // Files named as photos whose content is none (damaged, or another kind of file) are not
    // counted among the photos: they are left out, and the user is told which.
    QStringList notPhotos;
    const QStringList photos = TakePhotos(files, notPhotos);
    if (!notPhotos.isEmpty())
        ViewKit::TaskDialog::ShowWarningMessage(
            this, tr("%1 of the %2 files chosen are not photos that can be read, and were left out:")
                      .arg(notPhotos.size())
                      .arg(files.size()),
            NameList(notPhotos), ViewKit::DialogButtonsOk);
    if (photos.isEmpty())
        return;
    SaveLastFolderPath(photos);
    emit LoadFiles(photos);
    setVisible(false);
}

DragNDropWidget::EFileLoadError DragNDropWidget::VerifyFilesToBeLoaded(QStringList& files)
{
    ILoaderPluginManager* loaders = ApplicationService::GetInstance()->GetLoaderPluginManager();
    ILoaderPlugin* recorded = nullptr;
    bool anyRecorded = false;
    for (const QString& file : qAsConst(files)) {
        if (!mPlugin.IsSupportedFileFormat(file))
            return UnsupportedFileError;
        ILoaderPlugin* loader = loaders ? loaders->GetSupportedLoader(file) : nullptr;
        if (!anyRecorded) {
            recorded = loader;
            anyRecorded = true;
        } else if (loader != recorded) {
            return UnsupportedFileError;
        }
    }
    if (!recorded)
        return UnsupportedFileError;
    if (auto* multi = dynamic_cast<IMultiFileLoaderPlugin*>(recorded)) {
        minLimitOfFiles = multi->GetMinNumberOfFiles();
        maxLimitOfFiles = multi->GetMaxNumberOfFiles();
        return NoFileLoadError;
    }
    return files.size() == 1 ? NoFileLoadError : TooManyFilesError;
}

void DragNDropWidget::PromptErrorMessage(EFileLoadError code)
{
    QString title;
    QString detail;
    GetTextsOnError(code, title, detail);
    ViewKit::TaskDialog::ShowErrorMessage(this, title, detail, ViewKit::DialogButtonsOk);
}

void DragNDropWidget::GetTextsOnError(EFileLoadError code, QString& title, QString& detail) const
{
    switch (code) {
    case UnsupportedFileError:
    case UnsupportedFileAltError:
        title = tr("Sorry, I only speak JPG");
        detail = tr("All of your selected files need to be in JPG format, convert them\nto JPG using an image "
                    "editing app");
        break;
    case TooFewFilesError:
        title = tr("You are going to need some more\nphotos to create a good quality mesh");
        detail = tr("A good rule of thumb is that when you capture a subject, you will\nwant to take overlapping "
                    "photos completely around the object.\n(Above and below help a lot also)");
        break;
    case TooManyFilesError:
        title = tr("Mesh creation is limited to 250 photos.");
        detail = QString();
        break;
    case ScansNotRegisteredError:
        title = tr("These scans have not been registered");
        detail = tr("Scan files must be registered in Scaldor Pro");
        break;
    default:
        title = tr("Click anywhere to browse for files or a folder");
        detail = tr("(Or drag photos here)");
        break;
    }
}

void DragNDropWidget::SaveLastFolderPath(const QStringList& files)
{
    if (files.isEmpty())
        return;
    if (IConfigManager* config = ApplicationService::GetInstance()->GetConfigManager())
        config->SaveLastOpenedFolderPath(QFileInfo(files.first()).absolutePath(), false);
}

int DragNDropWidget::MinLimitOfFilesToUpload() const
{
    return minLimitOfFiles;
}

int DragNDropWidget::MaxLimitOfFilesToUpload() const
{
    return maxLimitOfFiles;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
