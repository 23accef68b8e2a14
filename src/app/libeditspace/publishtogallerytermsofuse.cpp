#include "publishtogallerytermsofuse.h"

#include "app/libappcore/ApplicationService.h"
#include "app/libappcore/GalleryWebApiWrapper.h"

#include "ui_publishtogallerytermsofuse.h"

#include <QCoreApplication>

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

PublishToGalleryTermsOfUse::PublishToGalleryTermsOfUse(QWidget* parent)
    : QWidget(parent), ui(new Ui::PublishToGalleryTermsOfUse)
{
    ui->setupUi(this);
    const QString lead = QCoreApplication::translate("PublishToGalleryTermsOfUse", "I have read and agree to the ");
    const QString linkText = QCoreApplication::translate("PublishToGalleryTermsOfUse", "Quarvel Terms of Use");
    const QString url = TermsUrl();
    if (url.isEmpty()) {
        // No gallery configured: the sentence without a link.
        ui->label->setText((lead + linkText + QLatin1Char('.')).toHtmlEscaped());
    } else {
        ui->label->setText(lead.toHtmlEscaped() + QStringLiteral("<a href=\"%1\"><span style=\"text-decoration: underline; "
                                                                 "color:#0000ff;\">%2</span></a>.")
                                                      .arg(url.toHtmlEscaped(), linkText.toHtmlEscaped()));
    }
}

PublishToGalleryTermsOfUse::~PublishToGalleryTermsOfUse() { delete ui; }

QString PublishToGalleryTermsOfUse::TermsUrl()
{
    ApplicationService* service = ApplicationService::GetInstance();
    if (!service || !service->GetConfigManager())
        return {};
    GalleryWebApiWrapper gallery;
    const QString base = gallery.GetBaseUrl();
    if (base.isEmpty())
        return {};
    return base.endsWith(QLatin1Char('/')) ? base + QStringLiteral("terms") : base + QStringLiteral("/terms");
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit
