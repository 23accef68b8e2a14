// The one rule for web addresses the application opens outside itself: a complete https
// address, or nothing with the reason in the user's words.
#pragma once

#include "app/libbasicutil/Namespace.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

MW_UTILITIES_BEGIN

inline QUrl SecureWebAddress(const QString& text, QString* reason = nullptr)
{
    const auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return QUrl();
    };
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return refuse(QCoreApplication::translate("WebAddress", "No address is configured for it."));
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return refuse(QCoreApplication::translate("WebAddress", "The configured address \"%1\" is not a complete web address.")
                          .arg(trimmed));
    if (url.scheme() != QLatin1String("https"))
        return refuse(QCoreApplication::translate("WebAddress",
                                                  "The configured address \"%1\" is refused: only https addresses are opened.")
                          .arg(trimmed));
    if (reason)
        reason->clear();
    return url;
}

MW_UTILITIES_END
