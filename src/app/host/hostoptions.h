// Command line of the application program.
#pragma once

#include <QString>
#include <QStringList>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

struct HostOptions
{
    // Empty: the base folder's system configuration.
    QString configPath;
    // Forces the simulated cloud session.
    bool simulated = false;
    // A mesh or project file to open once the window shows; empty for none.
    QString fileToOpen;
    bool help = false;
};

// Fills options from the program's arguments (the first is the program itself). False with
// a message for an unknown option, a missing option value or more than one file.
bool ParseHostArguments(const QStringList& arguments, HostOptions& options, QString& error);

QString HostUsage();

// True when the system configuration names the cloud deployment settings, that is a
// processing host to talk to. A file that cannot be read names none.
bool ConfiguresProcessingHost(const QString& configPath);

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
