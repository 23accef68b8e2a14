// A background job of the application: a future for its work, the scene data it works on,
// the sequential group that runs it, and progress, failure and error state with signals.
#pragma once

#include <QFuture>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QWeakPointer>

#include <memory>

namespace Quarvel::Halvestra::Tarnquist::Application {

class ISceneData;
class ITaskPrivate;
class SequentialTaskGroup;

class ITask : public QObject
{
    Q_OBJECT
public:
    enum ETaskErrorCode {
        ETaskErrorCode_NoError = 0,
        ETaskErrorCode_Canceled = 256,
        ETaskErrorCode_ContentAccessDenied = 257,
        ETaskErrorCode_ContentNotFound = 258,
        ETaskErrorCode_AuthenticationRequired = 259,
        ETaskErrorCode_ConnectionLost = 260,
        ETaskErrorCode_RetryLimitExceeded = 261,
        ETaskErrorCode_Unknown = 262
    };
    Q_ENUM(ETaskErrorCode)

    // Separators of a progress text: description;;detail;;detail, per-file "path,progress"
    // entries joined by "|".
    static const QString PROGRESS_STRING_SEPARATOR;
    static const QString PROGRESS_FILEPATH_PROGRESS_SEPARATOR;
    static const QString PROGRESS_FILEENTRY_SEPARATOR;

    ITask();
    ~ITask() override;

    // The future must exist before Run() and Run() must drive this same future.
    virtual QFuture<QVariant> GetFuture() const = 0;
    virtual std::shared_ptr<ISceneData> GetSceneData() const = 0;
    virtual QWeakPointer<SequentialTaskGroup> GetGroup() const;
    virtual bool Failed() const;
    virtual int ProgressValue() const;
    virtual QString ProgressText() const;
    virtual ETaskErrorCode ErrorCode() const;
    virtual QFuture<QVariant> Run() = 0;
    virtual void SetGroup(QWeakPointer<SequentialTaskGroup> group);
    virtual void SetFailed();
    virtual void SetProgressTextAndValue(const QString& text, int value);
    virtual void SetProgressText(const QString& text);
    virtual void SetErrorCode(ETaskErrorCode code);
    virtual void SetProgressValue(int value);

    // The description part of a progress text (before the first ";;").
    static QString ToDescription(const QString& progressText);

signals:
    void ProgressTextChanged(QString progressText);
    void ErrorCodeChanged(int code);
    void ProgressValueChanged(int progressValue);

protected:
    explicit ITask(ITaskPrivate& d);
    ITaskPrivate* d_ptr;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application

Q_DECLARE_METATYPE(QSharedPointer<Quarvel::Halvestra::Tarnquist::Application::ITask>)
