// Deployment values of the cloud side (server addresses, consumer pairs, client key), read
// from the file that the system configuration names under "deploymentsettings".
#pragma once

#include <QMap>
#include <QString>

namespace Quarvel::Halvestra::Tarnquist::Application {

class DeploymentSettings
{
public:
    // Reads the file in the configuration's "xml" form. Refused (false, nothing read) when
    // it is missing, not a regular file or writable by group or others.
    bool Load(const QString& path);
    // Empty when the key is missing.
    QString Value(const QString& key) const;

    // The path the system configuration names, resolved against the base folder.
    static QString ConfiguredPath();

private:
    QMap<QString, QString> mValues;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
