#include "app/libappcore/ITask.h"

#include "app/libappcore/ITaskPrivate.h"
#include "app/libappcore/SequentialTaskGroup.h"

#include <QReadLocker>
#include <QStringList>
#include <QWriteLocker>

namespace Quarvel::Halvestra::Tarnquist::Application {

const QString ITask::PROGRESS_STRING_SEPARATOR = QStringLiteral(";;");
const QString ITask::PROGRESS_FILEPATH_PROGRESS_SEPARATOR = QStringLiteral(",");
const QString ITask::PROGRESS_FILEENTRY_SEPARATOR = QStringLiteral("|");

ITask::ITask() : QObject(nullptr), d_ptr(new ITaskPrivate) {}
ITask::ITask(ITaskPrivate& d) : QObject(nullptr), d_ptr(&d) {}
ITask::~ITask() { delete d_ptr; }

QWeakPointer<SequentialTaskGroup> ITask::GetGroup() const { return d_ptr->group; }

bool ITask::Failed() const
{
    QReadLocker locker(&d_ptr->lock);
    return d_ptr->failed;
}

int ITask::ProgressValue() const
{
    QReadLocker locker(&d_ptr->lock);
    return d_ptr->progressValue;
}

QString ITask::ProgressText() const
{
    QReadLocker locker(&d_ptr->lock);
    return d_ptr->progressText;
}

ITask::ETaskErrorCode ITask::ErrorCode() const
{
    QReadLocker locker(&d_ptr->lock);
    return static_cast<ETaskErrorCode>(d_ptr->errorCode);
}

void ITask::SetGroup(QWeakPointer<SequentialTaskGroup> group) { d_ptr->group = group; }

void ITask::SetFailed()
{
    QWriteLocker locker(&d_ptr->lock);
    d_ptr->failed = true;
}

void ITask::SetProgressTextAndValue(const QString& text, int value)
{
    SetProgressText(text);
    SetProgressValue(value);
}

void ITask::SetProgressText(const QString& text)
{
    {
        QWriteLocker locker(&d_ptr->lock);
        d_ptr->progressText = text;
    }
    emit ProgressTextChanged(text);
}

void ITask::SetErrorCode(ETaskErrorCode code)
{
    {
        QWriteLocker locker(&d_ptr->lock);
        d_ptr->errorCode = code;
    }
    emit ErrorCodeChanged(static_cast<int>(code));
}

void ITask::SetProgressValue(int value)
{
    {
        QWriteLocker locker(&d_ptr->lock);
        d_ptr->progressValue = value;
    }
    emit ProgressValueChanged(value);
}

QString ITask::ToDescription(const QString& progressText)
{
    const QStringList parts = progressText.split(PROGRESS_STRING_SEPARATOR, Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.isEmpty()) return QString();
    return parts.first();
}

} // namespace Quarvel::Halvestra::Tarnquist::Application
