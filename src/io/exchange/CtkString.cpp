#include "io/exchange/CtkString.h"

#include <algorithm>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <vector>

namespace {

// The conversions switch the process locale for their duration; one at a time.
std::mutex& LocaleMutex() {
    static std::mutex mutex;
    return mutex;
}

class EnvironmentLocale {
public:
    EnvironmentLocale() : lock_(LocaleMutex()) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous_ = current ? current : "C";
        std::setlocale(LC_ALL, "");
    }
    ~EnvironmentLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::lock_guard<std::mutex> lock_;
    std::string previous_;
};

std::wstring NarrowToWide(const char* text) {
    if (!text || !*text) return std::wstring();
    EnvironmentLocale locale;
    const size_t length = std::mbstowcs(nullptr, text, 0);
    if (length == static_cast<size_t>(-1)) return std::wstring();
    std::vector<wchar_t> buffer(length + 1);
    std::mbstowcs(buffer.data(), text, length + 1);
    return std::wstring(buffer.data(), length);
}

std::wstring PascalToWide(const unsigned char* pascal) {
    if (!pascal) return std::wstring();
    char buffer[256];
    const size_t length = pascal[0];
    std::memcpy(buffer, pascal + 1, length);
    buffer[length] = '\0';
    return NarrowToWide(buffer);
}

bool InSet(wchar_t c, const std::wstring& set) { return set.find(c) != std::wstring::npos; }

}  // namespace

CtkString::CtkString(const char* text) : text_(NarrowToWide(text)) {}
CtkString::CtkString(const std::string& text) : text_(NarrowToWide(text.c_str())) {}
CtkString::CtkString(const unsigned char* pascal) : text_(PascalToWide(pascal)) {}
CtkString::CtkString(const wchar_t* text) : text_(text ? text : L"") {}
CtkString::CtkString(const std::wstring& text) : text_(text) {}
CtkString::CtkString(int count, wchar_t c) : text_(count > 0 ? count : 0, c) {}
CtkString::CtkString(int count, char c) {
    EnvironmentLocale locale;
    wchar_t wide = 0;
    if (std::mbtowc(&wide, &c, 1) > 0 && count > 0) text_.assign(count, wide);
}
CtkString::CtkString(const CtkString& other) : text_(other.text_) {}
CtkString::~CtkString() { Invalidate(); }

void CtkString::Invalidate() const {
    delete[] narrow_;
    narrow_ = nullptr;
}

CtkString& CtkString::operator=(const CtkString& other) {
    Invalidate();
    if (this != &other) text_ = other.text_;
    return *this;
}
CtkString& CtkString::operator=(const char* text) {
    Invalidate();
    text_ = NarrowToWide(text);
    return *this;
}
CtkString& CtkString::operator=(const std::string& text) { return *this = text.c_str(); }
CtkString& CtkString::operator=(const unsigned char* pascal) {
    Invalidate();
    text_ = PascalToWide(pascal);
    return *this;
}
CtkString& CtkString::operator=(const wchar_t* text) {
    Invalidate();
    if (text) text_ = text;
    return *this;
}
CtkString& CtkString::operator=(const std::wstring& text) {
    Invalidate();
    text_ = text;
    return *this;
}

void CtkString::Empty() {
    Invalidate();
    text_.clear();
}

void CtkString::Format(const char* format, ...) {
    char buffer[32768];
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (needed < 0) {
        Empty();
        return;
    }
    if (static_cast<size_t>(needed) < sizeof buffer) {
        *this = buffer;
        return;
    }
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    va_start(args, format);
    std::vsnprintf(large.data(), large.size(), format, args);
    va_end(args);
    *this = large.data();
}

void CtkString::Set(double value) { Format("%lf", value); }
void CtkString::Set(int value) { Format("%d", value); }

void CtkString::Replace(char from, char to) {
    Invalidate();
    std::replace(text_.begin(), text_.end(), static_cast<wchar_t>(static_cast<unsigned char>(from)),
                 static_cast<wchar_t>(static_cast<unsigned char>(to)));
}

const char* CtkString::c_str() const {
    Invalidate();
    size_t length = static_cast<size_t>(-1);
    {
        EnvironmentLocale locale;
        length = std::wcstombs(nullptr, text_.c_str(), 0);
        if (length != static_cast<size_t>(-1)) {
            narrow_ = new char[length + 1];
            std::wcstombs(narrow_, text_.c_str(), length + 1);
            narrow_[length] = '\0';
        }
    }
    if (!narrow_) {
        narrow_ = new char[1];
        narrow_[0] = '\0';
    }
    return narrow_;
}

double CtkString::AsDouble() const { return std::atof(c_str()); }
long CtkString::AsInteger() const { return std::atol(c_str()); }

CtkString CtkString::operator+(const CtkString& other) const { return CtkString(text_ + other.text_); }
CtkString CtkString::operator+(wchar_t c) const { return CtkString(text_ + c); }
CtkString& CtkString::operator+=(const CtkString& other) {
    Invalidate();
    text_ += other.text_;
    return *this;
}
CtkString& CtkString::operator+=(wchar_t c) {
    Invalidate();
    text_ += c;
    return *this;
}

