#include "tools/converter/FileNames.h"

#include "io/package/MeshIOService.h"
#include "objects/Util.h"

#include <QByteArray>
#include <QFile>
#include <QTextCodec>

namespace ZvmConverterNames {

namespace {

const ushort kEscape = 0xDC00;

// UTF-8 whose bytes outside a valid sequence are escaped into lone low surrogates.
class ByteKeepingCodec : public QTextCodec {
public:
    QByteArray name() const override { return "UTF-8 (file name bytes kept)"; }
    int mibEnum() const override { return -106; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState*) const override
    {
        static const uint minimum[4] = {0, 0x80, 0x800, 0x10000};
        const uchar* s = reinterpret_cast<const uchar*>(in);
        QString out;
        out.reserve(length);
        int i = 0;
        while (i < length) {
            const uint lead = s[i];
            const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
            bool valid = extra >= 0 && i + extra < length;
            uint c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
            for (int k = 1; valid && k <= extra; ++k) {
                valid = (s[i + k] & 0xC0) == 0x80;
                c = (c << 6) | (s[i + k] & 0x3F);
            }
            valid = valid && c >= minimum[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
            if (!valid) {
                out.append(QChar(ushort(kEscape + lead)));
                ++i;
                continue;
            }
            if (c >= 0x10000) {
                out.append(QChar(QChar::highSurrogate(c)));
                out.append(QChar(QChar::lowSurrogate(c)));
            } else {
                out.append(QChar(ushort(c)));
            }
            i += extra + 1;
        }
        return out;
    }

    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState*) const override
    {
        QByteArray out;
        out.reserve(length);
        for (int i = 0; i < length; ++i) {
            const ushort u = in[i].unicode();
            uint c = u;
            if (u >= kEscape + 0x80 && u <= kEscape + 0xFF) {
                out.append(char(u - kEscape));
                continue;
            }
            if (QChar::isHighSurrogate(u) && i + 1 < length && in[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(u, in[i + 1].unicode());
                ++i;
            } else if (QChar::isSurrogate(u)) {
                c = 0xFFFD; // a lone surrogate no name of ours holds
            }
            std::string bytes;
            Zenthor::Objects::Util::AppendUtf8(bytes, char32_t(c));
            out.append(bytes.data(), int(bytes.size()));
        }
        return out;
    }
};

} // namespace

void KeepFileNameBytes()
{
    // Qt keeps every codec made until the process ends.
    static QTextCodec* codec = new ByteKeepingCodec;
    QTextCodec::setCodecForLocale(codec);
}

std::wstring WideName(const QString& name) { return Zenthor::IO::WideFileName(name); }

std::wstring WideName(const std::string& bytes) { return Zenthor::Objects::Util::PathToWide(bytes); }

std::string NameBytes(const std::wstring& name) { return Zenthor::Objects::Util::PathFromWide(name); }

} // namespace ZvmConverterNames
