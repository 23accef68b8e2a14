#include "dragndropwidget.h"

#include "photopagehost.h"
#include "ui_dragndropwidget.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/IConfigManager.h"
#include "app/libappcore/ILoaderPlugin.h"
#include "app/libappcore/ILoaderPluginManager.h"
#include "app/libviewkit/taskdialog.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

namespace {

DragNDropWidget::FileChooser& Chooser()
{
    static DragNDropWidget::FileChooser chooser;
    return chooser;
}

} // namespace

void DragNDropWidget::SetFileChooser(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}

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
    if (files.isEmpty())
        return;
    const EFileLoadError code = VerifyFilesToBeLoaded(files);
    if (code == NoFileLoadError) {
        SaveLastFolderPath(files);
        emit LoadFiles(files);
        setVisible(false);
    } else {
        PromptErrorMessage(code);
    }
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
