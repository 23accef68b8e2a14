#include "dashboardthumbnailbase.h"

#include "dashboardthumbnailbuttonmanager.h"
#include "dashboardutil.h"

#include "app/libuiresources/Styles.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <algorithm>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

const QSize DashboardThumbnailBase::DEFAULT_THUMBNAIL_SIZE(178, 160);
const int DashboardThumbnailBase::TEXT_BOX_HEIGHT = 40;

namespace {
const int kInnerMargin = 10;
const int kRibbonHeight = 30;
} // namespace

DashboardThumbnailBase::DashboardThumbnailBase(QSize sizeHint, QObject* parent)
    : QObject(parent)
    , sizeHint(sizeHint)
    , innerSize(-1, -1)
    , hovered(false)
    , newText(tr("New"))
    , singleFrame(true)
    , frameColor(128, 128, 128, 128)
    , textColor(Qt::gray)
    , hoverTextColor(Qt::gray)
    , viewSize(-1, -1)
    , fadeEnabled(false)
    , fadeHeight(25)
    , fadeColor(240, 240, 240, 255)
    , enabled(true)
    , highlightColor(Resource::Styles::Instance()->Color3DWidgetHighlightBlue())
    , delayLoadPixmap(false)
{
    DashboardThumbnailBase::AutoSetSizes();
    DashboardThumbnailBase::InitializeFonts();
    DashboardThumbnailBase::SetBorderPath();
}

DashboardThumbnailBase::~DashboardThumbnailBase()
{
    DashboardThumbnailButtonManager::Instance()->RemoveActionControls(this);
}

void DashboardThumbnailBase::Initialize()
{
    AutoSetSizes();
    InitializeFonts();
    SetBorderPath();
}

QPainterPath DashboardThumbnailBase::GetRibbonPath(const QRect& ribbonRect, QRect& textRect, int notchDepth) const
{
    const int depth = notchDepth == 0 ? ribbonRect.height() / 2 : notchDepth;
    QPolygon polygon;
    polygon << ribbonRect.topLeft() << ribbonRect.topRight()
            << QPoint(ribbonRect.right() - depth, ribbonRect.top() + depth)
            << ribbonRect.bottomRight() << ribbonRect.bottomLeft() << ribbonRect.topLeft();
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    textRect = ribbonRect;
    textRect.setRight(ribbonRect.right() - depth);
    return path;
}

bool DashboardThumbnailBase::operator==(const DashboardThumbnailBase&) const
{
    return false;
}

void DashboardThumbnailBase::Paint(QPainter* painter, const QStyleOptionViewItem& option) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect rect = option.rect;
    DrawPixmap(painter, rect);
    DrawText(painter, rect);
    DrawCustomComponents(painter, option);
    DrawHighlight(painter, option);
    DrawRibbon(painter, rect);
    DrawShadow(painter, option);
    if (fadeEnabled)
        DrawFadeEffect(painter, rect);
    painter->restore();
}

bool DashboardThumbnailBase::editorEvent(QEvent*, const QStyleOptionViewItem&, const QModelIndex&)
{
    return enabled;
}

QSize DashboardThumbnailBase::SizeHint() const
{
    return sizeHint;
}

void DashboardThumbnailBase::SetSizeHint(QSize size)
{
    if (size == sizeHint)
        return;
    sizeHint = size;
    AutoSetSizes();
    ScaleOriginalPixmap();
    ScalePixmap();
    SetBorderPath();
}

QPixmap DashboardThumbnailBase::Pixmap()
{
    if (scaledPixmap.isNull() || scaledPixmap.size() != innerSize)
        ScalePixmap();
    return scaledPixmap;
}

bool DashboardThumbnailBase::IsPixmapLoaded() const
{
    return !sourcePixmap.isNull();
}

void DashboardThumbnailBase::SetPixmap(QPixmap pixmap)
{
    sourcePixmap = pixmap;
    ScalePixmap();
}

void DashboardThumbnailBase::SetDelayLoadPixmap(bool delay)
{
    delayLoadPixmap = delay;
}

bool DashboardThumbnailBase::DelayLoadPixmap() const
{
    return delayLoadPixmap;
}

QFont DashboardThumbnailBase::Font() const
{
    return font;
}

void DashboardThumbnailBase::SetFont(QFont value)
{
    font = value;
}

void DashboardThumbnailBase::OnHover(bool hover)
{
    hovered = hover;
}

