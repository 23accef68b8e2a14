#pragma once
// A task dialog presenting the product: an optional large logo, the version (or a free line) and
// a read-only box showing a text file, by default the legal notices among the resources.

#include "taskdialog.h"

VIEWKIT_NAMESPACE_BEGIN

class AboutBoxPrivate;

class AboutBox : public TaskDialog
{
    Q_OBJECT
public:
    static const QString PRODUCT_VERSION_STR;

    explicit AboutBox(const QString& version, QWidget* parent = nullptr);
    AboutBox(const QString& text, const QString& filePath, bool showLogo, QWidget* parent = nullptr);
    AboutBox(const QString& text, const QString& filePath, EDialogButtons buttons,
             const QList<SIconButton>& iconButtons, QWidget* parent = nullptr);
    ~AboutBox() override;

    void InitParams() override;

protected:
    // The subclass's private part stays apart from the task dialog's own.
    AboutBox(const QString& version, AboutBoxPrivate& d, QWidget* parent);

private:
    AboutBoxPrivate* ab_ptr;
    bool ownsPrivate;
};

VIEWKIT_NAMESPACE_END
