// String that crosses library borders: the text lives in a heap object that only the
// class's own (inline) members create, change and free.
#pragma once

#include "objects/TypedList.h"

#include <string>

namespace Zenthor {
namespace Objects {

template <typename CharT>
class ZvmBasicString {
public:
    typedef std::basic_string<CharT> string_type;

    ZvmBasicString() : mText(new string_type()) {}
    ZvmBasicString(const CharT* text) : mText(text ? new string_type(text) : new string_type()) {}
    ZvmBasicString(const ZvmBasicString& other) : mText(new string_type(*other.mText)) {}
    ZvmBasicString& operator=(const ZvmBasicString& other)
    {
        if (this != &other)
            *mText = *other.mText;
        return *this;
    }
    virtual ~ZvmBasicString() { delete mText; }

    const CharT* c_str() const { return mText->c_str(); }
    operator const CharT*() const { return mText->c_str(); }
    size_t size() const { return mText->size(); }
    bool empty() const { return mText->empty(); }

private:
    string_type* mText;
};

ZVM_DECLARE_LIST(ZvmStringList, ZvmBasicString<char>);
ZVM_DECLARE_LIST(ZvmWStringList, ZvmBasicString<wchar_t>);

} // namespace Objects
} // namespace Zenthor
