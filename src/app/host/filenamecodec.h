#pragma once
// File names are bytes. With a UTF-8 (or plain ASCII) locale, Qt's own locale codec turns a
// name that is not UTF-8 into replacement characters, so the file cannot be found again, and
// directory listings leave such names out altogether. This codec reads UTF-8 and keeps every
// byte b outside it as the private-use character U+F700 + b (U+F780 to U+F7FF), which it writes
// back as that byte: each name decodes and encodes to the bytes the file system holds. (The
// UTF-8 form of those characters is itself read byte by byte, so nothing is ambiguous.) The
// file layers' form of such a byte, the lone surrogate U+DC00 + b, is written as the byte too.
// Private-use characters, unlike lone surrogates, are valid text: patterns match such names.

#include <QTextCodec>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

class ByteNameCodec : public QTextCodec
{
public:
    QByteArray name() const override;
    int mibEnum() const override;

protected:
    QString convertToUnicode(const char* in, int length, ConverterState* state) const override;
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState* state) const override;
};

// Makes ByteNameCodec the locale's codec when the locale's character set is UTF-8 or ASCII
// (sets the C library's locale from the environment first); other character sets keep Qt's
// codec, which maps each of their bytes. Call before anything decodes a name. True when installed.
bool InstallByteNameCodec();

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
