// The preset object and its .epr form: defaults, the serialised keys, the
// round trip, localisation and ID text, clones and the storage rule.
#include "PresetTestSupport.h"

#include <cstdlib>

#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"

namespace tctest {
namespace {

using namespace TranscodeCore;
using Handler = FileBasedPresetHandler;

class PresetObjectTest : public PresetTest {};

// A new preset answers the documented defaults.
TEST_F(PresetObjectTest, NewPresetAnswersDefaults)
{
    auto preset = CreatePreset();
    EXPECT_EQ(preset->GetPresetName(), u"");
    // An unnamed preset falls back to its GUID as ID text.
    EXPECT_EQ(preset->GetPresetIDString(), preset->GetPresetID().AsString());
    EXPECT_TRUE(preset->GetDoAudio());
    EXPECT_TRUE(preset->GetDoVideo());
    EXPECT_TRUE(preset->GetDoEmulation());
    EXPECT_FALSE(preset->GetCropState());
    EXPECT_EQ(preset->GetCropRect(), FilterRect{});
    EXPECT_EQ(preset->GetExporterClassID(), 0u);
    EXPECT_EQ(preset->GetExporterFileType(), 0u);
    EXPECT_FALSE(preset->GetExportParamContainer());
    EXPECT_FALSE(preset->GetFilterParamContainer());
    EXPECT_FALSE(preset->GetPostProcParamContainer());
    // The four faces and the class's own interface answer; others do not.
    EXPECT_TRUE(QDR::QueryInterfaceRef<IPresetAttributes>(preset));
    EXPECT_TRUE(QDR::QueryInterfaceRef<IPresetPrivate>(preset));
    EXPECT_TRUE(QDR::QueryInterfaceRef<BE::ISerializeable>(preset));
    EXPECT_TRUE(QDR::QueryInterfaceRef<IPresetClass>(preset));
    void* out = nullptr;
    EXPECT_EQ(preset->QueryInterface(kIID_IPresetDb, &out), QDR::kResultNotSupported);
}

// A full preset is written to an .epr that the schema and the checker
// accept, and reads back with every getter the same.
TEST_F(PresetObjectTest, FullPresetRoundTripsThroughItsFile)
{
    // Written in the localisable form, so after reading the name is only the default after the
    // equals sign.
    auto preset = MakePreset(u"($$$/QVT/Test/Name=Default name)", 0x41424344, 0x45464748);
    auto own = QDR::QueryInterfaceRef<IPresetClass>(preset);
    preset->SetPresetComments(u"comments");
    // Starts with the same marker as the name, yet must come back unchanged: user comments are not
    // localised.
    preset->SetPresetUserComments(u"$$$ user comments stay");
    own->SetExporterName(u"Exporter");
    // Values 8 and 9 differ from the 7 that MakePreset gives the export container, so containers
    // swapped in writing or reading would show.
    own->SetFilterParamContainer(MakeContainer(8));
    own->SetPostProcParamContainer(MakeContainer(9));
    own->SetCropState(true);
    own->SetCropType(2);
    // Three of the four numbers are negative, so a lost sign would show.
    own->SetCropRect({-4, -3, 10, -1});
    own->SetDeinterlaceState(true);
    // Audio and emulation go against their default while video keeps it, so a flag that is not
    // stored, or is confused with video, fails a check below.
    own->SetDoAudio(false);
    own->SetDoEmulation(false);
    const std::string path = mDir.File("full.epr");
    ASSERT_GE(Handler::WritePresetToFile(preset, W(path)), 0);

    const std::string text = ReadText(path);
    EXPECT_EQ(text.find(path), std::string::npos) << "no file path in the file";
    const std::string checker = std::string(QVT_PRESET_CHECKER) + " epr " + path;
    EXPECT_EQ(std::system(checker.c_str()), 0) << text;
    if (std::string(QVT_XMLLINT).size()) {
        const std::string lint = std::string(QVT_XMLLINT) + " --noout --relaxng " + QVT_BACKEND_SCHEMA + " " + path;
        EXPECT_EQ(std::system(lint.c_str()), 0);
    }

    auto back = Handler::ReadPresetFromFile(W(path));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPresetName(), u"Default name");
    EXPECT_EQ(back->GetPresetIDString(), u"Default name");
    EXPECT_EQ(back->GetPresetComments(), u"comments");
    EXPECT_EQ(back->GetPresetUserComments(), u"$$$ user comments stay");
    EXPECT_EQ(back->GetExporterName(), u"Exporter");
    EXPECT_EQ(back->GetExporterClassID(), 0x41424344u);
    EXPECT_EQ(back->GetExporterFileType(), 0x45464748u);
    EXPECT_EQ(ValueOfP(back->GetExportParamContainer()), 7);
    EXPECT_EQ(ValueOfP(back->GetFilterParamContainer()), 8);
    EXPECT_EQ(ValueOfP(back->GetPostProcParamContainer()), 9);
    EXPECT_TRUE(back->GetCropState());
    EXPECT_EQ(back->GetCropType(), 2);
    EXPECT_EQ(back->GetCropRect(), (FilterRect{-4, -3, 10, -1}));
    EXPECT_TRUE(back->GetDeinterlaceState());
    EXPECT_FALSE(back->GetDoAudio());
    EXPECT_TRUE(back->GetDoVideo());
    EXPECT_FALSE(back->GetDoEmulation());
    // The ID is stored with the preset, so reading the file gives the same identity again, where
    // Clone makes a new one.
    EXPECT_EQ(back->GetPresetID(), preset->GetPresetID());
}

// Clearing the filter write flag leaves the filter container out.
TEST_F(PresetObjectTest, ClearedWriteFlagOmitsItsContainer)
{
    auto preset = MakePreset(u"p", 1, 2);
    // The container is there to be written, so its absence from the file can only be due to the
    // flag.
    QDR::QueryInterfaceRef<IPresetClass>(preset)->SetFilterParamContainer(MakeContainer(8));
    preset->SetContainerFlags(false, true);
    const std::string path = mDir.File("noflt.epr");
    ASSERT_GE(Handler::WritePresetToFile(preset, W(path)), 0);
    EXPECT_EQ(ReadText(path).find("FilterParamContainer"), std::string::npos);
    auto back = Handler::ReadPresetFromFile(W(path));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->GetFilterParamContainer());
    EXPECT_TRUE(back->GetExportParamContainer());
}

