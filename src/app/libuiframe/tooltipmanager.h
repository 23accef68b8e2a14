#pragma once

#include <QObject>
#include <QString>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class TooltipObject;
class TooltipManagerPrivate;

// Keeps the tooltip objects in named groups; a tooltip that shows hides the others of its group.
class TooltipManager : public QObject
{
    Q_OBJECT
public:
    static TooltipManager* GetInstance();

    explicit TooltipManager(QObject* parent = nullptr);
    ~TooltipManager() override;

    void Initialize();
    void AddTooltip(TooltipObject* object, QString group);
    void RemoveTooltip(TooltipObject* object);
    void HideAllTooltipsInGroupExcept(TooltipObject* object, QString group);

protected:
    TooltipManager(TooltipManagerPrivate& d, QObject* parent);
    TooltipManagerPrivate* d_ptr;

private:
    Q_DISABLE_COPY(TooltipManager)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
