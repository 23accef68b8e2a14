// Build-time tool: renders the interface's pictures from their SVG sources.
//
//   renderpictures <list> <svg folder> <output folder> <qrc file> <convert program>
//
// Each line of the list names one resource under ":/images/":
//   <name> <source[+source...]> <size or WxH> <form> [frames]
// The sources are drawn one over the other into the picture. The form recolours the sources'
// three palette colours (ink, accent, paper) before they are drawn. A PNG is written at its
// size and, as name@2x.png, at twice its size. A GIF is an animation: its first source turns a
// full circle over the frames, which the convert program joins. The qrc file lists every output.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QSet>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

// The palette the sources are drawn in; every form maps these three colours.
const char* const kInk = "#3b4650";
const char* const kAccent = "#3c91c9";
const char* const kPaper = "#ffffff";

struct Form
{
    const char* ink;
    const char* accent;
    const char* paper;
};

// n: normal on light panels; h: hovered or active; w: white on a coloured hover background;
// r: red (a closing action under the pointer); d: disabled.
const std::map<QString, Form>& Forms()
{
    static const std::map<QString, Form> forms = {
        {QStringLiteral("n"), {kInk, kAccent, kPaper}},
        {QStringLiteral("h"), {"#2f7fb4", "#1f5f8b", kPaper}},
        {QStringLiteral("w"), {"#ffffff", "#ffffff", "none"}},
        {QStringLiteral("r"), {"#e04343", "#e04343", kPaper}},
        {QStringLiteral("d"), {"#b4bcc2", "#c3d6e3", kPaper}},
    };
    return forms;
}

int Fail(const QString& message)
{
    std::fprintf(stderr, "renderpictures: %s\n", qPrintable(message));
    return 1;
}

QByteArray Recolour(QByteArray svg, const Form& form)
{
    // Through placeholders, so that a form may map one palette colour onto another.
    svg.replace(kInk, "@ink@").replace(kAccent, "@accent@").replace(kPaper, "@paper@");
    return svg.replace("@ink@", form.ink).replace("@accent@", form.accent).replace("@paper@", form.paper);
}

bool Draw(const QList<QByteArray>& sources, const QSize& size, qreal turn, QImage& out)
{
    out = QImage(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < sources.size(); ++i) {
        QSvgRenderer renderer(sources[i]);
        if (!renderer.isValid())
            return false;
        painter.save();
        if (i == 0 && turn != 0) {
            painter.translate(size.width() / 2.0, size.height() / 2.0);
            painter.rotate(turn);
            painter.translate(-size.width() / 2.0, -size.height() / 2.0);
        }
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.restore();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return Fail(QStringLiteral("usage: renderpictures <list> <svg folder> <output folder> <qrc file> <convert>"));
    QFile list(args[1]);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return Fail(QStringLiteral("cannot read %1").arg(args[1]));
    const QDir svgDir(args[2]);
    const QDir outDir(args[3]);
    const QString convert = args[5];
    if (!outDir.mkpath(QStringLiteral("images")))
        return Fail(QStringLiteral("cannot make %1/images").arg(outDir.path()));

    std::map<QString, QByteArray> svgCache;
    QStringList entries;
    QSet<QString> names;
    int lineNumber = 0;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0).trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString where = QStringLiteral("%1:%2: ").arg(args[1]).arg(lineNumber);
        if (f.size() < 4 || f.size() > 5)
            return Fail(where + QStringLiteral("expected <name> <sources> <size> <form> [frames]"));
        const QString name = f[0];
        if (names.contains(name))
            return Fail(where + QStringLiteral("%1 is listed twice").arg(name));
        names.insert(name);
        QSize size;
        const QStringList dims = f[2].split(QLatin1Char('x'));
        size = dims.size() == 1 ? QSize(dims[0].toInt(), dims[0].toInt()) : QSize(dims[0].toInt(), dims[1].toInt());
        if (size.isEmpty() || size.width() > 512 || size.height() > 512)
            return Fail(where + QStringLiteral("bad size %1").arg(f[2]));
        const auto form = Forms().find(f[3]);
        if (form == Forms().end())
            return Fail(where + QStringLiteral("unknown form %1").arg(f[3]));

        QList<QByteArray> sources;
        for (const QString& source : f[1].split(QLatin1Char('+'))) {
            auto cached = svgCache.find(source);
            if (cached == svgCache.end()) {
                QFile file(svgDir.filePath(source + QStringLiteral(".svg")));
                if (!file.open(QIODevice::ReadOnly))
                    return Fail(where + QStringLiteral("no source %1").arg(file.fileName()));
                cached = svgCache.emplace(source, file.readAll()).first;
            }
            sources << Recolour(cached->second, form->second);
        }

        const QString target = outDir.filePath(QStringLiteral("images/") + name);
        if (!QDir().mkpath(QFileInfo(target).path()))
            return Fail(where + QStringLiteral("cannot make the folder of %1").arg(target));
        QImage picture;
        if (name.endsWith(QLatin1String(".gif"))) {
            const int frames = f.size() == 5 ? f[4].toInt() : 0;
            if (frames < 2 || frames > 60)
                return Fail(where + QStringLiteral("an animation needs 2 to 60 frames"));
            QStringList convertArgs{QStringLiteral("-dispose"), QStringLiteral("background"), QStringLiteral("-delay"),
                                    QString::number(100 / frames), QStringLiteral("-loop"), QStringLiteral("0")};
            for (int i = 0; i < frames; ++i) {
                if (!Draw(sources, size, 360.0 * i / frames, picture))
                    return Fail(where + QStringLiteral("a source is not valid SVG"));
                const QString frame = target + QStringLiteral(".frame%1.png").arg(i, 2, 10, QLatin1Char('0'));
                if (!picture.save(frame))
                    return Fail(where + QStringLiteral("cannot write %1").arg(frame));
                convertArgs << frame;
            }
            convertArgs << target;
            QProcess joiner;
            joiner.start(convert, convertArgs);
            if (!joiner.waitForFinished(60000) || joiner.exitStatus() != QProcess::NormalExit || joiner.exitCode() != 0)
                return Fail(where + QStringLiteral("%1 failed: %2").arg(convert, QString::fromLocal8Bit(joiner.readAllStandardError())));
            for (int i = 0; i < frames; ++i)
                QFile::remove(target + QStringLiteral(".frame%1.png").arg(i, 2, 10, QLatin1Char('0')));
            entries << name;
            continue;
        }
        if (!name.endsWith(QLatin1String(".png")))
            return Fail(where + QStringLiteral("a picture is a .png or a .gif"));
        for (int scale : {1, 2}) {
            if (!Draw(sources, size * scale, 0, picture))
                return Fail(where + QStringLiteral("a source is not valid SVG"));
            QString out = name;
            if (scale == 2)
                out.insert(out.size() - 4, QStringLiteral("@2x"));
            if (!picture.save(outDir.filePath(QStringLiteral("images/") + out)))
                return Fail(where + QStringLiteral("cannot write %1").arg(out));
            entries << out;
        }
    }

    QFile qrc(args[4]);
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return Fail(QStringLiteral("cannot write %1").arg(args[4]));
    QTextStream q(&qrc);
    q << "<RCC>\n<qresource prefix=\"/images\">\n";
    for (const QString& entry : entries)
        q << "  <file alias=\"" << entry << "\">" << outDir.filePath(QStringLiteral("images/") + entry) << "</file>\n";
    q << "</qresource>\n</RCC>\n";
    return 0;
}
