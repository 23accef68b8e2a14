#include "namedstate.h"
#include "toolkitlog_p.h"

#include <QDebug>

VIEWKIT_NAMESPACE_BEGIN

Q_LOGGING_CATEGORY(toolkitDebug, "veskaro.toolkit", QtInfoMsg)

NamedState::NamedState(const QString& name, QState* parent) : QState(parent), mName(name)
{
}

NamedState::NamedState(const QString& name, const QString& prefix, QState* parent)
    : QState(parent), mName(name), mPrefix(prefix)
{
}

QString NamedState::StatePath() const
{
    QString path = mName;
    for (QState* s = parentState(); s; s = s->parentState()) {
        auto* named = dynamic_cast<NamedState*>(s);
        if (!named)
            break;
        path = named->mName + QStringLiteral("->") + path;
    }
    return path;
}

void NamedState::onEntry(QEvent* event)
{
    qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug) << mPrefix << "Entering state:" << StatePath();
    QState::onEntry(event);
}

void NamedState::onExit(QEvent* event)
{
    qCDebug(Quarvel::Halvestra::Tarnquist::Application::ViewKit::toolkitDebug) << mPrefix << "Exiting state:" << StatePath();
    QState::onExit(event);
}

VIEWKIT_NAMESPACE_END
