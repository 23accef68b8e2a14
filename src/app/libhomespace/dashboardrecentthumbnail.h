#pragma once
// The tile of one recently used local file: its preview (or the default picture, shown whole
// in its own proportions), the file name elided in the middle, a "New" banner while the file
// is marked new, and the full path as tooltip while the pointer is over the drawn name. A
// browse mode turns it into an "open a file" tile.

#include "dashboardthumbnailbase.h"

#include "app/libappcore/IConfigManager.h"

#include <QRect>
#include <QString>

namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard {

class DashboardThumbnail : public DashboardThumbnailBase
{
    Q_OBJECT
public:
    DashboardThumbnail(MRUFile file, QPixmap preview, QSize size, QObject* parent);
    ~DashboardThumbnail() override;

    QString Uri() const;
    bool HasPreview() const;
    bool IsBrowse() const;
    void SetIsNew(bool isNew);
    void SetIsBrowse(bool browse);
    void SetUri(const QString& uri);
    // Connects TextBoundsChanged again and rescales.
    void Initialize();
    QRect GetBrowseButtonPixmapBounds(const QRect& rect) const;
    QRect GetBrowseButtonTextBounds(const QRect& rect, const QRect& ignored) const;

    bool operator==(const DashboardThumbnailBase& other) const override;
    bool editorEvent(QEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    void SetPixmap(QPixmap pixmap) override;
    QString GetTooltip() const override;
    QString Name() const override;
    // The file's name after its folder's, so that files of one name in two folders differ.
    QString ShownText() const override;

signals:
    void TextBoundsChanged(QRect textBounds) const;

public slots:
    void OnTextBoundsChanged(QRect textBounds);

protected:
    void ScaleOriginalPixmap() override;
    void ScalePixmap() override;
    void DrawPixmap(QPainter* painter, const QRect& rect) const override;
    void DrawText(QPainter* painter, const QRect& rect) const override;
    void DrawHighlight(QPainter* painter, const QStyleOptionViewItem& option) const override;
    int GetRibbonWidth(const QRect& innerRect) const override;
    void DrawBorder(QPainter* painter, const QRect& rect) const override;
    void DrawCustomComponents(QPainter* painter, const QStyleOptionViewItem& option) const override;
    QString GetElidedText(const QRect& textRect) const override;
    bool IsNew() const override;

    QString uri;
    bool isNew;
    bool browse;
    bool hasPreview;
    bool overText;
    QRect textBounds;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application::Dashboard