void DashboardThumbnailBase::SetViewSize(const QSize& size)
{
    viewSize = size;
}

void DashboardThumbnailBase::SetFadeColor(const QColor& color)
{
    fadeColor = color;
}

void DashboardThumbnailBase::SetEnabled(bool enable)
{
    enabled = enable;
}

bool DashboardThumbnailBase::IsEnabled() const
{
    return enabled;
}

QString DashboardThumbnailBase::GetTooltip() const
{
    return QString();
}

QString DashboardThumbnailBase::Name() const
{
    return QString();
}

void DashboardThumbnailBase::InitializeFonts()
{
    const Resource::Fonts* fonts = Resource::Styles::Instance()->Font();
    const QString family = fonts->MainFontFamily();
    const int pixelSize = fonts->FontPixelSize12Value(true, QString());
    font = QFont(family);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    ribbonFont = QFont(family);
    ribbonFont.setWeight(QFont::Normal);
    ribbonFont.setPixelSize(pixelSize);
    QFont tooltipFont = QToolTip::font();
    tooltipFont.setPixelSize(pixelSize);
    QToolTip::setFont(tooltipFont);
}

QBrush DashboardThumbnailBase::GetRibbonColor(const QRect& ribbonRect) const
{
    QLinearGradient gradient(ribbonRect.topLeft(), ribbonRect.topRight());
    gradient.setColorAt(0.0, QColor(133, 190, 207));
    gradient.setColorAt(0.4, QColor(104, 175, 196));
    gradient.setColorAt(1.0, QColor(66, 147, 170));
    return QBrush(gradient);
}

QBrush DashboardThumbnailBase::GetBorderColor(const QRect& rect) const
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, QColor(245, 245, 245));
    gradient.setColorAt(1.0, QColor(Qt::white));
    return QBrush(gradient);
}

QBrush DashboardThumbnailBase::GetTextBackgroundColor(const QRect& textRect) const
{
    QLinearGradient gradient(textRect.topLeft(), textRect.topRight());
    gradient.setColorAt(0.0, QColor(Qt::transparent));
    gradient.setColorAt(1.0, QColor(Qt::transparent));
    return QBrush(gradient);
}

QBrush DashboardThumbnailBase::GetFadeEffectColor(const QRect& band) const
{
    const int height = viewSize.height();
    QLinearGradient gradient(QPointF(band.left(), height - fadeHeight), QPointF(band.left(), height));
    QColor start = fadeColor;
    start.setAlpha(1);
    QColor middle = fadeColor;
    middle.setAlpha(150);
    gradient.setColorAt(0.0, start);
    gradient.setColorAt(0.6, middle);
    gradient.setColorAt(1.0, fadeColor);
    return QBrush(gradient);
}

void DashboardThumbnailBase::ScaleOriginalPixmap()
{
}

void DashboardThumbnailBase::ScalePixmap()
{
    if (sourcePixmap.isNull())
        return;
    const QSize target(innerSize.width(), innerSize.height() - TEXT_BOX_HEIGHT);
    const QRect crop = DashboardUtil::GetMaxInnerRect(QSizeF(sourcePixmap.size()),
                                                      QRectF(QPointF(0, 0), QSizeF(target)))
                           .toRect();
    scaledPixmap = sourcePixmap.copy(crop).scaled(target, Qt::KeepAspectRatioByExpanding,
                                                  Qt::SmoothTransformation);
    sourcePixmap = QPixmap();
}

void DashboardThumbnailBase::DrawPixmap(QPainter* painter, const QRect& rect) const
{
    painter->save();
    const QRect pictureRect = GetPixmapRect(rect);
    painter->fillRect(pictureRect, QColor(250, 250, 250, 255));
    if (!scaledPixmap.isNull())
        painter->drawPixmap(QRectF(pictureRect), scaledPixmap, QRectF(scaledPixmap.rect()));
    painter->restore();
}

void DashboardThumbnailBase::DrawTextBackground(QPainter* painter, const QRect& textRect) const
{
    painter->fillRect(textRect, GetTextBackgroundColor(textRect));
}

void DashboardThumbnailBase::DrawText(QPainter*, const QRect&) const
{
}

void DashboardThumbnailBase::DrawHighlight(QPainter*, const QStyleOptionViewItem&) const
{
}

