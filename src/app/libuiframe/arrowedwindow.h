#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QGraphicsDropShadowEffect;

namespace Quarvel {
namespace Halvestra {
namespace UI {

// Where the arrow sits on the content rectangle.
enum EArrowPosition
{
    ARROW_NONE = 0,
    ARROW_TOP = 1,
    ARROW_BOTTOM = 2,
    ARROW_LEFT = 3,
    ARROW_RIGHT = 4,
    ARROW_TOP_LEFT = 5,
    ARROW_TOP_RIGHT = 6,
    ARROW_BOTTOM_RIGHT = 7,
    ARROW_BOTTOM_LEFT = 8
};

class ArrowedWindowPrivate;

// Frameless container of one content widget, drawn as a (rounded) body joined to
// an arrow whose tip points at the widget the pop-up belongs to.
class ArrowedWindow : public QWidget
{
    Q_OBJECT
public:
    struct SArrowParam
    {
        EArrowPosition position = ARROW_BOTTOM;
        int length = 10;
        bool customAngle = false;
        int angle = 90;
        int spread = 90;
        bool offsetAlongX = true;
        int offset = 0;
        QPoint anchor;

        SArrowParam() = default;
        SArrowParam(EArrowPosition p, int len, bool custom, int ang, int spr, bool alongX, int off,
                    QPoint a = QPoint())
            : position(p), length(len), customAngle(custom), angle(ang), spread(spr), offsetAlongX(alongX),
              offset(off), anchor(a)
        {
        }
        bool operator==(const SArrowParam& o) const
        {
            return position == o.position && length == o.length && customAngle == o.customAngle
                   && angle == o.angle && spread == o.spread && offsetAlongX == o.offsetAlongX
                   && offset == o.offset && anchor == o.anchor;
        }
        bool operator!=(const SArrowParam& o) const { return !(*this == o); }
    };

    explicit ArrowedWindow(QWidget* parent = nullptr);
    ~ArrowedWindow() override;

    void AttachWidget(QWidget* widget);
    QWidget* DetachWidget();
    QWidget* InternalWidget() const;

    void SetArrow(EArrowPosition position, int length, bool customAngle, int angle, int spread,
                  bool offsetAlongX, int offset);
    void SetArrow(SArrowParam param);
    void AddArrow(EArrowPosition position, int length, bool customAngle, int angle, int spread,
                  bool offsetAlongX, int offset);
    void AddArrow(SArrowParam param);
    const QList<SArrowParam>& GetArrowParams() const;
    bool GetCurrentArrowParam(SArrowParam& out) const;
    bool GetArrowWindowSize(SArrowParam& param, QSize& size, QPoint& arrowPoint);
    QPoint GetArrowPoint() const;
    void SetAutoDecideArrowPosition(bool on);
    bool AutoDecideArrowPosition() const;
    void GenerateLayout();

    void SetBorder(QColor color, int width = 1, Qt::PenStyle style = Qt::SolidLine,
                   Qt::PenJoinStyle join = Qt::MiterJoin);
    void SetRoundCornerRadius(int radius);
    void SetContentMargin(int margin);
    void EnableShadow(bool on);
    QGraphicsDropShadowEffect* GetShadow() const;
    QRect GetBounds() const;
    void SetPartialBackgroundColor(bool enable, const QRect& rect, QColor color);

    // The body outline in window coordinates, as last laid out.
    QPainterPath Outline() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    ArrowedWindow(ArrowedWindowPrivate& d, QWidget* parent);
    virtual void Initialize();
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    ArrowedWindowPrivate* d_ptr;

private:
    Q_DISABLE_COPY(ArrowedWindow)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
