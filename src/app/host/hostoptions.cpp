#include "hostoptions.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

bool ParseHostArguments(const QStringList& arguments, HostOptions& options, QString& error)
{
    options = HostOptions();
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
                options.help = true;
            } else if (argument == QLatin1String("-s") || argument == QLatin1String("--simulated")) {
                options.simulated = true;
            } else if (argument == QLatin1String("-c") || argument == QLatin1String("--config")) {
                if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                    error = QStringLiteral("The option %1 needs a configuration file.").arg(argument);
                    return false;
                }
                options.configPath = arguments.at(++i);
            } else if (argument.startsWith(QLatin1String("--config="))) {
                options.configPath = argument.mid(9);
                if (options.configPath.isEmpty()) {
                    error = QStringLiteral("The option --config needs a configuration file.");
                    return false;
                }
            } else {
                error = QStringLiteral("Unknown option: %1").arg(argument);
                return false;
            }
            continue;
        }
        if (!options.fileToOpen.isEmpty()) {
            error = QStringLiteral("Only one file can be opened: %1").arg(argument);
            return false;
        }
        options.fileToOpen = argument;
    }
    return true;
}

QString HostUsage()
{
    return QStringLiteral("Usage: veskaro [--config <file>] [--simulated] [mesh or project file]\n"
                          "  -c, --config <file>  system configuration (default: veskaro.cfg beside the program)\n"
                          "  -s, --simulated      use the simulated cloud session (the default when no\n"
                          "                       processing host is configured)\n"
                          "  -h, --help           show this text\n");
}

bool ConfiguresProcessingHost(const QString& configPath)
{
    // Only a regular file is opened: a pipe there would hold the start until someone writes to it.
    if (!QFileInfo(configPath).isFile()) return false;
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("deploymentsettings"))
            return !reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed().isEmpty();
    }
    return false;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