void DashboardThumbnailBase::DrawFadeEffect(QPainter* painter, const QRect& rect) const
{
    const int height = viewSize.height();
    const int top = height - fadeHeight;
    if (height < fadeHeight + sizeHint.height() || rect.bottom() < top)
        return;
    const QRect band(rect.left(), top, rect.width(), std::min(fadeHeight, rect.bottom() - top));
    painter->fillRect(band, GetFadeEffectColor(band));
}

int DashboardThumbnailBase::GetRibbonWidth(const QRect&) const
{
    return 0;
}

void DashboardThumbnailBase::DrawRibbon(QPainter* painter, const QRect& rect) const
{
    if (!IsNew())
        return;
    const QRect inner = GetInnerRect(rect);
    painter->save();
    const QRect ribbonRect(inner.left(), inner.top(), GetRibbonWidth(inner), kRibbonHeight);
    QRect textRect;
    const QPainterPath path = GetRibbonPath(ribbonRect, textRect, 0);
    painter->strokePath(path, QPen(QColor(Qt::gray), 2));
    painter->fillPath(path, GetRibbonColor(ribbonRect));
    painter->setFont(ribbonFont);
    painter->setPen(QColor(Qt::white));
    painter->drawText(textRect, Qt::AlignCenter, newText);
    painter->restore();
}

void DashboardThumbnailBase::DrawBorder(QPainter* painter, const QRect& rect) const
{
    if (!hovered)
        return;
    const QList<int> angles = singleFrame ? QList<int>{0} : QList<int>{-3, 3, 0};
    const QPoint centre((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    const QRect outer = GetOuterRect(GetInnerRect(rect));
    for (int angle : angles) {
        painter->save();
        painter->translate(centre);
        painter->rotate(angle);
        painter->translate(-centre);
        painter->fillPath(borderPath.translated(rect.topLeft()),
                          GetBorderColor(QRect(0, 0, outer.width(), outer.height())));
        painter->setPen(QPen(frameColor, 2.0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(outer);
        painter->restore();
    }
}

void DashboardThumbnailBase::DrawCustomComponents(QPainter*, const QStyleOptionViewItem&) const
{
}

void DashboardThumbnailBase::DrawShadow(QPainter* painter, const QStyleOptionViewItem& option) const
{
    const QRect pictureRect = GetPixmapRect(option.rect);
    painter->save();
    if (hovered) {
        painter->setPen(QPen(QBrush(highlightColor), 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const int row = pictureRect.bottom() + 6;
        painter->drawLine(pictureRect.left() + 2, row, pictureRect.right() - 1, row);
    }
    painter->restore();
}

QString DashboardThumbnailBase::GetElidedText(const QRect&) const
{
    return QString();
}

void DashboardThumbnailBase::SetBorderPath()
{
    const QRect inner = GetInnerRect(QRect(QPoint(0, 0), sizeHint));
    QPainterPath outerPath;
    outerPath.addRect(QRectF(GetOuterRect(inner)));
    QPainterPath innerPath;
    innerPath.addRect(QRectF(inner));
    borderPath = outerPath.subtracted(innerPath);
}

QRect DashboardThumbnailBase::GetTextRect(const QRect& rect) const
{
    QRect textRect = GetInnerRect(rect);
    textRect.setTop(textRect.bottom() - (TEXT_BOX_HEIGHT - 1));
    return textRect;
}

QRect DashboardThumbnailBase::GetInnerRect(const QRect& rect) const
{
    return rect.adjusted(kInnerMargin, kInnerMargin, -kInnerMargin, -kInnerMargin);
}

QRect DashboardThumbnailBase::GetOuterRect(const QRect& inner) const
{
    return inner;
}

QRect DashboardThumbnailBase::GetPixmapRect(const QRect& rect) const
{
    QRect pictureRect = GetInnerRect(rect);
    pictureRect.setBottom(pictureRect.bottom() - TEXT_BOX_HEIGHT);
    return pictureRect;
}

bool DashboardThumbnailBase::IsNew() const
{
    return false;
}

void DashboardThumbnailBase::AutoSetSizes()
{
    innerSize = GetInnerRect(QRect(QPoint(0, 0), sizeHint)).size();
}

void DashboardThumbnailBase::ApplyActionControlRules() const
{
}

void DashboardThumbnailBase::AddActionControls() const
{
}

void DashboardThumbnailBase::OnActionControlClicked(EThumbnailAction, const QModelIndex&)
{
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
