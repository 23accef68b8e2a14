#pragma once
// Counted handles and wide text of the package platform.
#include <memory>
#include <string>

namespace quarvel { namespace platform {
namespace core {
namespace memory {
template <class T> using SharedPtr = std::shared_ptr<T>;
}
namespace string {
class WideString {
public:
    WideString() = default;
    WideString(const wchar_t* text) : m_text(text ? text : L"") {}
    WideString(const std::wstring& text) : m_text(text) {}
    const wchar_t* c_str() const { return m_text.c_str(); }
    operator const wchar_t*() const { return m_text.c_str(); }
    const std::wstring& str() const { return m_text; }
    bool empty() const { return m_text.empty(); }
    bool operator==(const WideString& other) const { return m_text == other.m_text; }
private:
    std::wstring m_text;
};
}
}
}}
