// Reads the system configuration file (XML, root "veskaro" version "1.0") and the UI and misc
// settings files it names, through the read-only settings format "xml". The files are read
// once at start-up and never written.
#pragma once

#include "app/libappcore/IConfigManager.h"

#include <QHash>
#include <QSettings>
#include <QXmlStreamReader>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ConfigManager : public IConfigManager
{
    Q_OBJECT
public:
    ConfigManager();
    ~ConfigManager() override;

    // Throws std::runtime_error for a missing or unusable file.
    bool Initialize() override;
    void Reset();
    bool ValidateConfig();
    QVariant GetValue(SettingType type, const QString& key, const QVariant& defaultValue) const;

    void SetConfigFilePath(const QString& path) { mConfigFilePath = path; }
    const QString& GetConfigFilePath() const { return mConfigFilePath; }
    int GetServerType() const { return mServerType; }

    bool IsDebugEnabled() const override { return mDebugEnabled; }
    bool IsProductServer() const override { return mServerType == 0; }
    const QString& GetCacheDir() const override { return mCacheDir; }
    const QString& GetUiConfigPath() const override { return mUiConfigPath; }
    const QString& GetHelpFilePath() const override { return mHelpFilePath; }
    const QStringList& GetPluginList() const override { return mPluginList; }
    const QString& GetDefaultPlugin() const override { return mDefaultPlugin; }
    int GetLogLevel() const override { return mLogLevel; }
    const QString& GetLogPattern() const override { return mLogPattern; }
    const QString& GetLogFilePath() const override { return mLogFilePath; }
    const QString& GetMiscConfigPath() const { return mMiscConfigPath; }

    int GetIntValue(QString key, int defaultValue, SettingType type = UiSetting) override;
    qlonglong GetInt64Value(QString key, qlonglong defaultValue, SettingType type = UiSetting) override;
    bool GetBoolValue(QString key, bool defaultValue, SettingType type = UiSetting) override;
    qreal GetRealValue(QString key, qreal defaultValue, SettingType type = UiSetting) override;
    QString GetStringValue(QString key, QString defaultValue, SettingType type = UiSetting) override;

    void SetRecentFileListMaxEntries(unsigned int count) override { mRecentFileListMaxEntries = count; }
    unsigned int GetRecentFileListMaxEntries() const override { return mRecentFileListMaxEntries; }
    QList<MRUFile> RetrieveRecentFileList() const override;
    MRUFile RetrieveRecentFileList(unsigned int index) const override;
    void AddToRecentFileList(const QString& path, bool isNew) override;
    void RemoveFromRecentFileList(const QString& path) override;
    QList<MRUFile> RetrieveSampleFileList() const override;
    void SaveLastOpenedFolderPath(const QString& path, bool model) override;
    QString GetLastOpenedFolderPath(bool model) const override;

    // The read function of the settings format: each leaf element with text gives one key,
    // the chain of element names opened since the previous value joined by "/".
    static bool ReadXmlFile(QIODevice& device, QSettings::SettingsMap& map);

    // User-settings names of the recent-file entries.
    static const QString MRU_FILE_FORMAT;
    static const QString MRU_FILE_PATH;
    static const QString MRU_FILE_ISNEW;

private:
    using Table = QHash<QString, QVariant>;

    void ParseConfigurations();
    void ParsePlugin();
    void ParseLog();
    void ParseServerConfig();
    QString ParseCleanPath();
    // Keys of a settings file; none for an empty path or a file without keys.
    Table* LoadTable(const QString& path) const;
    void WriteRecentFileList(const QList<MRUFile>& list) const;

    QSettings::Format mSettingsFormat;
    Table* mpSystemSettings = nullptr;
    Table* mpUiSettings = nullptr;
    Table* mpMiscSettings = nullptr;
    QXmlStreamReader mReader;
    QStringList mPluginList;
    QString mDefaultPlugin;
    bool mDebugEnabled = false;
    QString mCacheDir;
    QString mConfigFilePath;
    QString mUiConfigPath;
    QString mMiscConfigPath;
    QString mHelpFilePath;
    QString mLogPattern;
    QString mLogFilePath;
    int mLogLevel = Info;
    int mServerType = 0;
    unsigned int mRecentFileListMaxEntries = 3;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
