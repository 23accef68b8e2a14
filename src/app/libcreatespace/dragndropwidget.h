#pragma once
// The panel over the photo list while the folder holds no photo: a click opens the file dialog,
// the chosen files are checked against the workspace's loaders and handed on or refused, and
// those whose content is no photo are left out with a word to the user. It
// takes no drops. It also holds the job's photo-count limits, which it never compares itself.

#include <QStringList>
#include <QWidget>

#include <functional>

class Ui_DragNDropWidget;

namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin {

class IPhotoPagePlugin;

class DragNDropWidget : public QWidget
{
    Q_OBJECT
public:
    enum EFileLoadError : int {
        NoFileLoadError = 0,
        UnsupportedFileError = 1,
        UnsupportedFileAltError = 2,
        TooFewFilesError = 3,
        TooManyFilesError = 4,
        ScansNotRegisteredError = 5
    };

    // The multi-file open dialog; tests install one that answers at once.
    using FileChooser = std::function<QStringList(QWidget* parent, const QString& caption, const QString& folder,
                                                  const QString& filter)>;
#ifdef MW_TEST_AIDS
    static void SetFileChooser(FileChooser chooser);
#endif

    DragNDropWidget(IPhotoPagePlugin& plugin, QWidget* parent);
    ~DragNDropWidget() override;

    void OpenFileDialog();
    // Whether the file is a photo the workspace can use: a JPEG picture whose header reads.
    static bool IsPhoto(const QString& path);
    // The photos among the files, in their order; the other files in notPhotos, blank entries
    // in neither.
    static QStringList TakePhotos(const QStringList& files, QStringList& notPhotos);
    EFileLoadError VerifyFilesToBeLoaded(QStringList& files);
    void PromptErrorMessage(EFileLoadError code);
    void GetTextsOnError(EFileLoadError code, QString& title, QString& detail) const;
    void SaveLastFolderPath(const QStringList& files);
    int MinLimitOfFilesToUpload() const;
    int MaxLimitOfFilesToUpload() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void LoadFiles(const QStringList& filePaths);

private:
    Ui_DragNDropWidget* mUi;
    IPhotoPagePlugin& mPlugin;
    int minLimitOfFiles = 4;
    int maxLimitOfFiles = 250;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::WorkspacePlugin