CtkString CtkString::operator^(const CtkString& key) const {
    CtkString out(*this);
    if (key.text_.empty()) return out;
    for (size_t i = 0; i < out.text_.size(); ++i)
        out.text_[i] = static_cast<wchar_t>(text_[i] ^ key.text_[i % key.text_.size()]);
    return out;
}

CtkString& CtkString::ToUpperCase() {
    Invalidate();
    for (wchar_t& c : text_) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return *this;
}
CtkString& CtkString::ToLowerCase() {
    Invalidate();
    for (wchar_t& c : text_) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return *this;
}

bool CtkString::CompareNoCase(const CtkString& other) const {
    if (text_.size() != other.text_.size()) return false;
    for (size_t i = 0; i < text_.size(); ++i)
        if (std::towlower(static_cast<wint_t>(text_[i])) != std::towlower(static_cast<wint_t>(other.text_[i]))) return false;
    return true;
}

CtkString CtkString::Mid(unsigned start, unsigned count) const {
    if (start > text_.size()) return CtkString();
    return CtkString(text_.substr(start, count));
}

CtkString CtkString::Right(unsigned count) const {
    if (count >= text_.size()) return *this;
    return CtkString(text_.substr(text_.size() - count));
}

unsigned CtkString::Find(const CtkString& s, unsigned start) const {
    if (start > text_.size()) return npos;
    const size_t at = text_.find(s.text_, start);
    return at == std::wstring::npos ? npos : static_cast<unsigned>(at);
}

unsigned CtkString::ReverseFind(const CtkString& s, unsigned n) const {
    if (text_.empty() || n >= text_.size()) return npos;
    const size_t limit = text_.size() - 1 - n;
    const size_t at = text_.rfind(s.text_, limit);
    return at == std::wstring::npos ? npos : static_cast<unsigned>(at);
}

unsigned CtkString::FindFirstOf(const CtkString& set, unsigned start) const {
    for (size_t i = start; i < text_.size(); ++i)
        if (InSet(text_[i], set.text_)) return static_cast<unsigned>(i);
    return npos;
}

unsigned CtkString::FindFirstNotOf(const CtkString& set, unsigned start) const {
    for (size_t i = start; i < text_.size(); ++i)
        if (!InSet(text_[i], set.text_)) return static_cast<unsigned>(i);
    return npos;
}

unsigned CtkString::FindLastOf(const CtkString& set, unsigned pos) const {
    if (text_.empty()) return npos;
    size_t i = std::min<size_t>(pos, text_.size() - 1);
    while (true) {
        if (InSet(text_[i], set.text_)) return static_cast<unsigned>(i);
        if (i == 0) return npos;
        --i;
    }
}

void CtkString::Erase(unsigned pos) {
    Invalidate();
    if (pos < text_.size()) text_.erase(pos);
}

void CtkString::Erase(unsigned pos, unsigned count) {
    Invalidate();
    if (pos < text_.size()) text_.erase(pos, count);
}

void CtkString::TrimLeft(const CtkString& set) {
    Invalidate();
    size_t i = 0;
    while (i < text_.size() && InSet(text_[i], set.text_)) ++i;
    text_.erase(0, i);
}

void CtkString::TrimRight(const CtkString& set) {
    Invalidate();
    size_t n = text_.size();
    while (n > 0 && InSet(text_[n - 1], set.text_)) --n;
    text_.erase(n);
}

namespace {
bool WriteU32(FILE* file, uint32_t v) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return std::fwrite(bytes, 1, 4, file) == 4;
}
bool ReadU32(FILE* file, uint32_t& v) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) return false;
    v = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}
}  // namespace

bool CtkString::Write(FILE* file) const {
    if (!file) return false;
    const uint32_t length = static_cast<uint32_t>(text_.size());
    if (!WriteU32(file, length)) return false;
    if (length == 0) return true;
    for (wchar_t c : text_)
        if (!WriteU32(file, static_cast<uint32_t>(c))) return false;
    return WriteU32(file, 0);
}

bool CtkString::Read(FILE* file) {
    uint32_t length = 0;
    if (!file || !ReadU32(file, length)) return false;
    if (length == 0) return true;
    if (length >= 0x80000000u) return false;
    // Read in steps so that a damaged length cannot claim memory the file does not hold.
    std::wstring text;
    const uint64_t total = uint64_t(length) + 1;
    for (uint64_t done = 0; done < total;) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(total - done, 65536));
        std::vector<unsigned char> bytes(step * 4);
        if (std::fread(bytes.data(), 4, step, file) != step) return false;
        for (size_t i = 0; i < step; ++i) {
            const unsigned char* b = &bytes[i * 4];
            text.push_back(static_cast<wchar_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24));
        }
        done += step;
    }
    Invalidate();
    const size_t zero = text.find(L'\0');
    text_ = zero == std::wstring::npos ? text : text.substr(0, zero);
    return true;
}

std::ostream& operator<<(std::ostream& out, const CtkString& s) { return out << s.c_str(); }
std::wostream& operator<<(std::wostream& out, const CtkString& s) { return out << s.w_str(); }
