#pragma once

#include "aboutbox.h"

#include "taskdialog_p.h"

VIEWKIT_NAMESPACE_BEGIN

class AboutBoxPrivate : public TaskDialogPrivate
{
public:
    AboutBoxPrivate();

    static const QString DefaultFilePath;

    QString text;
    QString filePath;
    QString version;
    bool showLogo = true;
    QPixmap logo;
};

VIEWKIT_NAMESPACE_END
