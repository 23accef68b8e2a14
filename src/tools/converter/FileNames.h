#pragma once
// File names on Linux are bytes: the converter carries them unchanged from its arguments to
// the files it opens and writes, also where they are not UTF-8.
#include <QString>

#include <string>

namespace ZvmConverterNames {

// Makes Qt's file names (QFile::encodeName, decodeName and the file classes) carry any byte:
// valid UTF-8 is read as such; any other byte b is held as the code unit U+DC00 + b, which no
// UTF-8 text yields, and written back as b. Called once at start, before any file is named.
void KeepFileNameBytes();

// The wide form of a file name for the mesh and package services: the same bytes again once
// the services encode it.
std::wstring WideName(const std::string& bytes);
std::wstring WideName(const QString& name);
// The bytes of a wide file name (the inverse of WideName); std::range_error on a character
// outside Unicode.
std::string NameBytes(const std::wstring& name);

} // namespace ZvmConverterNames
