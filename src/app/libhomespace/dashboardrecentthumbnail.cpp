#include "dashboardrecentthumbnail.h"

#include "dashboardthumbnailbuttonmanager.h"
#include "dashboardutil.h"

#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"

#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

namespace {
// Width of the rectangle the tooltip path is elided for.
const int kTooltipWidth = 450;
} // namespace

DashboardThumbnail::DashboardThumbnail(MRUFile file, QPixmap preview, QSize size, QObject* parent)
    : DashboardThumbnailBase(size, parent)
    , uri(file.path)
    , isNew(file.isNew)
    , browse(false)
    , hasPreview(false)
    , overText(false)
{
    if (preview.isNull()) {
        sourcePixmap = QPixmap(QStringLiteral(":/images/db_default.png"));
        hasPreview = false;
        ScaleOriginalPixmap();
    } else {
        sourcePixmap = preview;
        hasPreview = true;
    }
    hovered = false;
    connect(this, &DashboardThumbnail::TextBoundsChanged, this, &DashboardThumbnail::OnTextBoundsChanged,
            Qt::DirectConnection);
    ScalePixmap();
}

DashboardThumbnail::~DashboardThumbnail() = default;

QString DashboardThumbnail::Uri() const
{
    return uri;
}

bool DashboardThumbnail::HasPreview() const
{
    return hasPreview;
}

bool DashboardThumbnail::IsBrowse() const
{
    return browse;
}

void DashboardThumbnail::SetIsNew(bool value)
{
    isNew = value;
}

void DashboardThumbnail::SetIsBrowse(bool value)
{
    browse = value;
    highlightColor = value ? QColor(128, 128, 128) : QColor(0, 162, 232);
    ScalePixmap();
}

void DashboardThumbnail::SetUri(const QString& value)
{
    uri = value;
}