// A preset file nesting a class outside the allow-list makes nothing of it.
TEST_F(PresetObjectTest, ForeignNestedClassIsRefused)
{
    auto preset = MakePreset(u"p", 1, 2);
    const std::string path = mDir.File("foreign.epr");
    // The file is valid at first, which leaves the inserted object as the sole reason for the
    // refusal.
    ASSERT_GE(Handler::WritePresetToFile(preset, W(path)), 0);
    std::string text = ReadText(path);
    // The preset's own class is not on a preset file's allow-list either.
    const std::string foreign = "<Object key=\"Evil\" classID=\"{42818BF4-7F63-412E-B268-FA9FC1F65E5D}\" "
                                "className=\"QVTPreset\" version=\"5\"></Object>";
    // The object goes in just before the last closing tag, so it sits inside the tree and the XML
    // stays well formed.
    text.insert(text.rfind("</PropertyTree>"), foreign);
    WriteText(path, text);
    const uint64_t before = TranscodeCore::testing::PresetFileReadCount();
    // The whole file yields no preset, not just a preset without the foreign object.
    EXPECT_FALSE(Handler::ReadPresetFromFile(W(path)));
    // The count rises by one, so the file was taken up by the reader and turned down there, not
    // passed over.
    EXPECT_EQ(TranscodeCore::testing::PresetFileReadCount(), before + 1);
}

// The localisation and ID-text rules, one row per case.
TEST_F(PresetObjectTest, LocalisationAndIDTextTable)
{
    // A stored name counts as localisable when $$$ leads, bare or inside brackets or quotes; the
    // text after the equals sign becomes the name. Inside brackets or quotes that text is also the
    // ID text, while the bare form uses the entire stored string, $$$/QVT/T/A=Alpha. An empty or
    // missing default gives an empty name, and there, as for plain names, the ID text is the GUID.
    // Quotes without $$$ stay part of the name.
    struct Case {
        std::u16string stored, name, idText; // idText "" = the GUID text
    } cases[] = {
        {u"($$$/QVT/T/A=Alpha)", u"Alpha", u"Alpha"},
        {u"$$$/QVT/T/A=Alpha", u"Alpha", u"$$$/QVT/T/A=Alpha"},
        {u"'$$$/QVT/T/A=Alpha'", u"Alpha", u"Alpha"},
        {u"\"$$$/QVT/T/A=Alpha\"", u"Alpha", u"Alpha"},
        {u"$$$/QVT/T/Empty=", u"", u""},
        {u"$$$/QVT/T/NoDefault", u"", u""},
        {u"Plain", u"Plain", u""},
        {u"\"Quoted\"", u"\"Quoted\"", u""},
    };
    for (const Case& c : cases) {
        auto preset = MakePreset(c.stored, 1, 2);
        const std::string path = mDir.File("loc.epr");
        ASSERT_GE(Handler::WritePresetToFile(preset, W(path)), 0);
        auto back = Handler::ReadPresetFromFile(W(path));
        ASSERT_TRUE(back);
        const std::string label = zereviz::utility::UTF16to8(c.stored);
        EXPECT_EQ(back->GetPresetName(), c.name) << label;
        EXPECT_EQ(back->GetPresetIDString(), c.idText.empty() ? back->GetPresetID().AsString() : c.idText) << label;
        // The ID text is settled when the file is read: in the first row the name becomes
        // "renamed" and the ID text stays Alpha.
        back->SetPresetName(u"renamed");
        EXPECT_EQ(back->GetPresetIDString(), c.idText.empty() ? back->GetPresetID().AsString() : c.idText) << label;
    }
}

