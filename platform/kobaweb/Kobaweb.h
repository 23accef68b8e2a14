/* Cloud-storage sessions over a small REST protocol: plain functions, blocking calls. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef int Kobaweb_Service_Deployment;
typedef void (*Kobaweb_SignDone)(const char* signedUrl, void* context);
/* Signs one request: called with its URL and method; hands back the URL with the signature
 * appended through done(text, context). Returns 1 when signed. */
typedef int (*Kobaweb_SignCallback)(const char* url, const char* method, void* context, Kobaweb_SignDone done);

/* Deployment addresses (https); set by the application from its deployment settings. */
int Kobaweb_Config_setServerAddresses(Kobaweb_Service_Deployment deployment, const char* authAddress, const char* storageAddress);
/* Milliseconds a request may stay idle before it fails; default 120000. */
void Kobaweb_Config_setRequestTimeout(int milliseconds);

const char* Kobaweb_Auth_getServerAddress(Kobaweb_Service_Deployment deployment);
const char* Kobaweb_Storage_getServerAddress(Kobaweb_Service_Deployment deployment);
long Kobaweb_Auth_openExternalSession(Kobaweb_SignCallback sign, const char* serverAddress);
int Kobaweb_Auth_completeLogin(long session, void* reserved1, void* reserved2);
int Kobaweb_Auth_isUserLoggedIn(long session);
void Kobaweb_Auth_closeSession(long session);

#ifdef __cplusplus
}
#endif
