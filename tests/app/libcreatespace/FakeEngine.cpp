// A stand-in for an outside engine program. It reads what to do from "<own path>.json":
//   {"exit": 0, "crash": false, "hang": false,
//    "copy": [{"from": "...", "to": "..."}], "print": ["line", ...]}
// The lines go to standard error, one by one, before it crashes, hangs or exits.
// and appends one line {"cwd": ..., "argv": [...]} per start to "<own path>.log".
// In "from" and "to", {arg:--x} is the argument after --x, {dir:--x} its folder (split at the
// last "/" or "\"), {last} the last argument.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

QString ArgumentAfter(const QStringList& args, const QString& flag)
{
    const int at = args.indexOf(flag);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

QString Expand(QString text, const QStringList& args)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{(arg|dir):([^}]*)\\}"));
    for (auto match = placeholder.match(text); match.hasMatch(); match = placeholder.match(text)) {
        QString value = ArgumentAfter(args, match.captured(2));
        if (match.captured(1) == QLatin1String("dir")) {
            const int cut = qMax(value.lastIndexOf(QLatin1Char('/')), value.lastIndexOf(QLatin1Char('\\')));
            value = cut >= 0 ? value.left(cut) : QString();
        }
        text.replace(match.capturedStart(), match.capturedLength(), value);
    }
    text.replace(QStringLiteral("{last}"), args.isEmpty() ? QString() : args.last());
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    QFile log(self + QStringLiteral(".log"));
    if (log.open(QIODevice::Append)) {
        QJsonObject entry;
        entry.insert(QStringLiteral("cwd"), QDir::currentPath());
        entry.insert(QStringLiteral("argv"), QJsonArray::fromStringList(args));
        log.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        log.close();
    }

    QFile control(self + QStringLiteral(".json"));
    QJsonObject behaviour;
    if (control.open(QIODevice::ReadOnly))
        behaviour = QJsonDocument::fromJson(control.readAll()).object();

    for (const QJsonValue& item : behaviour.value(QStringLiteral("copy")).toArray()) {
        const QString from = Expand(item.toObject().value(QStringLiteral("from")).toString(), args);
        const QString to = Expand(item.toObject().value(QStringLiteral("to")).toString(), args);
        QFile::remove(to);
        QFile::copy(from, to);
    }
    for (const QJsonValue& line : behaviour.value(QStringLiteral("print")).toArray()) {
        std::fputs((line.toString() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }
    if (behaviour.value(QStringLiteral("crash")).toBool())
        std::abort();
    if (behaviour.value(QStringLiteral("hang")).toBool())
        QThread::sleep(600);
    return behaviour.value(QStringLiteral("exit")).toInt(0);
}