// A file without the filters section or the comments keeps the reader's.
TEST_F(PresetObjectTest, MissingKeysKeepTheReadersValues)
{
    // Builds the property text in memory with a single key, the name, so the other keys are
    // missing for the reader.
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    writer->GetDataWriter()->WriteValue(kPresetKeyPresetName, BE::SerializeableValue<zereviz::UTF16String>(u"n"));
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    ASSERT_GE(reader->ReadFromText(writer->GetText()), 0);
    auto preset = CreatePreset();
    auto own = QDR::QueryInterfaceRef<IPresetClass>(preset);
    // Set before the read, so that a Read which cleared absent keys would be caught.
    preset->SetPresetComments(u"kept");
    own->SetCropRect({1, 2, 3, 4});
    own->SetDeinterlaceState(true);
    // Read fills a preset that already holds values; ReadPresetFromFile hands back a preset of its
    // own, so it could not show this.
    own->Read(5, *reader->GetDataReader());
    EXPECT_EQ(preset->GetPresetName(), u"n");
    EXPECT_EQ(preset->GetPresetComments(), u"kept");
    EXPECT_EQ(preset->GetCropRect(), (FilterRect{1, 2, 3, 4}));
    EXPECT_TRUE(preset->GetDeinterlaceState());
}

// A clone: same settings, a new ID, both flags set, distinct equal containers.
TEST_F(PresetObjectTest, CloneCopiesSettingsWithNewIDAndOwnContainers)
{
    auto preset = MakePreset(u"orig", 3, 4);
    auto own = QDR::QueryInterfaceRef<IPresetClass>(preset);
    own->SetFilterParamContainer(MakeContainer(8));
    own->SetCropRect({1, 2, 3, 4});
    own->SetDoVideo(false);
    // Both flags are cleared on the original, so the filter container found in the copy's file at
    // the end shows that Clone sets the flags instead of copying them.
    preset->SetContainerFlags(false, false);
    auto copy = preset->Clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetPresetName(), u"orig");
    EXPECT_EQ(copy->GetExporterClassID(), 3u);
    EXPECT_EQ(copy->GetCropRect(), (FilterRect{1, 2, 3, 4}));
    EXPECT_FALSE(copy->GetDoVideo());
    EXPECT_NE(copy->GetPresetID(), preset->GetPresetID());
    // Different objects with equal content: the copy holds its own container, and the value 7
    // below shows that it was filled.
    EXPECT_NE(copy->GetExportParamContainer().Get(), preset->GetExportParamContainer().Get());
    EXPECT_EQ(ValueOfP(copy->GetExportParamContainer()), 7);
    EXPECT_EQ(ValueOfP(copy->GetFilterParamContainer()), 8);
    EXPECT_FALSE(copy->GetPostProcParamContainer());
    // Both write flags are set on the copy.
    const std::string path = mDir.File("clone.epr");
    ASSERT_GE(Handler::WritePresetToFile(copy, W(path)), 0);
    EXPECT_NE(ReadText(path).find("FilterParamContainer"), std::string::npos);
}

// The 32-bit build's form: type 8 written, the low 32 bits read back.
TEST_F(PresetObjectTest, WideStorageFormWritesType8AndReadsLow32Bits)
{
    // The wide form is named outright below, so this test covers it also where UInt32Storage is
    // the other form.
    static_assert(UInt32Storage::kTypeNumber == Kvx::kValueType_UInt);
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    UInt32Store<true>::Write(*writer->GetDataWriter(), kPresetKeyExporterClassID, 0xDEADBEEF);
    // The upper half is not zero: of 0x1234567887654321 the reader must keep 0x87654321 and drop
    // 0x12345678.
    writer->GetDataWriter()->WriteValue(kPresetKeyExporterFileType,
                                        BE::SerializeableValue<uint64_t>(0x1234567887654321ull));
    const std::string text = writer->GetText();
    EXPECT_NE(text.find("type=\"8\""), std::string::npos) << text;
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    ASSERT_GE(reader->ReadFromText(text), 0);
    uint32_t classID = 0, fileType = 0;
    UInt32Store<true>::Read(*reader->GetDataReader(), kPresetKeyExporterClassID, classID);
    UInt32Store<true>::Read(*reader->GetDataReader(), kPresetKeyExporterFileType, fileType);
    EXPECT_EQ(classID, 0xDEADBEEFu);
    EXPECT_EQ(fileType, 0x87654321u);
}

} // namespace
} // namespace tctest
