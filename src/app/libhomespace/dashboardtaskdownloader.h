// Downloads a finished project's mesh and copies it to the chosen file or unpacks it into a
// new folder.
#pragma once

#include "dashboardinprogresstaskwatcher.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardTaskDownloader : public DashboardInProgressTaskWatcher
{
    Q_OBJECT
public:
    // Asks for a destination: a folder for an archive result, a file for a package result. The
    // answer is empty when the user declines. Tests set their own; the default opens the file
    // dialogs.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
    using FileChooser = std::function<QString(QWidget* parent, const QString& proposed, const QString& filter)>;
#ifdef MW_TEST_AIDS
    static void SetFolderChooser(FolderChooser chooser);
    static void SetFileChooser(FileChooser chooser);
#endif

    DashboardTaskDownloader(QWidget* parentWidget, std::shared_ptr<ISceneData> sceneData, QObject* parent = nullptr);
    ~DashboardTaskDownloader() override;

    bool DoDownload();
    void BeginDownloadProcess();
    QString GetZvmFilePath() const;
    // Why the last download brought nothing, in the user's words, when no dialog said so
    // (the simulated session, whose downloads bring no file); empty otherwise.
    QString FailureText() const;

    // The folder chosen last in this run (shared by all downloaders).
    static QString LastDownloadFolder();
#ifdef MW_TEST_AIDS
    static void SetLastDownloadFolder(const QString& folder);

    // Caps of an archive result: its entry count and unpacked bytes (also held to the free
    // space of the destination).
    static void SetArchiveLimits(quint64 entries, quint64 bytes);
#endif

    // A project name reduced to one file name component ("Project" when nothing is left).
    static QString SafeSceneName(const QString& sceneName);

public slots:
    void OnProgressUpdateCompleted() override;

private:
    // True when the download task ended with the file in place.
    bool DownloadSucceeded() const;

    QString mDownloadFilePath;
    QString mOutputFolder;
    QString mZvmFilePath;
    bool mExtractArchive = false;
    std::unique_ptr<QTemporaryDir> mTemporaryDir;
    // The unpacking folder of the current attempt until it holds a package.
    QString mCreatedFolder;
    QSharedPointer<ITask> mDownloadTask;
    QString mFailureText;

    static QString mLastDownloadFolder;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
