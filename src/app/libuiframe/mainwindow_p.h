#pragma once

#include "mainwindow.h"

namespace Quarvel {
namespace Halvestra {
namespace UI {

class MainWindowPrivate
{
public:
    explicit MainWindowPrivate(MainWindow& window) : hudLayer(window) {}
    virtual ~MainWindowPrivate() = default;

    Layer hudLayer;
    int busyCount = 0;
    QString currentPath;
    QString previousPath;
    bool fullScreen = false;
    MainPanel* activeMainPanel = nullptr;
    bool dashboard = false;
    bool openAfterTransitIn = false;
    QString fileToOpenAfterTransitIn;
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
