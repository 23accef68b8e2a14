#include "aboutbox_p.h"

#include "util.h"

#include "app/libuiresources/Strings.h"

#include <QFile>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

VIEWKIT_NAMESPACE_BEGIN

const QString AboutBox::PRODUCT_VERSION_STR =
    Quarvel::Halvestra::Tarnquist::Application::Resource::String::PRODUCT_VERSION_LABEL_TEXT;
const QString AboutBoxPrivate::DefaultFilePath = QStringLiteral(":/resources/licenses.txt");

AboutBoxPrivate::AboutBoxPrivate()
{
    Util::LoadCustomFonts();
}

namespace {

AboutBoxPrivate& NewPrivate(const QString& text, const QString& filePath, const QString& version, bool showLogo)
{
    auto* d = new AboutBoxPrivate;
    d->text = text;
    d->filePath = filePath;
    d->version = version;
    d->showLogo = showLogo;
    return *d;
}

} // namespace

AboutBox::AboutBox(const QString& version, QWidget* parent)
    : TaskDialog(NewPrivate(QString(), AboutBoxPrivate::DefaultFilePath, version, true), new QWidget,
                 DialogButtonsClose, QList<SIconButton>(), parent),
      ab_ptr(static_cast<AboutBoxPrivate*>(td_ptr)), ownsPrivate(false)
{
    InitParams();
}

AboutBox::AboutBox(const QString& text, const QString& filePath, bool showLogo, QWidget* parent)
    : TaskDialog(NewPrivate(text, filePath, QString(), showLogo), new QWidget, DialogButtonsClose,
                 QList<SIconButton>(), parent),
      ab_ptr(static_cast<AboutBoxPrivate*>(td_ptr)), ownsPrivate(false)
{
    InitParams();
}

AboutBox::AboutBox(const QString& text, const QString& filePath, EDialogButtons buttons,
                   const QList<SIconButton>& iconButtons, QWidget* parent)
    : TaskDialog(NewPrivate(text, filePath, QString(), true), new QWidget, buttons, iconButtons, parent),
      ab_ptr(static_cast<AboutBoxPrivate*>(td_ptr)), ownsPrivate(false)
{
    InitParams();
}

AboutBox::AboutBox(const QString& version, AboutBoxPrivate& d, QWidget* parent)
    : TaskDialog(new QWidget, DialogButtonsClose, parent), ab_ptr(&d), ownsPrivate(true)
{
    ab_ptr->version = version;
    InitParams();
}

AboutBox::~AboutBox()
{
    if (ownsPrivate)
        delete ab_ptr;
}

void AboutBox::InitParams()
{
    QWidget* content = ContentWidget();
    if (!content)
        return;
    auto* layout = new QVBoxLayout(content);
    if (ab_ptr->showLogo) {
        ab_ptr->logo = QPixmap(QStringLiteral(":/images/veskaro_logo_large.png"));
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->setAlignment(Qt::AlignTop);
        auto* logo = new QLabel(content);
        logo->setPixmap(ab_ptr->logo);
        logo->setFixedSize(ab_ptr->logo.size());
        layout->addWidget(logo, 0, Qt::AlignHCenter);
    }
    if (!ab_ptr->version.isEmpty()) {
        auto* line = new QLabel(PRODUCT_VERSION_STR + ab_ptr->version, content);
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(line);
    } else if (!ab_ptr->text.isEmpty()) {
        auto* line = new QLabel(ab_ptr->text, content);
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(line);
    }
    auto* box = new QTextEdit(content);
    box->setReadOnly(true);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    box->setMinimumSize(600, 300);
    box->setUndoRedoEnabled(false);
    if (!ab_ptr->filePath.isEmpty() && QFile::exists(ab_ptr->filePath)) {
        QFile file(ab_ptr->filePath);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            box->setText(QString::fromUtf8(file.readAll()));
            file.close();
        }
    }
    layout->addWidget(box);
    content->adjustSize();
    ResizeDialog();
    AdjustSize();
}

VIEWKIT_NAMESPACE_END
