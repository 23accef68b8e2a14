// One design for the exported list classes: a single owned pointer to a standard vector
// and 25 out-of-line members. ZVM_DECLARE_LIST declares a list class next to its element
// type; ZVM_DEFINE_LIST (TypedListImpl.h) defines its members in the library.
#pragma once

#include <vector>

#define ZVM_DECLARE_LIST(ListName, ElementType)                          \
    class ListName {                                                     \
    public:                                                              \
        typedef ElementType value_type;                                  \
        ListName();                                                      \
        ListName(const ListName& other);                                 \
        ListName& operator=(const ListName& other);                      \
        ListName(ListName&& other) noexcept;                             \
        ListName& operator=(ListName&& other) noexcept;                  \
        ~ListName();                                                     \
        unsigned long size() const;                                      \
        void resize(unsigned long n);                                    \
        void resize(unsigned long n, const value_type& value);           \
        void reserve(unsigned long n);                                   \
        value_type* data();                                              \
        value_type& at(unsigned long i);                                 \
        void removeAt(unsigned long i);                                  \
        value_type& back();                                              \
        value_type& front();                                             \
        value_type* begin();                                             \
        const value_type* begin() const;                                 \
        value_type* end();                                               \
        const value_type* end() const;                                   \
        value_type& operator[](unsigned long i);                         \
        const value_type& operator[](unsigned long i) const;             \
        bool empty() const;                                              \
        void push_back(const value_type& value);                         \
        void pop_back();                                                 \
        void clear();                                                    \
                                                                         \
    private:                                                             \
        std::vector<value_type>* mStorage;                               \
    }
