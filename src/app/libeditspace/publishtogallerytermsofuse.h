// The one-line statement of agreement to the gallery's terms of use, with a link to them.
#pragma once

#include <QWidget>

namespace Ui {
class PublishToGalleryTermsOfUse;
}

namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit {

class PublishToGalleryTermsOfUse : public QWidget
{
    Q_OBJECT
public:
    explicit PublishToGalleryTermsOfUse(QWidget* parent = nullptr);
    ~PublishToGalleryTermsOfUse() override;

    // The terms page: the gallery's address followed by "/terms"; empty without a gallery.
    static QString TermsUrl();

private:
    Ui::PublishToGalleryTermsOfUse* ui;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::ViewKit
