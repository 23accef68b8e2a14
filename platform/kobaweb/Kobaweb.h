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

/* Reports one entry: context, two unused numbers, eleven texts (s1 the entry's description
 * as XML, s2 name, s4 id, s5 parent id, s11 empty for a folder) and the size in bytes. */
typedef void (*Kobaweb_NodeCallback)(void* context, unsigned long, unsigned long, const char* s1, const char* s2,
                                     const char* s3, const char* s4, const char* s5, const char* s6, const char* s7,
                                     const char* s8, const char* s9, const char* s10, const char* s11,
                                     unsigned long long size);

long Kobaweb_Storage_createEndPoint(long session, const char* address, void* reserved1, const char* service, void* reserved2,
                                    void* reserved3);
void Kobaweb_Storage_destroyEndPoint(long endPoint);
/* Entries of a folder ("" for the top level); not negative on success. */
int Kobaweb_Storage_listContents(long endPoint, const char* folderId, Kobaweb_NodeCallback callback, void* context);
int Kobaweb_Storage_listFilteredContents(long endPoint, const char* folderId, Kobaweb_NodeCallback callback, void* context,
                                         const char* filter);
/* 1 on success. */
int Kobaweb_Storage_getFileInfo(long endPoint, const char* fileId, Kobaweb_NodeCallback callback, void* context);
int Kobaweb_Storage_createFolder(long endPoint, const char* parentId, const char* name, Kobaweb_NodeCallback created,
                                 void* context);
int Kobaweb_Storage_remove(long endPoint, const char* folderId, const char* fileId, int toTrash);
/* Operation 2: without localPath renames fileId to name; with it replaces the file's content
 * by the local file's (streamed). */
int Kobaweb_Storage_updateFile(long endPoint, const char* folderId, const char* fileId, const char* name, void* r1, void* r2,
                               void* r3, int operation, const char* localPath, void* r4, void* r5, void* r6, void* r7);

/* Progress: context, two unused numbers, bytes so far, total; return 1 to abort. */
typedef int (*Kobaweb_ProgressCallback)(void* context, unsigned long, unsigned long, unsigned long long transferred,
                                        unsigned long long total);

/* Uploads count local files into folderId (streamed from disk); names may be null (the local
 * names are used), headers "name:value" texts or null. created receives each new file. */
int Kobaweb_Storage_uploadFiles(long endPoint, const char* folderId, const char* const* localPaths, const char* const* names,
                                const char* const* headers, int count, void* context, Kobaweb_ProgressCallback progress,
                                void* createdContext, Kobaweb_NodeCallback created);
/* Downloads fileId into folder/name, streamed to disk; the file is created new (0600) and
 * must not exist. */
int Kobaweb_Storage_downloadFileById(long endPoint, const char* fileId, const char* folder, const char* name, void* context,
                                     Kobaweb_ProgressCallback progress, void* createdContext, Kobaweb_NodeCallback created);

#ifdef __cplusplus
}
#endif
