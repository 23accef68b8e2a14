#pragma once
// A frameless, shadowless window placed over the photo grid; it keeps a reference to a picture.

#include "sdialog.h"

VIEWKIT_NAMESPACE_BEGIN

class ImageCoverPrivate
{
public:
    virtual ~ImageCoverPrivate() = default;
    QPixmap* pixmap = nullptr;
};

class ImageCover : public SDialog
{
    Q_OBJECT
public:
    explicit ImageCover(QWidget* parent = nullptr);
    ~ImageCover() override;

    // Not owned and not copied: the caller keeps the picture alive.
    void SetImage(QPixmap& pixmap);
    const QPixmap* Image() const;

private:
    ImageCoverPrivate* d_ptr;
};

VIEWKIT_NAMESPACE_END
