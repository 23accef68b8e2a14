// Member definitions of the list classes; included only by the library's own sources.
#pragma once

#include "objects/TypedList.h"

#include <stdexcept>
#include <utility>

#define ZVM_DEFINE_LIST(ListName)                                                            \
    ListName::ListName() : mStorage(new std::vector<value_type>()) {}                        \
    ListName::ListName(const ListName& other)                                                \
        : mStorage(new std::vector<value_type>(*other.mStorage)) {}                          \
    ListName& ListName::operator=(const ListName& other)                                     \
    {                                                                                        \
        if (this == &other)                                                                  \
            return *this;                                                                    \
        if (!mStorage)                                                                       \
            mStorage = new std::vector<value_type>();                                        \
        else                                                                                 \
            mStorage->clear();                                                               \
        mStorage->insert(mStorage->end(), other.mStorage->begin(), other.mStorage->end());   \
        return *this;                                                                        \
    }                                                                                        \
    ListName::ListName(ListName&& other) noexcept : mStorage(other.mStorage)                 \
    {                                                                                        \
        other.mStorage = nullptr;                                                            \
    }                                                                                        \
    ListName& ListName::operator=(ListName&& other) noexcept                                 \
    {                                                                                        \
        if (this == &other)                                                                  \
            return *this;                                                                    \
        delete mStorage;                                                                     \
        mStorage = other.mStorage;                                                           \
        other.mStorage = nullptr;                                                            \
        return *this;                                                                        \
    }                                                                                        \
    ListName::~ListName() { delete mStorage; }                                               \
    unsigned long ListName::size() const { return mStorage->size(); }                        \
    void ListName::resize(unsigned long n) { mStorage->resize(n); }                          \
    void ListName::resize(unsigned long n, const value_type& value) { mStorage->resize(n, value); } \
    void ListName::reserve(unsigned long n) { mStorage->reserve(n); }                        \
    ListName::value_type* ListName::data() { return mStorage->data(); }                      \
    ListName::value_type& ListName::at(unsigned long i) { return mStorage->at(i); }          \
    void ListName::removeAt(unsigned long i) { mStorage->erase(mStorage->begin() + i); }     \
    ListName::value_type& ListName::back() { return mStorage->back(); }                      \
    ListName::value_type& ListName::front() { return mStorage->front(); }                    \
    ListName::value_type* ListName::begin() { return mStorage->data(); }                     \
    const ListName::value_type* ListName::begin() const { return mStorage->data(); }         \
    ListName::value_type* ListName::end() { return mStorage->data() + mStorage->size(); }    \
    const ListName::value_type* ListName::end() const { return mStorage->data() + mStorage->size(); } \
    ListName::value_type& ListName::operator[](unsigned long i) { return (*mStorage)[i]; }   \
    const ListName::value_type& ListName::operator[](unsigned long i) const { return (*mStorage)[i]; } \
    bool ListName::empty() const { return mStorage->empty(); }                               \
    void ListName::push_back(const value_type& value) { mStorage->push_back(value); }        \
    void ListName::pop_back() { mStorage->pop_back(); }                                      \
    void ListName::clear() { mStorage->clear(); }
