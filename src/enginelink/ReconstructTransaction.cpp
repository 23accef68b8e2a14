#include "enginelink/ReconstructTransaction.h"

#include "common/XmlDepth.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace LocalEngines {

namespace {

const QString kTemplate = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-16\" standalone=\"yes\"?>\n"
    "<TRANSACTION project=\"%1\" version=\"1.0\">\n"
    "    <IMPORT>\n"
    "    <FILE i=\"\" f=\"%1.tki\"/>\n"
    "    </IMPORT>\n"
    "    <TASK i=\"1\" t=\"CREATE_MESH\" s=\"TODO\">\n"
    "    <PARAMS>\n"
    "        <PARAM n=\"InputFile\" v=\"%1.tki\"/>\n"
    "        <PARAM n=\"OutputFile\" v=\"%3\"/>\n"
    "        <PARAM n=\"MeshQuality\" v=\"%2\"/>\n"
    "        <PARAM n=\"tkml2pk_UseCamNum\" v=\"0\"/>\n"
    "    </PARAMS>\n"
    "    </TASK>\n"
    "</TRANSACTION>");

// A plain name may not lead out of its folder.
bool Plain(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String("..") && name != QLatin1String(".");
}

} // namespace

QString TransactionDocument(const QString& project, int quality, const QString& output)
{
    return kTemplate.arg(project.toHtmlEscaped(), QString::number(quality), output.toHtmlEscaped());
}

bool ReadTransaction(const QString& path, Transaction& transaction, QString* reason)
{
    // A pipe there would hold the engine until someone writes to it.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (reason)
            *reason = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    // Written as text in the system's encoding whatever its declaration says: read the same way.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString text = QTextStream(&file).readAll();
    // The DOM recurses once per level: a transaction nested too deeply is refused before it.
    QDomDocument document;
    if (!Quarvel::Halvestra::Tarnquist::Application::XmlWithinDepth(text) || !document.setContent(text))
        return false;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("TRANSACTION"))
        return false;
    transaction.project = root.attribute(QStringLiteral("project"));
    const QDomNodeList params = root.elementsByTagName(QStringLiteral("PARAM"));
    for (int i = 0; i < params.size(); ++i) {
        const QDomElement param = params.at(i).toElement();
        const QString name = param.attribute(QStringLiteral("n"));
        const QString value = param.attribute(QStringLiteral("v"));
        if (name == QLatin1String("InputFile"))
            transaction.input = value;
        else if (name == QLatin1String("OutputFile"))
            transaction.output = value;
        else if (name == QLatin1String("MeshQuality"))
            transaction.quality = value.toInt();
    }
    return Plain(transaction.project) && Plain(transaction.input) && Plain(transaction.output);
}

} // namespace LocalEngines
