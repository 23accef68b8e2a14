#pragma once
// One tile of a thumbnail grid. It knows its size, holds its picture, paints itself into the
// cell rectangle an item delegate hands it and answers mouse events and tooltip requests for
// that cell. The base fixes the geometry (inner rectangle 10 px inside the cell, picture area
// above a text band of TEXT_BOX_HEIGHT rows), the drawing order and the shared decorations
// (picture, banner, hover underline); subclasses supply text, banner condition, identity and
// action controls. List models hold tiles as QSharedPointer<DashboardThumbnailBase>, which Qt
// registers as a meta type on first use. GUI thread only.

#include "dashboardthumbnailcontrols.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QBrush;
class QEvent;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardThumbnailBase : public QObject
{
    Q_OBJECT
public:
    static const QSize DEFAULT_THUMBNAIL_SIZE;
    static const int TEXT_BOX_HEIGHT;

    DashboardThumbnailBase(QSize sizeHint, QObject* parent);
    // Drops this tile's controls from the button manager.
    ~DashboardThumbnailBase() override;

    // Runs AutoSetSizes, InitializeFonts and SetBorderPath again, as virtual calls.
    void Initialize();
    // A closed band with a V-shaped notch `notchDepth` deep at its right end (0: half the
    // height); `textRect` becomes the part left of the notch.
    QPainterPath GetRibbonPath(const QRect& ribbonRect, QRect& textRect, int notchDepth) const;

    virtual bool operator==(const DashboardThumbnailBase& other) const;
    virtual void Paint(QPainter* painter, const QStyleOptionViewItem& option) const;
    virtual bool editorEvent(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index);
    virtual QSize SizeHint() const;
    virtual void SetSizeHint(QSize size);
    virtual QPixmap Pixmap();
    virtual bool IsPixmapLoaded() const;
    virtual void SetPixmap(QPixmap pixmap);
    virtual void SetDelayLoadPixmap(bool delay);
    virtual bool DelayLoadPixmap() const;
    virtual QFont Font() const;
    virtual void SetFont(QFont font);
    virtual void OnHover(bool hover);
    virtual void SetViewSize(const QSize& size);
    virtual void SetFadeColor(const QColor& color);
    virtual void SetEnabled(bool enable);
    virtual bool IsEnabled() const;
    virtual QString GetTooltip() const;
    virtual QString Name() const;
    // The text the tile shows under its picture (for readers of the list, too).
    virtual QString ShownText() const { return Name(); }

protected:
    virtual void InitializeFonts();
    virtual QBrush GetRibbonColor(const QRect& ribbonRect) const;
    virtual QBrush GetBorderColor(const QRect& rect) const;
    virtual QBrush GetTextBackgroundColor(const QRect& textRect) const;
    virtual QBrush GetFadeEffectColor(const QRect& band) const;
    virtual void ScaleOriginalPixmap();
    virtual void ScalePixmap();
    virtual void DrawPixmap(QPainter* painter, const QRect& rect) const;
    virtual void DrawTextBackground(QPainter* painter, const QRect& textRect) const;
    virtual void DrawText(QPainter* painter, const QRect& rect) const;
    virtual void DrawHighlight(QPainter* painter, const QStyleOptionViewItem& option) const;
    virtual void DrawFadeEffect(QPainter* painter, const QRect& rect) const;
    virtual int GetRibbonWidth(const QRect& innerRect) const;
    virtual void DrawRibbon(QPainter* painter, const QRect& rect) const;
    virtual void DrawBorder(QPainter* painter, const QRect& rect) const;
    virtual void DrawCustomComponents(QPainter* painter, const QStyleOptionViewItem& option) const;
    virtual void DrawShadow(QPainter* painter, const QStyleOptionViewItem& option) const;
    virtual QString GetElidedText(const QRect& textRect) const;
    virtual void SetBorderPath();
    virtual QRect GetTextRect(const QRect& rect) const;
    virtual QRect GetInnerRect(const QRect& rect) const;
    virtual QRect GetOuterRect(const QRect& inner) const;
    virtual QRect GetPixmapRect(const QRect& rect) const;
    virtual bool IsNew() const;
    virtual void AutoSetSizes();
    virtual void ApplyActionControlRules() const;
    virtual void AddActionControls() const;
    virtual void OnActionControlClicked(EThumbnailAction action, const QModelIndex& index);

    // Picture as handed in; released by every run of the base ScalePixmap.
    QPixmap sourcePixmap;
    // Picture fitted to the picture rectangle; what DrawPixmap draws.
    mutable QPixmap scaledPixmap;
    QSize sizeHint;
    QSize innerSize;
    QFont font;
    QFont ribbonFont;
    bool hovered;
    QPainterPath borderPath;
    QString newText;
    bool singleFrame;
    QColor frameColor;
    QColor textColor;
    QColor hoverTextColor;
    QSize viewSize;
    bool fadeEnabled;
    int fadeHeight;
    QColor fadeColor;
    bool enabled;
    QColor highlightColor;
    bool delayLoadPixmap;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
