#pragma once
// Text conversions shared by the XML reading and writing layers: UTF-16 and UTF-8 to and
// from 32-bit wide strings, escaping, and C-locale number conversions.

#include <cstdint>
#include <string>

namespace CxmlText {

// UTF-16 code units to wide characters; surrogate pairs are combined into one code point,
// a lone surrogate becomes U+FFFD.
std::wstring FromUtf16(const char16_t* text, std::size_t length);
std::wstring FromUtf16(const char16_t* text);
// The same into an existing string, reusing its storage.
void AssignFromUtf16(std::wstring& out, const char16_t* text, std::size_t length);

// Wide text to UTF-16 (code points above U+FFFF become surrogate pairs).
std::u16string ToUtf16(const std::wstring& text);

// Wide text to UTF-8, appended to out. Code points above U+10FFFF and lone surrogates become
// U+FFFD; characters XML 1.0 cannot carry (C0 controls other than tab, line feed and carriage
// return, U+FFFE, U+FFFF) are dropped.
void AppendUtf8(std::string& out, const wchar_t* text, std::size_t length);
std::string ToUtf8(const std::wstring& text);

// UTF-8 to wide text; malformed sequences become U+FFFD.
std::wstring FromUtf8(const std::string& text);

// Appends text escaped for an attribute value: '"', '&', '<' and the white-space controls
// tab, line feed and carriage return become references, so the value reads back unchanged.
void AppendEscapedAttribute(std::wstring& out, const std::wstring& value);
// Appends text escaped for character content: '&', '<', the '>' of "]]>" and carriage
// return become references.
void AppendEscapedText(std::wstring& out, const std::wstring& value);

// Locale-independent number forms.
// Shortest text that reads back as the same double ("nan", "inf" and "-inf" for those).
std::size_t FormatDouble(char* buffer, std::size_t size, double value);
// Reads a double as strtod does in the C locale (leading white space, decimal, exponent,
// hexadecimal, inf, nan); stops at the first character that does not fit; 0 for no number.
double ParseDouble(const wchar_t* text, std::size_t length);
double ParseDouble(const char* text, std::size_t length);

}  // namespace CxmlText