void DashboardThumbnail::Initialize()
{
    connect(this, &DashboardThumbnail::TextBoundsChanged, this, &DashboardThumbnail::OnTextBoundsChanged,
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
    ScalePixmap();
}

QRect DashboardThumbnail::GetBrowseButtonPixmapBounds(const QRect& rect) const
{
    const QRect pictureRect = GetPixmapRect(rect);
    int width = scaledPixmap.width();
    int height = scaledPixmap.height();
    if (width == 0 || height == 0)
        return QRect();
    const int maxHeight = pictureRect.height() * 2 / 5;
    if (height > maxHeight) {
        width = width * maxHeight / height;
        height = maxHeight;
    }
    const int left = (pictureRect.left() + pictureRect.right()) / 2 - width / 2;
    const int top = (pictureRect.top() + pictureRect.bottom()) / 2 - (height + TEXT_BOX_HEIGHT) / 2;
    return QRect(left, top, width, height);
}

QRect DashboardThumbnail::GetBrowseButtonTextBounds(const QRect& rect, const QRect&) const
{
    QRect band = GetPixmapRect(rect);
    const int bottom = band.bottom();
    band.setTop(bottom - TEXT_BOX_HEIGHT);
    band.setBottom(bottom - 1);
    return band;
}

bool DashboardThumbnail::operator==(const DashboardThumbnailBase& other) const
{
    const auto* recent = qobject_cast<const DashboardThumbnail*>(&other);
    return recent && recent->uri == uri;
}

bool DashboardThumbnail::editorEvent(QEvent* event, const QStyleOptionViewItem&, const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    overText = !browse && textBounds.contains(static_cast<QMouseEvent*>(event)->pos());
    EThumbnailAction action = ThumbnailActionNone;
    const bool handled = DashboardThumbnailButtonManager::Instance()->EditorEvent(event, this, action);
    if (action != ThumbnailActionNone)
        OnActionControlClicked(action, index);
    return enabled && handled;
}

void DashboardThumbnail::SetPixmap(QPixmap pixmap)
{
    DashboardThumbnailBase::SetPixmap(pixmap);
    hasPreview = true;
}

QString DashboardThumbnail::GetTooltip() const
{
    if (browse || !overText)
        return QString();
    return DashboardUtil::GetElidedText(uri, QRect(0, 0, kTooltipWidth, 0), QFont(), Qt::ElideMiddle);
}

QString DashboardThumbnail::Name() const
{
    return uri;
}

void DashboardThumbnail::OnTextBoundsChanged(QRect bounds)
{
    textBounds = bounds;
}

void DashboardThumbnail::ScaleOriginalPixmap()
{
    const QRect pictureRect = GetPixmapRect(QRect(QPoint(0, 0), sizeHint));
    const int areaWidth = pictureRect.width();
    const int areaHeight = pictureRect.height();
    const int width = sourcePixmap.width();
    const int height = sourcePixmap.height();
    // Nothing to fit: no picture (a missing default picture) or a tile without picture area.
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return;
    QSize canvasSize;
    if (double(areaWidth) / width > double(areaHeight) / height)
        canvasSize = QSize(areaWidth * height / areaHeight, height);
    else
        canvasSize = QSize(width, areaHeight * width / areaWidth);
    QImage canvas(canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap((canvasSize.width() - 1) / 2 - width / 2, (canvasSize.height() - 1) / 2 - height / 2,
                           sourcePixmap);
    }
    sourcePixmap = QPixmap::fromImage(canvas);
}

void DashboardThumbnail::ScalePixmap()
{
    if (browse)
        scaledPixmap = sourcePixmap;
    else
        DashboardThumbnailBase::ScalePixmap();
}

void DashboardThumbnail::DrawPixmap(QPainter* painter, const QRect& rect) const
{
    if (!browse)
        DashboardThumbnailBase::DrawPixmap(painter, rect);
}

void DashboardThumbnail::DrawText(QPainter* painter, const QRect& rect) const
{
    if (browse)
        return;
    painter->save();
    const QRect textRect = GetTextRect(rect);
    DrawTextBackground(painter, textRect);
    const QString text = GetElidedText(textRect);
    painter->setFont(font);
    painter->setPen(hovered ? hoverTextColor : textColor);
    QRect bounds;
    painter->drawText(textRect, Qt::AlignCenter, text, &bounds);
    if (bounds != textBounds)
        emit TextBoundsChanged(bounds);
    painter->restore();
}

void DashboardThumbnail::DrawHighlight(QPainter* painter, const QStyleOptionViewItem& option) const
{
    painter->save();
    DashboardThumbnailButtonManager::Instance()->Paint(painter, const_cast<DashboardThumbnail*>(this),
                                                        GetPixmapRect(option.rect), hovered);
    painter->restore();
}

int DashboardThumbnail::GetRibbonWidth(const QRect& innerRect) const
{
    return innerRect.width() * 2 / 5;
}

void DashboardThumbnail::DrawBorder(QPainter* painter, const QRect& rect) const
{
    if (browse && hovered)
        return;
    DashboardThumbnailBase::DrawBorder(painter, rect);
}

void DashboardThumbnail::DrawCustomComponents(QPainter* painter, const QStyleOptionViewItem& option) const
{
    if (!browse)
        return;
    const QRect pictureRect = GetPixmapRect(option.rect);
    const Resource::Fonts* fonts = Resource::Styles::Instance()->Font();
    painter->save();
    painter->fillRect(pictureRect, Resource::Styles::Instance()->Color3DWidgetBlue());
    const QRect iconRect = GetBrowseButtonPixmapBounds(option.rect);
    if (!iconRect.isNull())
        painter->drawPixmap(QRectF(iconRect), scaledPixmap, QRectF(scaledPixmap.rect()));

    QFont browseFont = font;
    browseFont.setPixelSize(fonts->FontPixelSize14Value(true, QString()));
    painter->setFont(browseFont);
    painter->setPen(QColor(Qt::white));
    painter->drawText(GetBrowseButtonTextBounds(option.rect, QRect()), Qt::AlignHCenter | Qt::AlignTop,
                      Resource::String::DASHBOARD_BROWSE_TEXT);

    QFont formatsFont = font;
    formatsFont.setPixelSize(fonts->FontPixelSize12Value(true, QString()));
    painter->setFont(formatsFont);
    painter->setPen(QColor(Qt::gray));
    painter->drawText(GetTextRect(option.rect), Qt::AlignCenter, tr("ZVM, OBJ, PLY & STL files"));
    painter->restore();
}

QString DashboardThumbnail::ShownText() const
{
    if (browse)
        return Name();
    const QFileInfo file(uri);
    const QString folder = file.absoluteDir().dirName();
    return folder.isEmpty() ? file.fileName() : folder + QLatin1Char('/') + file.fileName();
}

QString DashboardThumbnail::GetElidedText(const QRect& textRect) const
{
    return DashboardUtil::GetElidedText(ShownText(), textRect, font, Qt::ElideMiddle);
}

bool DashboardThumbnail::IsNew() const
{
    return isNew;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
