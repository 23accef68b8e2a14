// The browser sign-in: OAuth 1.0a with a loopback reply handler; the granted token goes to
// the web-services manager.
#pragma once

namespace Quarvel::WebServicesUI {

class WebServicesUIManager
{
public:
    static bool Initialize();
    static WebServicesUIManager* GetInstance();

    bool IsLoginInProgress() const;
    // Opens the sign-in page in the browser and blocks (the thread's events keep flowing)
    // until the user signed in, the sign-in failed or the time-out passed.
    bool Login();
    bool Logout();

#ifdef MW_TEST_AIDS
    // Milliseconds a browser sign-in may take; default five minutes.
    static void SetLoginTimeout(int milliseconds);
#endif
};

} // namespace Quarvel::WebServicesUI
