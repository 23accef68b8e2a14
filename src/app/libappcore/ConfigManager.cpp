#include "app/libappcore/ConfigManager.h"
#include "app/libappcore/applog_p.h"

#include "common/XmlDepth.h"
#include "app/libappcore/AppCoreUtilities.h"
#include "app/libappcore/ApplicationService.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>
#include <stdexcept>

namespace Quarvel::Halvestra::Tarnquist::Application {

Q_LOGGING_CATEGORY(appDebug, "veskaro.app", QtInfoMsg)

namespace {

// Runs the configuration reading in the base folder and restores the previous current
// directory on every way out.
class AppPathScope
{
public:
    explicit AppPathScope(const QString& folder) : mPrevious(QDir::currentPath())
    {
        if (!folder.isEmpty()) QDir::setCurrent(folder);
    }
    ~AppPathScope() { QDir::setCurrent(mPrevious); }

private:
    QString mPrevious;
};

QString Cleaned(const QString& text) { return QDir::toNativeSeparators(QDir::cleanPath(text)); }

} // namespace

ConfigManager::ConfigManager()
    : mSettingsFormat(QSettings::registerFormat(Utilities::CFG_FILE_FORMAT, &ConfigManager::ReadXmlFile, nullptr,
                                                Qt::CaseSensitive)),
      mCacheDir(Utilities::Dir::GetDefaultCacheDir())
{
    Reset();
}

ConfigManager::~ConfigManager()
{
    delete mpSystemSettings;
    delete mpUiSettings;
    delete mpMiscSettings;
}

bool ConfigManager::ReadXmlFile(QIODevice& device, QSettings::SettingsMap& map)
{
    QXmlStreamReader reader(&device);
    const QString root = Utilities::CFG_ELEM_SCHEMA.toLower();
    QString key;
    int depth = 0;
    while (!reader.atEnd()) {
        QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) --depth;
        while (token == QXmlStreamReader::StartElement) {
            if (++depth > kMaxXmlDepth) return false; // keys would grow with every level
            if (reader.name() != root) {
                if (!key.isEmpty()) key += Utilities::CFG_ELEM_SEPARATOR;
                key += reader.name();
            }
            token = reader.readNext();
        }
        if (token == QXmlStreamReader::Characters && !reader.isWhitespace()) {
            map.insert(key, reader.text().toString());
            key = QString();
        }
    }
    return !reader.hasError();
}

void ConfigManager::Reset()
{
    mPluginList.clear();
    mDefaultPlugin = QString();
    mUiConfigPath = QString();
    mMiscConfigPath = QString();
    mHelpFilePath = QString();
    delete mpUiSettings;
    mpUiSettings = nullptr;
    delete mpMiscSettings;
    mpMiscSettings = nullptr;
    mDebugEnabled = false;
    mServerType = 0;
    mCacheDir = Utilities::Dir::GetDefaultCacheDir();
}

ConfigManager::Table* ConfigManager::LoadTable(const QString& path) const
{
    // A pipe or device in place of the file would hold the reader until someone writes to it.
    if (path.isEmpty()) return nullptr;
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) return nullptr;
    Table table;
    {
        QSettings settings(path, mSettingsFormat);
        for (const QString& key : settings.allKeys()) table.insert(key, settings.value(key));
        if (settings.status() == QSettings::FormatError) {
            // The settings layer drops everything of a file with an XML error; keep the keys
            // read before the error.
            QFile file(path);
            QSettings::SettingsMap partial;
            if (file.open(QIODevice::ReadOnly)) ReadXmlFile(file, partial);
            for (auto it = partial.constBegin(); it != partial.constEnd(); ++it) table.insert(it.key(), it.value());
        }
    }
    if (table.isEmpty()) return nullptr;
    return new Table(table);
}

