#pragma once
// The transaction file local reconstruction hands the mesh engine: the project's name, the
// calibration document beside it, the mesh file to leave and the mesh quality code.

#include <QString>

namespace LocalEngines {

struct Transaction
{
    QString project;
    QString input;  // the calibration document, a plain name in the transaction's folder
    QString output; // the mesh file, a plain name in the engine's temporary folder
    int quality = 7;
};

// The document for project `project` with its calibration document "<project>.tki"; names are
// escaped, so that quotes or brackets in them keep the XML whole.
QString TransactionDocument(const QString& project, int quality, const QString& output);

// Reads a transaction file; false when it cannot be read, is no transaction, is nested too deeply
// or names a file outside its folder. `reason` says why when the path is no regular file.
bool ReadTransaction(const QString& path, Transaction& transaction, QString* reason = nullptr);

} // namespace LocalEngines
