// Fixtures of the WriterHost tests: a temporary home per test with the
// Backend started and the parameter classes registered, and small builders
// of parameter trees.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BE/XMLFile.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace whtest {

using QDR::InterfaceRef;
using zereviz::UTF16String;
using ParamRef = InterfaceRef<Kvx::IExporterParam>;
using ContainerRef = InterfaceRef<Kvx::IExporterParamContainer>;

class WriterHostTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path PathOf(const std::string& name) const { return mHome / name; }
    UTF16String WidePathOf(const std::string& name) const;
    std::string ReadText(const std::string& name) const;
    // Runs xmllint against the Backend's schema; empty when the file passes.
    std::string SchemaErrors(const std::string& name) const;

    std::filesystem::path mHome;
};

InterfaceRef<Kvx::IExporterParamEditor> Edit(const ParamRef& param);

// A parameter of the type with identifier and name, appended to `container`.
ParamRef AddParam(const ContainerRef& container, int32_t type, const UTF16String& identifier);
// A group (with an empty child container) appended to `container`.
ParamRef AddGroup(const ContainerRef& container, int32_t type, const UTF16String& identifier);

template <class T>
void SetValue(const ParamRef& param, const T& value)
{
    Kvx::ParamValue<T> holder(value);
    Edit(param)->SetValue(&holder);
}
template <class T>
T GetValue(const ParamRef& param)
{
    Kvx::ParamValue<T> holder{T()};
    param->GetValue(&holder);
    return holder.GetValue();
}

// Identifiers of the container's items, in order, joined by ','.
std::string Identifiers(const ContainerRef& container);

} // namespace whtest
