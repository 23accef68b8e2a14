#include "filenamecodec.h"

#include "objects/Util.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <utility>

namespace Quarvel::Halvestra::Tarnquist::Application::Host {

namespace {

// A byte outside UTF-8 is held as this plus the byte; the file layers hold it as a lone
// surrogate, kWideEscape plus the byte.
constexpr ushort kByteEscape = 0xF700;
constexpr ushort kWideEscape = 0xDC00;

bool Escaped(uint c) { return c >= kByteEscape + 0x80u && c <= kByteEscape + 0xFFu; }

// The code point of the well-formed UTF-8 sequence at s[0..n): its length, 0 when the bytes
// cannot start one, or -1 when they start one that the n bytes cut short.
int Sequence(const uchar* s, int n, uint& c)
{
    const uchar b = s[0];
    int extra;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        c = b & 0x1F;
        extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        c = b & 0x0F;
        extra = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        c = b & 0x07;
        extra = 3;
    } else {
        return 0;
    }
    for (int k = 1; k <= extra; ++k) {
        if (k >= n) return -1;
        if ((s[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[k] & 0x3F);
        // Overlong forms, surrogates and code points past U+10FFFF show at the second byte.
        if (k == 1) {
            const uint lead = b, next = s[1];
            if ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) || (lead == 0xF0 && next < 0x90) ||
                (lead == 0xF4 && next > 0x8F))
                return 0;
        }
    }
    return extra + 1;
}

void AppendUtf8(QByteArray& out, uint c)
{
    std::string bytes;
    Zenthor::Objects::Util::AppendUtf8(bytes, char32_t(c));
    out.append(bytes.data(), int(bytes.size()));
}

} // namespace

QByteArray ByteNameCodec::name() const { return QByteArrayLiteral("UTF-8 with bytes"); }

// No registered character set: a number of its own.
int ByteNameCodec::mibEnum() const { return -2106; }

QString ByteNameCodec::convertToUnicode(const char* in, int length, ConverterState* state) const
{
    // Bytes of a sequence that the last piece of text cut short come first.
    QByteArray bytes;
    if (state && state->remainingChars > 0) {
        for (int i = 0; i < state->remainingChars; ++i) bytes.append(char((state->state_data[0] >> (8 * i)) & 0xFF));
        state->remainingChars = 0;
        state->state_data[0] = 0;
    }
    bytes.append(in, length);
    const auto* s = reinterpret_cast<const uchar*>(bytes.constData());
    const int n = bytes.size();
    QString out;
    out.reserve(n);
    for (int i = 0; i < n;) {
        uint c = 0;
        int size = Sequence(s + i, n - i, c);
        // The escapes' own UTF-8 form is read byte by byte: it decodes to escapes of its bytes.
        if (size > 0 && Escaped(c))
            size = 0;
        if (size > 0) {
            if (c >= 0x10000) {
                out.append(QChar(QChar::highSurrogate(c)));
                out.append(QChar(QChar::lowSurrogate(c)));
            } else {
                out.append(QChar(ushort(c)));
            }
            i += size;
        } else if (size < 0 && state) {
            // The rest of the sequence comes with the next piece.
            state->remainingChars = n - i;
            for (int k = 0; i + k < n; ++k) state->state_data[0] |= uint(s[i + k]) << (8 * k);
            break;
        } else {
            out.append(QChar(ushort(kByteEscape + s[i])));
            ++i;
        }
    }
    return out;
}

QByteArray ByteNameCodec::convertFromUnicode(const QChar* in, int length, ConverterState* state) const
{
    QByteArray out;
    out.reserve(length);
    ushort high = 0;
    if (state && state->remainingChars > 0) {
        high = ushort(state->state_data[0]);
        state->remainingChars = 0;
        state->state_data[0] = 0;
    }
    int invalid = 0;
    for (int i = 0; i < length; ++i) {
        const ushort u = in[i].unicode();
        if (high) {
            const ushort first = std::exchange(high, ushort(0));
            if (QChar::isLowSurrogate(u)) {
                AppendUtf8(out, QChar::surrogateToUcs4(first, u));
                continue;
            }
            out.append('?');
            ++invalid;
        }
        if (QChar::isHighSurrogate(u)) {
            high = u;
        } else if (Escaped(u)) {
            out.append(char(u - kByteEscape));
        } else if (u >= kWideEscape + 0x80 && u <= kWideEscape + 0xFF) {
            out.append(char(u - kWideEscape));
        } else if (QChar::isLowSurrogate(u)) {
            out.append('?');
            ++invalid;
        } else {
            AppendUtf8(out, u);
        }
    }
    if (high) {
        if (state) {
            state->remainingChars = 1;
            state->state_data[0] = high;
        } else {
            out.append('?');
            ++invalid;
        }
    }
    if (state) state->invalidChars += invalid;
    return out;
}

bool InstallByteNameCodec()
{
    std::setlocale(LC_CTYPE, "");
    const char* set = nl_langinfo(CODESET);
    const bool utf8 = set && (std::strcmp(set, "UTF-8") == 0 || std::strcmp(set, "utf8") == 0);
    // The C and POSIX locales name plain ASCII: every such name is UTF-8 as well.
    const bool ascii = set && (std::strcmp(set, "ANSI_X3.4-1968") == 0 || std::strcmp(set, "ASCII") == 0 ||
                               std::strcmp(set, "US-ASCII") == 0);
    if (!utf8 && !ascii) return false;
    // Qt keeps the codecs it is given until it ends.
    QTextCodec::setCodecForLocale(new ByteNameCodec);
    return true;
}

} // namespace Quarvel::Halvestra::Tarnquist::Application::Host
