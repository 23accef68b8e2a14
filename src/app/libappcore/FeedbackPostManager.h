// Sends the user's feedback to the processing service as a signed form post and remembers
// what was last sent.
#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace Quarvel::Halvestra::Tarnquist::Application {

class FeedbackPostManager : public QObject
{
    Q_OBJECT
public:
    static FeedbackPostManager* GetInstance();
    ~FeedbackPostManager() override;

    // Whether the deployment names a feedback server that a post can go to.
    static bool HasServer();
    // Returns at once; PostSent reports the outcome.
    void PostFeedback(const QString& email, const QString& comment, bool product);
    void FetchLastInfo(QString& email, QString& comment, bool& product);

signals:
    void PostSent(bool success);

private slots:
    void slotReplyFinished(QNetworkReply* reply);

private:
    FeedbackPostManager();
    void postFeedbackInternal(const QString& email, const QString& comment, bool product);
    void fetchLastInfoInternal(QString& email, QString& comment, bool& product) const;
    static QString hmacSha1(QByteArray key, QByteArray message);

    QNetworkAccessManager* mpNetworkManager;
    QString mLastEmail;
    QString mLastComment;
    bool mLastProduct = false;
};

} // namespace Quarvel::Halvestra::Tarnquist::Application
