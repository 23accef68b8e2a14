#include "tools/converter/Conversion.h"

#include "io/package/ZvmPackageLoader.h"

ConversionContext::ConversionContext() = default;

ConversionContext::~ConversionContext() = default;

void ConversionContext::holdInput(const std::wstring& path)
{
    m_input.reset();
    m_input.reset(new Zenthor::IO::PackageHold(path));
}

Zenthor::IO::PackagePtr ConversionContext::inputPackage() const
{
    return m_input ? m_input->package() : nullptr;
}
