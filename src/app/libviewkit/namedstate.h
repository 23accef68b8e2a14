#pragma once
// A state that names the chain of named states it sits in whenever it is entered or left.

#include "viewkitdefs.h"

#include <QState>

VIEWKIT_NAMESPACE_BEGIN

class NamedState : public QState
{
public:
    NamedState(const QString& name, QState* parent = nullptr);
    NamedState(const QString& name, const QString& prefix, QState* parent = nullptr);

    QString Name() const { return mName; }
    // Outer names first, joined by "->".
    QString StatePath() const;

protected:
    void onEntry(QEvent* event) override;
    void onExit(QEvent* event) override;

private:
    QString mName;
    QString mPrefix;
};

VIEWKIT_NAMESPACE_END
