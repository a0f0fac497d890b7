// The footage-override record through the Backend's writer and reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "BE/Backend.h"
#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "TestSupport.h"
#include "transcodecore/FootageOverrideSettings.h"

namespace {

using namespace TranscodeCore;

// Reaches the storage forms of both builds.
class WideForm : public FootageOverrideSettings {
public:
    // Built directly with new, not through the class factory: the factory's registration for the
    // record's class ID creates plain FootageOverrideSettings objects, which use the build's own
    // storage form.
    static QDR::InterfaceRef<WideForm> Make() { return QDR::InterfaceRef<WideForm>(new WideForm); }
    // Write and Read name the same store, so the type this form writes is the type it asks for
    // when reading. The template argument is fixed to true here, which makes the result
    // independent of the build's pointer size.
    QDR::Result Write(BE::DataWriter& writer) override { return WriteWith<UInt32Store<true>>(writer); }
    QDR::Result Read(uint32_t, BE::DataReader& reader) override { return ReadWith<UInt32Store<true>>(reader); }
};

// Each test gets a freshly initialized Backend with the record's class registered, and both are
// undone afterwards. The helpers chain into a round trip: New or Filled makes a record, Write
// turns it into XML text, Reader parses that text, the record's own Read fills a second object,
// and ExpectEqual compares the two.
class FootageOverride : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(BE::Initialize(), 0);
        QDR::ClassFactory::RegisterQDRClass(kFootageOverrideSettingsClassID, "kFootageOverrideSettingsClassID",
                                            "FootageOverrideSettings", &FootageOverrideSettings::Create,
                                            &QDR::QDRGetClassCategories);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the class is unregistered while the Backend
        // is still up.
        QDR::ClassFactory::UnregisterQDRClass(kFootageOverrideSettingsClassID);
        BE::Shutdown();
    }
    static FootageOverrideSettingsRef New()
    {
        // Creation goes through the factory by class ID, so it works only between the registration
        // in SetUp and its removal in TearDown.
        auto object = QDR::CreateClassInstanceRef(kFootageOverrideSettingsClassID);
        return QDR::QueryInterfaceRef<FootageOverrideSettings>(object.Get_NoThrow());
    }
    static std::string Write(BE::ISerializeable& settings)
    {
        auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
        // The fields go straight to the writer's top level, with no enclosing object, so a test
        // can hand the top-level data reader directly to a record's Read. This is an EXPECT
        // because an ASSERT cannot be used in a function that returns a value.
        EXPECT_GE(settings.Write(*writer->GetDataWriter()), 0);
        return writer->GetText();
    }
    // Returns the owning reference, not the data reader. Callers use the temporary inside one full
    // expression, so it lives until their Read call has returned.
    static QDR::InterfaceRef<BE::IXMLFileReader> Reader(const std::string& text)
    {
        auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
        EXPECT_GE(reader->ReadFromText(text), 0);
        return reader;
    }
    static FootageOverrideSettingsRef Filled()
    {
        auto s = New();
        s->mOverrideFrameRate = true;
        s->mFrameRate = qelmediatypes::kFrameRate_23976;
        s->mOverridePixelAspectRatio = true;
        s->mPixelAspectRatio = qelmediatypes::kPixelAspectRatio_DVNTSCWide;
        s->mOverrideFieldType = true;
        s->mFieldType = qelmediatypes::kFieldType_UpperFirst;
        s->mIgnoreAlpha = true;
        // MissingKeysLeaveTheFields relies on false here: it stores true under this key and then
        // expects to see the field change.
        s->mInvertAlpha = false;
        s->mRemovePulldown = true;
        return s;
    }
    static void ExpectEqual(FootageOverrideSettings& a, FootageOverrideSettings& b)
    {
        EXPECT_EQ(a.mOverrideFrameRate, b.mOverrideFrameRate);
        // Compared as ticks per frame, the quantity that is stored. The pixel aspect ratio below
        // is compared term by term, not as a quotient.
        EXPECT_EQ(a.mFrameRate.GetTicksPerFrame(), b.mFrameRate.GetTicksPerFrame());
        EXPECT_EQ(a.mOverridePixelAspectRatio, b.mOverridePixelAspectRatio);
        EXPECT_EQ(a.mPixelAspectRatio.GetNumerator(), b.mPixelAspectRatio.GetNumerator());
        EXPECT_EQ(a.mPixelAspectRatio.GetDenominator(), b.mPixelAspectRatio.GetDenominator());
        EXPECT_EQ(a.mOverrideFieldType, b.mOverrideFieldType);
        EXPECT_EQ(a.mFieldType, b.mFieldType);
        EXPECT_EQ(a.mIgnoreAlpha, b.mIgnoreAlpha);
        EXPECT_EQ(a.mInvertAlpha, b.mInvertAlpha);
        EXPECT_EQ(a.mRemovePulldown, b.mRemovePulldown);
    }
};

TEST_F(FootageOverride, IdentityAndInterfaces)
{
    auto s = New();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetVersion(), 1u);
    EXPECT_EQ(s->GetClassID(), kFootageOverrideSettingsClassID);
    EXPECT_EQ(s->GetClassName().ToStdString(), "FootageOverrideSettings");
    // Every successful query hands out a reference, which the loop releases. The cast from void*
    // relies on each of these interface pointers being usable as a QDRUnknown pointer.
    for (const QDR::IID& iid : {BE::ISerializeable::kIID, FootageOverrideSettings::kIID, QDR::QDRUnknown::kIID}) {
        void* out = nullptr;
        EXPECT_EQ(s->QueryInterface(iid, &out), 0);
        ASSERT_NE(out, nullptr);
        static_cast<QDR::QDRUnknown*>(out)->Release();
    }
    // Starts as a non-null dummy, so the null check below proves that the refused query cleared
    // the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(s->QueryInterface(BE::kIID_IPropertyMap, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    // Each creation is a new object with the defaults.
    EXPECT_NE(New().Get(), s.Get());
}

