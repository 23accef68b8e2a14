#pragma once

// Wide-character string of the photo-scene format, with a cached narrow copy.

#include <cstdio>
#include <ostream>
#include <string>

class CtkString {
public:
    static constexpr unsigned npos = static_cast<unsigned>(-1);

    CtkString() = default;
    CtkString(const char* text);
    CtkString(const std::string& text);
    // Length-prefixed byte string: the first byte is the length (up to 255 bytes).
    CtkString(const unsigned char* pascal);
    CtkString(const wchar_t* text);
    CtkString(const std::wstring& text);
    CtkString(int count, wchar_t c);
    CtkString(int count, char c);
    CtkString(const CtkString& other);
    virtual ~CtkString();

    CtkString& operator=(const CtkString& other);
    CtkString& operator=(const char* text);  // null gives an empty text
    CtkString& operator=(const std::string& text);
    CtkString& operator=(const unsigned char* pascal);
    CtkString& operator=(const wchar_t* text);  // null leaves the text unchanged
    CtkString& operator=(const std::wstring& text);

    void Empty();
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Set(double value);
    void Set(int value);
    void Replace(char from, char to);

    unsigned GetLength() const { return static_cast<unsigned>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    wchar_t operator[](unsigned i) const { return text_[i]; }
    wchar_t& operator[](unsigned i) { return text_[i]; }
    const wchar_t* w_str() const { return text_.c_str(); }
    const std::wstring& wstring() const { return text_; }
    // Narrow copy in the environment's locale, kept until the next change or call.
    const char* c_str() const;
    double AsDouble() const;
    long AsInteger() const;

    CtkString operator+(const CtkString& other) const;
    CtkString operator+(wchar_t c) const;
    CtkString& operator+=(const CtkString& other);
    CtkString& operator+=(wchar_t c);
    CtkString operator^(const CtkString& key) const;

    CtkString& ToUpperCase();
    CtkString& ToLowerCase();

    bool Compare(const CtkString& other) const { return text_ == other.text_; }
    bool CompareNoCase(const CtkString& other) const;
    bool operator==(const CtkString& other) const { return text_ == other.text_; }
    bool operator!=(const CtkString& other) const { return text_ != other.text_; }
    bool operator==(const wchar_t* other) const { return other && text_ == other; }
    bool operator!=(const wchar_t* other) const { return !(*this == other); }
    bool operator==(const std::wstring& other) const { return text_ == other; }
    bool operator!=(const std::wstring& other) const { return text_ != other; }
    bool operator==(const char* other) const { return text_ == CtkString(other).text_; }
    bool operator!=(const char* other) const { return !(*this == other); }
    bool operator==(const std::string& other) const { return text_ == CtkString(other).text_; }
    bool operator!=(const std::string& other) const { return !(*this == other); }
    bool operator==(const unsigned char* other) const { return text_ == CtkString(other).text_; }
    bool operator!=(const unsigned char* other) const { return !(*this == other); }
    bool operator<(const CtkString& other) const { return text_ < other.text_; }
    bool operator<=(const CtkString& other) const { return text_ <= other.text_; }
    bool operator>(const CtkString& other) const { return text_ > other.text_; }
    bool operator>=(const CtkString& other) const { return text_ >= other.text_; }

    CtkString Mid(unsigned start, unsigned count) const;
    CtkString Left(unsigned count) const { return Mid(0, count); }
    CtkString Right(unsigned count) const;
    unsigned Find(const CtkString& s, unsigned start = 0) const;
    unsigned ReverseFind(const CtkString& s, unsigned n = 0) const;
    unsigned FindFirstOf(const CtkString& set, unsigned start = 0) const;
    unsigned FindFirstNotOf(const CtkString& set, unsigned start = 0) const;
    unsigned FindLastOf(const CtkString& set, unsigned pos = npos) const;
    void Erase(unsigned pos);
    void Erase(unsigned pos, unsigned count);
    void TrimLeft(const CtkString& set);
    void TrimRight(const CtkString& set);

    // Stored form: 4-byte little-endian length n, then (n > 0 only) n + 1 four-byte characters.
    bool Write(FILE* file) const;
    bool Read(FILE* file);

private:
    void Invalidate() const;
    std::wstring text_;
    mutable char* narrow_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const CtkString& s);
std::wostream& operator<<(std::wostream& out, const CtkString& s);