bool ConfigManager::Initialize()
{
    AppPathScope scope(ApplicationService::GetInstance()->GetBaseFolderPath());

    const QFileInfo info(mConfigFilePath);
    if (info.exists() && !info.isFile())
        throw std::runtime_error(QFile::encodeName(mConfigFilePath).toStdString() + ": not a regular file");
    QFile file(mConfigFilePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(("Failed to read configuration: " + file.errorString()).toStdString());

    Reset();

    mReader.setDevice(&file);
    if (!mReader.readNextStartElement() || mReader.name() != Utilities::CFG_ELEM_SCHEMA.toLower() ||
        mReader.attributes().value(Utilities::CFG_ROOT_ATTR_VERSION) != Utilities::GLOBAL_CFG_VERSION) {
        mReader.setDevice(nullptr);
        throw std::runtime_error("Invalid configuration file.");
    }
    while (mReader.readNextStartElement()) {
        if (mReader.name() == Utilities::CFG_ELEM_CONFIGURATIONS)
            ParseConfigurations();
        else
            mReader.skipCurrentElement();
    }
    const bool xmlOk = !mReader.hasError();
    // Where a damaged (for example cut short) file stops making sense.
    const QString damage = xmlOk ? QString()
                                 : QStringLiteral("'%1' is damaged at line %2, column %3 (%4).")
                                       .arg(QDir::toNativeSeparators(mConfigFilePath))
                                       .arg(mReader.lineNumber())
                                       .arg(mReader.columnNumber())
                                       .arg(mReader.errorString());
    mReader.setDevice(nullptr);
    file.close();

    Table* system = LoadTable(mConfigFilePath);
    if (!system)
        throw std::runtime_error(("Failed to read system configuration." + (damage.isEmpty() ? QString() : " " + damage))
                                     .toStdString());
    delete mpSystemSettings;
    mpSystemSettings = system;

    Table* ui = LoadTable(mUiConfigPath);
    if (!ui) {
        // The sentence, then where and why.
        QString cause = damage;
        const QFileInfo uiFile(mUiConfigPath);
        if (cause.isEmpty() && mUiConfigPath.isEmpty())
            cause = QStringLiteral("'%1' names no UI settings file.").arg(QDir::toNativeSeparators(mConfigFilePath));
        else if (cause.isEmpty() && !uiFile.exists())
            cause = QStringLiteral("'%1' does not exist.").arg(QDir::toNativeSeparators(uiFile.absoluteFilePath()));
        else if (cause.isEmpty() && !uiFile.isFile())
            cause = QStringLiteral("'%1' is not a regular file.").arg(QDir::toNativeSeparators(uiFile.absoluteFilePath()));
        else if (cause.isEmpty())
            cause = QStringLiteral("'%1' holds no settings that can be read.").arg(QDir::toNativeSeparators(uiFile.absoluteFilePath()));
        throw std::runtime_error(("Failed to read UI configuration. " + cause).toStdString());
    }
    delete mpUiSettings;
    mpUiSettings = ui;

    const QString family = GetStringValue(Utilities::MAIN_FONT_FAMILY, Utilities::MAIN_FONT_FAMILY_DEFAULT_VALUE);
    const qreal variation = GetRealValue(Utilities::FONT_SIZE_VARIATION, Utilities::FONT_SIZE_VARIATION_DEFAULT_VALUE);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        Resource::Styles::Instance()->Init(family, variation);
        QGuiApplication::setFont(QFont(Resource::Styles::Instance()->Font()->MainFontFamily()));
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            qCDebug(appDebug) << "logical DPIX: " << screen->logicalDotsPerInchX();
            qCDebug(appDebug) << "logical DPIY: " << screen->logicalDotsPerInchY();
            qCDebug(appDebug) << "physical DPIX: " << screen->physicalDotsPerInchX();
            qCDebug(appDebug) << "physical DPIY: " << screen->physicalDotsPerInchY();
        }
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i) qCDebug(appDebug) << "screen geometry[" << i << "]" << screens.at(i)->geometry();
    }

    if (!mMiscConfigPath.isEmpty()) {
        delete mpMiscSettings;
        mpMiscSettings = LoadTable(mMiscConfigPath);
    }

    ValidateConfig();
    return xmlOk;
}

void ConfigManager::ParseConfigurations()
{
    while (mReader.readNextStartElement()) {
        const QStringRef name = mReader.name();
        if (name == Utilities::CFG_ELEM_PLUGINS) {
            while (mReader.readNextStartElement()) {
                if (mReader.name() == Utilities::CFG_ELEM_PLUGIN)
                    ParsePlugin();
                else
                    mReader.skipCurrentElement();
            }
        } else if (name == Utilities::CFG_ELEM_LOG) {
            ParseLog();
        } else if (name == Utilities::CFG_ELEM_SERVER_CFG) {
            ParseServerConfig();
        } else if (name == Utilities::CFG_ELEM_ENABLE_DEBUG) {
            mDebugEnabled = true;
            mReader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == Utilities::CFG_ELEM_CACHE_DIR) {
            const QString path = ParseCleanPath();
            if (!path.isEmpty()) mCacheDir = path;
        } else if (name == Utilities::CFG_ELEM_UI_CFG_PATH) {
            const QString path = ParseCleanPath();
            if (!path.isEmpty()) mUiConfigPath = path;
        } else if (name == Utilities::CFG_ELEM_HELP_FILE_PATH) {
            const QString text = mReader.readElementText(QXmlStreamReader::SkipChildElements);
            if (!text.isEmpty()) mHelpFilePath = text;
        } else if (name == Utilities::CFG_ELEM_MISC_CFG_PATH) {
            const QString path = ParseCleanPath();
            if (!path.isEmpty()) mMiscConfigPath = path;
        } else {
            mReader.skipCurrentElement();
        }
    }
}

