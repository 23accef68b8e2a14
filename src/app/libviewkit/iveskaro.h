#pragma once
// The application interface that the host program's main window implements.

#include <QtGlobal>

class QWidget;

namespace Quarvel {
namespace Halvestra {
namespace Tarnquist {
namespace Application {

class IVeskaro
{
public:
    virtual ~IVeskaro() = default;

    // The first ancestor of the widget (never the widget itself) that implements the interface,
    // or, without a widget, the application main window when it does; null otherwise.
    static IVeskaro* Instance(QWidget* widget = nullptr);

    // Whether the dashboard may hand over to the 3D-print workspace; the host decides.
    virtual bool CanEnterPrintWorkspace() { return false; }
};

} // namespace Application
} // namespace Tarnquist
} // namespace Halvestra
} // namespace Quarvel
