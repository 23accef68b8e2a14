#pragma once

#include <QSharedPointer>
#include <QWidget>

namespace vsko {
namespace uiframe {

// Host widget of a workspace with its main, action and tool panels.
class WSHost : public QWidget
{
    Q_OBJECT
public:
    explicit WSHost(QWidget* parent = nullptr);
    ~WSHost() override;

    virtual void Initialize(WSHost* host);
    virtual bool Update();
    virtual QWidget* GetMainPanel() const;
    virtual QWidget* GetActionPanel() const;
    virtual QWidget* GetToolPanel() const;

protected:
    QSharedPointer<QWidget> mainPanel;
    QSharedPointer<QWidget> actionPanel;
    QSharedPointer<QWidget> toolPanel;
};

} // namespace uiframe
} // namespace vsko
