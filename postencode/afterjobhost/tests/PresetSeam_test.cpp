// The post-encoder's container through a preset file and back.
#include "EngineSupport.h"

#include <afterjobhost/PostEncoder.h>

#include <transcodecore/FileBasedPresetHandler.h>
#include <transcodecore/Preset.h>
#include <transcodecore/TranscodeCore.h>
#include <writerhost/WriterHost.h>

#include <QDR/ClassFactory.h>

#include <cstdio>

using namespace AfterJobHost;
using Kvx::IExporterParam;
using Kvx::IExporterParamContainer;
using QDR::InterfaceRef;

namespace {

// Returns what the command prints to stdout. A non-zero exit adds "<failed>", so comparing the
// text with an exact string checks the exit status too.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[256];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
            out.append(chunk, n);
        if (::pclose(pipe) != 0)
            out += "<failed>";
    }
    return out;
}

class PresetSeamTest : public afterjob_test::PluginFolderTest {
protected:
    // The layers start from the writer host upwards and TearDown stops them in reverse, so nothing
    // is stopped while a layer started after it is still running.
    void SetUp() override
    {
        PluginFolderTest::SetUp();
        Zq::WriterHost::Initialize();
        TranscodeCore::Initialize();
        Initialize();
        InstallFixtures();
    }
    void TearDown() override
    {
        Terminate();
        TranscodeCore::Terminate();
        Zq::WriterHost::Shutdown();
        PluginFolderTest::TearDown();
    }
};

} // namespace

TEST_F(PresetSeamTest, ContainerSurvivesAPresetFileWithoutItsPasswords)
{
    auto factory = QDR::CreateClassInstanceRef<IPostEncoderFactory>(kPostEncoderFactoryClassID);
    InterfaceRef<IPostEncoder> encoder;
    ASSERT_EQ(factory->CreatePostEncoder(encoder), 0);
    InterfaceRef<IExporterParamContainer> container;
    encoder->GetParamContainer(container);
    // Looks the parameter up by id and returns its editor interface, since the changes below go
    // through that and not through IExporterParam.
    auto edit = [&](const char16_t* id) {
        InterfaceRef<IExporterParam> p;
        container->FindParam(p, id, true);
        return QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(p);
    };
    // The values 2 and 7 and the enabled state of parameter 10 are the marks looked for again
    // after the round trip.
    Kvx::ParamValue<int> two(2);
    edit(u"107")->SetValue(&two);
    edit(u"10")->SetIsDisabled(false);
    Kvx::ParamValue<int> seven(7);
    edit(u"341")->SetValue(&seven);

    auto preset = TranscodeCore::CreatePreset();
    QDR::QueryInterfaceRef<TranscodeCore::IPresetClass>(preset)->SetPostProcParamContainer(container);
    const auto path = mHome / "post.epr";
    ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(preset, path.u16string()), 0);
    const std::string schema = std::string(QVT_SOURCE_DIR) + "/platform/Backend/schema/PropertyTree.rng";
    // xmllint reports its verdict on stderr, hence the redirect.
    EXPECT_EQ(Shell("xmllint --noout --relaxng '" + schema + "' '" + path.string() + "' 2>&1"),
              path.string() + " validates\n");
    // Counts password parameters that still have a value, which must be 0. The count of 2 below
    // proves that this is not simply because the parameters are missing.
    EXPECT_EQ(Shell("xmllint --xpath \"count(//*[Value[@key='ParamIsPassword']='true']/Value[@key='ParamValue'])\" '" +
                    path.string() + "'"),
              "0\n");
    // The password parameters are there, only their values are not.
    EXPECT_EQ(Shell("xmllint --xpath \"count(//*[Value[@key='ParamIsPassword']='true'])\" '" + path.string() + "'"),
              "2\n");
    // grep exits with 1 when it counts no match, so without "|| true" the expected "0" would come
    // back with "<failed>" added.
    EXPECT_EQ(Shell("grep -c secret '" + path.string() + "' || true"), "0\n");

    auto back = TranscodeCore::FileBasedPresetHandler::ReadPresetFromFile(path.u16string());
    ASSERT_TRUE(back);
    auto stored = back->GetPostProcParamContainer();
    ASSERT_TRUE(stored);
    EXPECT_EQ(encoder->SetParamContainer(stored), 0);

    // Asks the encoder for its container again instead of looking at the stored one, so the checks
    // below cover what SetParamContainer took over.
    InterfaceRef<IExporterParamContainer> rebuilt;
    encoder->GetParamContainer(rebuilt);
    auto value = [&](const char16_t* id) {
        InterfaceRef<IExporterParam> p;
        rebuilt->FindParam(p, id, true);
        return p;
    };
    EXPECT_FALSE(value(u"10")->IsDisabled());
    EXPECT_TRUE(value(u"20")->GetType() == IExporterParam::Type_bool);
    Kvx::ParamValue<int> v;
    value(u"107")->GetValue(&v);
    EXPECT_EQ(v.GetValue(), 2);
    value(u"341")->GetValue(&v);
    EXPECT_EQ(v.GetValue(), 7);
    Kvx::ParamValue<std::u16string> text;
    // The preset file does not contain this text, as the grep above showed, so it cannot have been
    // read from there. Applying a stored container without the password must still leave the
    // encoder with one.
    value(u"112")->GetValue(&text);
    EXPECT_EQ(text.GetValue(), u"secret");
    auto* pe = static_cast<PostEncoder*>(encoder.Get_NoThrow());
    // Parameter 10 is the only one the test enabled, and only the first of the five flags is set.
    EXPECT_EQ(pe->GetEnabledFlags(), (std::vector<bool>{true, false, false, false, false}));
}
