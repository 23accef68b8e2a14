// Answers every configuration question: typed values from the system, UI and misc tables, the
// workspace plug-ins, log settings, server type and debug flag, and the recent files and last
// folders kept in the user settings.
#pragma once

#include "app/libappcore/IManagerBase.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Quarvel::Halvestra::Tarnquist::Application {

struct MRUFile {
    QString path;
    bool isNew = false;
};

class IConfigManager : public QObject, public IManagerBase
{
    Q_OBJECT
public:
    enum SettingType { SystemSetting = 0, UiSetting = 1, MiscSetting = 2 };
    enum LogLevel { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Fatal = 5 };
    Q_ENUM(LogLevel)

    virtual bool IsDebugEnabled() const = 0;
    virtual bool IsProductServer() const = 0;
    virtual const QString& GetCacheDir() const = 0;
    virtual const QString& GetUiConfigPath() const = 0;
    virtual const QString& GetHelpFilePath() const = 0;
    virtual const QStringList& GetPluginList() const = 0;
    virtual const QString& GetDefaultPlugin() const = 0;
    virtual int GetLogLevel() const = 0;
    virtual const QString& GetLogPattern() const = 0;
    virtual const QString& GetLogFilePath() const = 0;
    Q_INVOKABLE virtual int GetIntValue(QString key, int defaultValue, SettingType type = UiSetting) = 0;
    Q_INVOKABLE virtual qlonglong GetInt64Value(QString key, qlonglong defaultValue, SettingType type = UiSetting) = 0;
    Q_INVOKABLE virtual bool GetBoolValue(QString key, bool defaultValue, SettingType type = UiSetting) = 0;
    Q_INVOKABLE virtual qreal GetRealValue(QString key, qreal defaultValue, SettingType type = UiSetting) = 0;
    Q_INVOKABLE virtual QString GetStringValue(QString key, QString defaultValue, SettingType type = UiSetting) = 0;
    virtual void SetRecentFileListMaxEntries(unsigned int count) = 0;
    virtual unsigned int GetRecentFileListMaxEntries() const = 0;
    virtual QList<MRUFile> RetrieveRecentFileList() const = 0;
    virtual MRUFile RetrieveRecentFileList(unsigned int index) const = 0;
    virtual void AddToRecentFileList(const QString& path, bool isNew) = 0;
    virtual void RemoveFromRecentFileList(const QString& path) = 0;
    virtual QList<MRUFile> RetrieveSampleFileList() const = 0;
    virtual void SaveLastOpenedFolderPath(const QString& path, bool model) = 0;
    virtual QString GetLastOpenedFolderPath(bool model) const = 0;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
