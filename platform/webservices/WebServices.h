// Sign-in state and request signing of the cloud web services: OAuth 1.0a (HMAC-SHA1) with
// the consumer pair of the selected server and the user's token, kept in a 0600 file.
#pragma once

#include <QString>

#include <memory>

namespace Quarvel::WebServices {

enum HttpMethod { HttpGet = 0, HttpPost = 1, HttpHead = 2, HttpPut = 3, HttpDelete = 4 };
// 1: the text to append to the URL (query form); 2: the value of an "Authorization" header.
enum ParsingMode { ParsingQuery = 1, ParsingHeader = 2 };
enum CacheType { CacheNone = 0, CacheUser = 1 };
enum Server { ServerProduction = 0, ServerStaging = 1, ServerOther = 2 };

// One query parameter, pointing into the caller's URL text (not zero-terminated).
struct RequestParam {
    int nameLength;
    const char* name;
    int valueLength;
    const char* value;
};

// The caller's proof that it is one of our clients: answers a challenge (see the client
// authenticator of the application services).
using ClientAuthenticator = int (*)(const wchar_t* challenge, char* answer, int answerSize);

class WebServicesConfiguration
{
public:
    WebServicesConfiguration();
    ~WebServicesConfiguration();
    WebServicesConfiguration(const WebServicesConfiguration&);
    WebServicesConfiguration& operator=(const WebServicesConfiguration&);

    void SetServer(Server server);
    void SetConsumerKey(const wchar_t* key);
    void SetConsumerSecret(const wchar_t* secret);
    void SetProductLineCode(const wchar_t* code);
    // Deployment values: the sign-in server's https base address, the client key the
    // authenticator's answers are checked against, and where the token is kept.
    void SetServerAddress(const QString& address);
    void SetClientKey(const QString& key);
    void SetTokenFile(const QString& path);

    Server GetServer() const;
    QString ConsumerKey() const;
    QString ConsumerSecret() const;
    QString ProductLineCode() const;
    QString ServerAddress() const;
    QString ClientKey() const;
    QString TokenFile() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

class WebServicesManager
{
public:
    static WebServicesManager* GetInstance();
    // True once a complete configuration was accepted.
    static bool IsInitialized();

    bool SetConfiguration(const WebServicesConfiguration& configuration);
    // Takes up the token remembered in the token file and reads the user's profile.
    bool RestoreLogin();
    bool IsLoggedIn() const;
    bool IsLoginValid() const;
    bool RefreshToken(bool force);
    void InvalidateCache(CacheType type);
    void Logout();

    // A newly allocated text (free with delete[]) or null when the request cannot be signed
    // (not initialised, nobody signed in, the authenticator's answer wrong).
    wchar_t* SignRequest(const wchar_t* url, const RequestParam* params, int count, HttpMethod method,
                         ParsingMode mode, void* reserved1, void* reserved2, ClientAuthenticator authenticator);

    // Needed length with a null buffer or size 0 (0 when there is no value); otherwise
    // copies at most size - 1 characters and a terminating zero.
    int GetUserId(wchar_t* buffer, int size) const;
    int GetUserEmail(wchar_t* buffer, int size) const;
    int GetLoginUserName(wchar_t* buffer, int size) const;
    int GetUserFirstName(wchar_t* buffer, int size) const;
    int GetUserLastName(wchar_t* buffer, int size) const;

    // Sign-in completion: stores the token pair in the token file (0600) and reads the
    // profile. Used by the sign-in user interface.
    bool AcceptToken(const QString& token, const QString& tokenSecret);
    WebServicesConfiguration Configuration() const;

#ifdef MW_TEST_AIDS
    // Milliseconds a profile request may stay idle; settable for tests.
    static void SetRequestTimeout(int milliseconds);
#endif

    ~WebServicesManager();

private:
    WebServicesManager();
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace Quarvel::WebServices
