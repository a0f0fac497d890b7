// Fixtures of the WriterHost rest tests: a temporary home with the host
// started, the standard-parameter suite and console commands registered,
// and the standard-parameter test exporter loaded as modules.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "QDR/UILoop.h"
#include "writerhost/Exporter.h"

namespace whrest {

using QDR::InterfaceRef;
using zereviz::UTF16String;
using ParamRef = InterfaceRef<Kvx::IExporterParam>;
using ContainerRef = InterfaceRef<Kvx::IExporterParamContainer>;

uint32_t FourCC(const char (&s)[5]);

class RestTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path PathOf(const std::string& name) const { return mHome / name; }
    UTF16String WidePathOf(const std::string& name) const;
    std::string ReadText(const std::string& name) const;

    // A session on the test exporter for audio (and video) sources made here.
    Zq::IExporterRef MakeSession(const char (&type)[5], uint32_t classID, bool withVideo = false);

    std::filesystem::path mHome;
    std::unique_ptr<QDR::UILoop> mLoop;
    InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
};

// The parameter of the identifier anywhere in the container, or null.
ParamRef Find(const ContainerRef& container, const UTF16String& identifier);

template <class T>
T GetValue(const ParamRef& param)
{
    Kvx::ParamValue<T> holder{T()};
    param->GetValue(&holder);
    return holder.GetValue();
}
template <class T>
void SetValue(const ParamRef& param, const T& value)
{
    Kvx::ParamValue<T> holder(value);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param)->SetValue(&holder);
}

} // namespace whrest
