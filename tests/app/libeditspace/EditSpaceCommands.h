#pragma once
// Stand-ins for the commands of later slots, given to the plug-in through its factories: an
// analysis command with the printability questions, and a model export. They count what the
// workspace asks of them.

#include "app/libuiframe/commandbase.h"

#include <QAction>

namespace EditSpaceTest {

class MeshAnalysisCommand : public Quarvel::Veskaro::UI::CommandBase
{
    Q_OBJECT
public:
    using CommandBase::CommandBase;
    bool onExecute(bool) override
    {
        ++executed;
        return true;
    }
    Q_INVOKABLE bool isMeshPrintable() const { return printable; }
    Q_INVOKABLE bool isDefectListValid() const { return listValid; }
    Q_INVOKABLE void refreshDefectList(bool fresh) { refreshes << fresh; }

    bool printable = true;
    bool listValid = false;
    QList<bool> refreshes;
    int executed = 0;

signals:
    void DefectDetectionProgressUpdate(bool ok);
};

class ExportCommand : public Quarvel::Veskaro::UI::CommandBase
{
    Q_OBJECT
public:
    using CommandBase::CommandBase;
    bool onExecute(bool) override
    {
        ++executed;
        return true;
    }
    int executed = 0;
};

void InstallCommandFactories();

} // namespace EditSpaceTest
