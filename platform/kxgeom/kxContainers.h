#pragma once
// Containers, strings and the error type of the retopology base layer.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

// Growable array with an int size; indexing is unchecked as with std::vector.
template <typename T>
class vector : public std::vector<T> {
public:
    using std::vector<T>::vector;
    vector() = default;
    int size() const { return static_cast<int>(std::vector<T>::size()); }
};

// Doubly linked list; sort() is std::list's stable merge sort.
template <typename T>
class list : public std::list<T> {
public:
    using std::list<T>::list;
    list() = default;
    int size() const { return static_cast<int>(std::list<T>::size()); }
};

// Ordered containers iterate in ascending operator< order; mesh handles compare by
// allocation serial, so the order repeats from run to run.
template <typename K, typename V, typename C = std::less<K>>
using map = std::map<K, V, C>;
template <typename K, typename C = std::less<K>>
using set = std::set<K, C>;
template <typename K, typename C = std::less<K>>
using multiset = std::multiset<K, C>;
template <typename K, typename V, typename H = std::hash<K>>
using unordered_map = std::unordered_map<K, V, H>;

} // namespace kx

namespace kxString {

class CString {
public:
    CString() = default;
    CString(const char* s) : m_text(s ? s : "") {}
    CString(const std::string& s) : m_text(s) {}
    const char* c_str() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    int length() const { return static_cast<int>(m_text.size()); }
    bool isEmpty() const { return m_text.empty(); }
    const std::string& str() const { return m_text; }
    bool operator==(const CString& o) const { return m_text == o.m_text; }
    bool operator!=(const CString& o) const { return m_text != o.m_text; }
    bool operator<(const CString& o) const { return m_text < o.m_text; }
    static CString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)))
    {
        char buffer[1024];
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(buffer, sizeof buffer, fmt, args);
        va_end(args);
        return CString(buffer);
    }

private:
    std::string m_text;
};

} // namespace kxString

namespace kxUtil {

// Error value with a code and a formatted text; thrown and caught by value.
class Error {
public:
    Error(int code, const char* fmt, ...) __attribute__((format(printf, 3, 4))) : m_code(code)
    {
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(m_text, sizeof m_text, fmt, args);
        va_end(args);
    }
    int code() const { return m_code; }
    const char* text() const { return m_text; }

private:
    int m_code;
    char m_text[256];
};

} // namespace kxUtil