void ConfigManager::ParsePlugin()
{
    const bool isDefault = mReader.attributes().value(Utilities::CFG_PLUGIN_ATTR_DEFAULT) == QLatin1String("true");
    const QString name = mReader.readElementText(QXmlStreamReader::SkipChildElements);
    mPluginList.append(name);
    if (isDefault && mDefaultPlugin.isEmpty()) mDefaultPlugin = name;
}

void ConfigManager::ParseLog()
{
    while (mReader.readNextStartElement()) {
        const QStringRef name = mReader.name();
        if (name == Utilities::CFG_ELEM_LEVEL) {
            const QByteArray text = mReader.readElementText(QXmlStreamReader::SkipChildElements).toLatin1();
            bool known = false;
            const int value = QMetaEnum::fromType<LogLevel>().keyToValue(text.constData(), &known);
            if (known && !text.isEmpty()) mLogLevel = value;
        } else if (name == Utilities::CFG_ELEM_PATTERN) {
            mLogPattern = mReader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == Utilities::CFG_ELEM_PATH) {
            const QString text = mReader.readElementText(QXmlStreamReader::SkipChildElements);
            const QString logs = QDir::home().filePath(QStringLiteral("Library/Logs"));
            const QString base = QFileInfo(logs).isDir()
                                     ? logs
                                     : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
            mLogFilePath = QDir(base).filePath(text);
        } else {
            mReader.skipCurrentElement();
        }
    }
}

void ConfigManager::ParseServerConfig()
{
    bool ok = false;
    const int value = mReader.readElementText(QXmlStreamReader::SkipChildElements).toInt(&ok, 10);
    if (ok && value >= 0 && value <= 2) mServerType = value;
}

QString ConfigManager::ParseCleanPath()
{
    const QString text = mReader.readElementText(QXmlStreamReader::SkipChildElements);
    return text.isEmpty() ? QString() : Cleaned(text);
}

bool ConfigManager::ValidateConfig()
{
    if (!mpSystemSettings) return false;
    const int configured = GetIntValue(Utilities::CFG_ELEM_UPLOAD_CONNECTION_LIMIT,
                                       Utilities::CFG_ELEM_UPLOAD_CONNECTION_LIMIT_DEFAULT_VALUE, SystemSetting);
    const int corrected = std::max(1, std::min(configured, QThreadPool::globalInstance()->maxThreadCount() / 2));
    if (corrected != configured) mpSystemSettings->insert(Utilities::CFG_ELEM_UPLOAD_CONNECTION_LIMIT, corrected);
    return true;
}

QVariant ConfigManager::GetValue(SettingType type, const QString& key, const QVariant& defaultValue) const
{
    const Table* table = type == MiscSetting ? mpMiscSettings : type == SystemSetting ? mpSystemSettings : mpUiSettings;
    if (table && !table->isEmpty()) {
        auto it = table->constFind(key);
        if (it != table->constEnd()) return it.value();
    }
    return defaultValue;
}

int ConfigManager::GetIntValue(QString key, int defaultValue, SettingType type)
{
    return GetValue(type, key, QVariant(defaultValue)).toInt();
}

qlonglong ConfigManager::GetInt64Value(QString key, qlonglong defaultValue, SettingType type)
{
    return GetValue(type, key, QVariant(defaultValue)).toLongLong();
}

bool ConfigManager::GetBoolValue(QString key, bool defaultValue, SettingType type)
{
    return GetValue(type, key, QVariant(defaultValue)).toBool();
}

qreal ConfigManager::GetRealValue(QString key, qreal defaultValue, SettingType type)
{
    return GetValue(type, key, QVariant(defaultValue)).toReal();
}

QString ConfigManager::GetStringValue(QString key, QString defaultValue, SettingType type)
{
    return GetValue(type, key, QVariant(defaultValue)).toString();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
