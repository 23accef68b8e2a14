// The client authenticator handed to the web-services library with every signing call, and
// the scrambling it is built on: the challenge and the client key, each byte-pair swapped
// and reversed, interleaved behind a table of the key's positions.
#pragma once

#include <QByteArray>

namespace Quarvel::WebServices {
// Not exported: its address is the library's callback argument.
int WebServicesClientAuthenticator(const wchar_t* challenge, char* answer, int answerSize);
} // namespace Quarvel::WebServices

// The client key (172 base64 characters) comes from the deployment settings; without it no
// answer is built.
void SetClientAuthenticatorKey(const QByteArray& key);
QByteArray ClientAuthenticatorKey();

int ScrambleBuffer(const char* data, int length, char*& result);
int DescrambleBuffer(const char* answer, int length, char*& result);
void SwapSuccessivePairs(char* buffer, int length);
void Reverse(char* buffer, int length);
bool Compare(const char* a, const char* b, int length);