TEST_F(FootageOverride, WrittenAndReadIntoANewRecordGivesEqualFields)
{
    auto written = Filled();
    const std::string text = Write(*written);
    // The frame rate is stored as ticks per frame.
    EXPECT_NE(text.find(std::to_string(qelmediatypes::kFrameRate_23976.GetTicksPerFrame())), std::string::npos);
    // Starts from the defaults, so the filled values can only have come from the text.
    auto read = New();
    EXPECT_GE(read->Read(1, *Reader(text)->GetDataReader()), 0);
    ExpectEqual(*written, *read);

    // Keys in the record's order.
    size_t at = 0;
    for (const char* key :
         {"OverrideFrameRate", "OverriddenFrameRate", "OverridePAR", "OverriddenPAR", "OverrideFieldType",
          "OverriddenFieldType", "IgnoreAlpha", "InvertAlpha", "RemovePulldown"}) {
        // Each search begins at the previous hit, so a key that is present but out of order gives
        // npos. The quotes around the key keep it from matching part of a longer one.
        const size_t next = text.find(std::string("key=\"") + key + "\"", at);
        ASSERT_NE(next, std::string::npos) << key;
        at = next;
    }
}

TEST_F(FootageOverride, DefaultsRoundTrip)
{
    auto defaults = New();
    // The target starts filled, not at its defaults. Because a missing key leaves its field alone,
    // a writer that skipped default values would fail here.
    auto read = Filled();
    EXPECT_GE(read->Read(1, *Reader(Write(*defaults))->GetDataReader()), 0);
    ExpectEqual(*defaults, *read);
}

TEST_F(FootageOverride, MissingKeysLeaveTheFields)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    // The text holds this single key; the other eight are absent.
    writer->GetDataWriter()->WriteValue(kFootageKeyInvertAlpha, BE::SerializeableValue<bool>(true));
    auto read = Filled();
    auto before = Filled();
    EXPECT_GE(read->Read(1, *Reader(writer->GetText())->GetDataReader()), 0);
    EXPECT_TRUE(read->mInvertAlpha);
    // The one field that was meant to change is put back, so ExpectEqual can check that the rest
    // kept their filled values.
    read->mInvertAlpha = before->mInvertAlpha;
    ExpectEqual(*before, *read);
}

TEST_F(FootageOverride, NestedRecordPassesTheSchema)
{
    tctest::TempDir dir;
    const std::string path = dir.File("queue.xml");
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    auto written = Filled();
    // Here the record is a named object inside the document, unlike in the Write helper, so
    // reading it back makes the reader create the object itself.
    ASSERT_GE(writer->GetDataWriter()->WriteObject(kFootageOverrideRecordName, written), 0);
    ASSERT_GE(writer->WriteToFile(tctest::U16(path)), 0);

    // The single quotes keep paths with spaces in one piece. The tool's output is discarded, so
    // only its exit status decides: zero means that the file matches the schema.
    const std::string cmd =
        std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" + path + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);

    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    // The record's class is the only one in the list, which is set before the file is read.
    reader->SetAllowedClasses({kFootageOverrideSettingsClassID});
    ASSERT_GE(reader->ReadFromFile(tctest::U16(path)), 0);
    auto object = reader->GetDataReader()->ReadObject(kFootageOverrideRecordName);
    auto read = QDR::QueryInterfaceRef<FootageOverrideSettings>(object.Get_NoThrow());
    ASSERT_TRUE(read);
    ExpectEqual(*written, *read);
}

TEST_F(FootageOverride, WideStorageFormOfTheFieldType)
{
    auto wide = WideForm::Make();
    wide->mFieldType = qelmediatypes::kFieldType_LowerFirst;
    const std::string text = Write(*wide);
    // The type number in the text tells the storage forms apart: 8 for this one, against the 6
    // checked at the end of this test.
    EXPECT_NE(text.find("key=\"OverriddenFieldType\" type=\"8\""), std::string::npos) << text;
    auto back = WideForm::Make();
    EXPECT_GE(back->Read(1, *Reader(text)->GetDataReader()), 0);
    EXPECT_EQ(back->mFieldType, qelmediatypes::kFieldType_LowerFirst);

    // A 64-bit value above 4294967295 comes back as its low 32 bits.
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    // Stored directly under the key, not through a record. 0x500000001 is 21474836481, or 5 *
    // 4294967296 + 1, so its low 32 bits are 1.
    writer->GetDataWriter()->WriteValue(kFootageKeyOverriddenFieldType,
                                        BE::SerializeableValue<uint64_t>(0x5'0000'0001ull));
    auto big = WideForm::Make();
    EXPECT_GE(big->Read(1, *Reader(writer->GetText())->GetDataReader()), 0);
    EXPECT_EQ(big->mFieldType, 1);

    // The build's own form stores type number 6 in a 64-bit build.
    if (sizeof(void*) == 8) {
        // Uses a plain record from the factory, whose Write is not overridden. Builds with other
        // pointer sizes skip this check.
        EXPECT_NE(Write(*New()).find("key=\"OverriddenFieldType\" type=\"6\""), std::string::npos);
    }
}

} // namespace
