/*
 * Checks that what the backend's writers store as XML comes back intact through its readers, and
 * that wrong or missing input is refused without disturbing the caller's data. Most tests fill a
 * document through a data writer, turn it into text and parse that text with a fresh reader, so
 * nothing but the text links the two ends. Objects come back only if their class ID was put on the
 * reader's allowed list before the read. Refusals mostly show as result codes, while asking for a
 * value of another type throws.
 */
#include "TestSupport.h"

#include "QDR/ClassFactory.h"

using namespace betest;

namespace {

// A writer and a reader over the same document, through its text.
struct Pair {
    QDR::InterfaceRef<BE::IXMLFileWriter> writer =
        QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    // Parses the writer's text as it stands at the call, so all writes must come first. A failed
    // parse is recorded but does not stop the test, because EXPECT_EQ is not fatal and a helper
    // that returns a value cannot use ASSERT_EQ.
    QDR::InterfaceRef<BE::DataReader> Read(const std::vector<QDR::CLSID>& allowed = {kSampleClassID})
    {
        auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
        reader->SetAllowedClasses(allowed);
        EXPECT_EQ(reader->ReadFromText(writer->GetText()), QDR::kSuccess);
        return reader->GetDataReader();
    }
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

} // namespace

using Serialization = BackendTest;

// A key the document does not hold leaves the caller's value, bytes and
// object as they were.
TEST_F(Serialization, MissingKeysLeaveValuesAlone)
{
    Pair io;
    auto data = io.Read();
    // A non-zero start value makes a reset to the default show up as a failure.
    BE::SerializeableValue<int32_t> v(41);
    EXPECT_EQ(data->ReadValue("absent", v), BE::kResultKeyNotFound);
    EXPECT_EQ(v.GetValue(), 41);
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_EQ(data->ReadData("absent", bytes), BE::kResultKeyNotFound);
    EXPECT_EQ(bytes.size(), 2u);
    Point p{5, 6};
    EXPECT_EQ(data->ReadPoint("absent", p), BE::kResultKeyNotFound);
    EXPECT_EQ(p.x, 5);
    EXPECT_FALSE(data->ReadObject("absent"));
    EXPECT_EQ(data->ReadItems("absent", nullptr), BE::kResultKeyNotFound);
    EXPECT_FALSE(data->GetChildReader("absent"));
}

// Composite values use one delimiter both ways.
TEST_F(Serialization, DelimitedValues)
{
    Pair io;
    auto w = io.writer->GetDataWriter();
    // The parts are joined with a colon in the order left, top, right, bottom, giving
    // "-10:0:720:-480"; the negative numbers check that signs survive.
    w->WriteValue("rect", BE::SerializeableValue<zereviz::UTF16String>(BE::MakeDelimitedText({-10, 0, 720, -480})));
    w->WriteValue("par", BE::SerializeableValue<zereviz::UTF16String>(BE::MakeDelimitedText({40, 33})));
    w->WriteValue("bad", BE::SerializeableValue<zereviz::UTF16String>(u"1:2:x"));
    w->WriteValue("short", BE::SerializeableValue<zereviz::UTF16String>(u"1:2"));
    w->WriteValue("num", BE::SerializeableValue<int32_t>(3));
    auto data = io.Read();
    Rect r;
    EXPECT_EQ(data->ReadRect("rect", r), QDR::kSuccess);
    EXPECT_EQ(r.left, -10);
    EXPECT_EQ(r.right, 720);
    EXPECT_EQ(r.bottom, -480);
    qelmediatypes::PixelAspectRatio par;
    EXPECT_EQ(data->ReadPAR("par", par), QDR::kSuccess);
    EXPECT_EQ(par, qelmediatypes::kPixelAspectRatio_DVNTSCWide);
    EXPECT_EQ(par.GetNumerator(), 40u);
    // In "1:2:x" the third part is the broken one, so right, the third field, must still be 3
    // afterwards.
    Rect keep{1, 2, 3, 4};
    EXPECT_EQ(data->ReadRect("bad", keep), BE::kResultBadValueText);
    EXPECT_EQ(data->ReadRect("short", keep), BE::kResultBadValueText);
    EXPECT_EQ(keep.right, 3);
    Point p;
    // The same "1:2" that has too few parts for a rect is a complete point, with x 1 and y 2.
    EXPECT_EQ(data->ReadPoint("short", p), QDR::kSuccess);
    EXPECT_EQ(p.y, 2);
    // "num" was stored as an integer, not as text, so this is a type mismatch and throws, unlike
    // the malformed text above, which only returns a code.
    EXPECT_THROW(data->ReadPAR("num", par), BE::exSerializeableTypeMismatch);
}

// A stored value that does not parse as its type is refused and the holder
// keeps its value.
TEST_F(Serialization, UnparsableValueIsRefused)
{
    // Written by hand, since a typed writer would not produce such values. "12abc" starts with
    // valid digits, so a parser that stops at the first bad character would wrongly yield 12.
    const std::string text = "<?xml version=\"1.0\"?><PropertyTree formatVersion=\"1\">"
                             "<Value key=\"n\" type=\"5\">12abc</Value>"
                             "<Value key=\"b\" type=\"12\">yes</Value></PropertyTree>";
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    ASSERT_EQ(reader->ReadFromText(text), QDR::kSuccess);
    auto data = reader->GetDataReader();
    BE::SerializeableValue<int32_t> n(7);
    EXPECT_EQ(data->ReadValue("n", n), BE::kResultBadValueText);
    EXPECT_EQ(n.GetValue(), 7);
    BE::SerializeableValue<bool> b(true);
    EXPECT_EQ(data->ReadValue("b", b), BE::kResultBadValueText);
    EXPECT_TRUE(b.GetValue());
}

// Child nodes by name and number, and by position until there is none, as
// the caches walk them.
TEST_F(Serialization, ChildNodes)
{
    Pair io;
    auto root = io.writer->GetDataWriter();
    // Folder i gets i presets, so the three folders hold 0 + 1 + 2 = 3 in total. Numbers need to
    // be unique only among children of the same parent, as the nested "Key" nodes reuse them.
    for (uint32_t i = 0; i < 3; ++i) {
        auto folder = root->CreateChildWriter("Key", i);
        folder->WriteValue("DirectoryPath",
                           BE::SerializeableValue<zereviz::UTF16String>(u"/f" + zereviz::utility::NumberToString(i)));
        for (uint32_t j = 0; j < i; ++j)
            folder->CreateChildWriter("Key", j)->WriteValue("PresetName", BE::SerializeableValue<uint32_t>(j));
    }
    auto filters = root->CreateChildWriter("StandardFilters");
    filters->WriteValue("CropState", BE::SerializeableValue<bool>(true));
    auto data = io.Read();

    uint32_t folders = 0, presets = 0;
    // The counter is also the position. Position 3 holds "StandardFilters", which has no
    // "DirectoryPath", so the loop breaks there with the count still at 3.
    while (auto folder = data->GetChildReaderAt(folders)) {
        if (!folder->HasKey("DirectoryPath"))
            break;
        for (uint32_t j = 0; folder->GetChildReaderAt(j); ++j)
            ++presets;
        ++folders;
    }
    EXPECT_EQ(folders, 3u);
    EXPECT_EQ(presets, 3u);
    // Here 2 is the number given at writing, not a position.
    auto second = data->GetChildReader("Key", 2);
    ASSERT_TRUE(second);
    BE::SerializeableValue<zereviz::UTF16String> path;
    second->ReadValue("DirectoryPath", path);
    EXPECT_EQ(path.GetValue(), u"/f2");
    EXPECT_FALSE(data->GetChildReader("Key", 7));
    auto section = data->GetChildReader("StandardFilters");
    ASSERT_TRUE(section);
    BE::SerializeableValue<bool> crop(false);
    section->ReadValue("CropState", crop);
    EXPECT_TRUE(crop.GetValue());
}

// Lists keep their order and their empty entries; items outside a list are
// refused.
TEST_F(Serialization, Lists)
{
    Pair io;
    auto w = io.writer->GetDataWriter();
    std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> items{
        QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(new Sample)),
        {},
        QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(new Sample))};
    // Marks the third item so that it can be told from the first after reading.
    static_cast<Sample*>(items[2].Get())->i = 9;
    EXPECT_EQ(w->WriteItems("L", BE::DataWriter::ItemsOf(items, "E")), QDR::kSuccess);
    // An empty list still leaves its key in the document, so reading it below succeeds instead of
    // reporting a missing key.
    EXPECT_EQ(w->WriteItems("Empty", BE::DataWriter::ItemsOf(std::vector<QDR::InterfaceRef<Sample>>(), "E")),
              QDR::kSuccess);
    EXPECT_EQ(w->WriteItem("E", 0, {}), BE::kResultNotAList);
    auto data = io.Read();
    std::vector<QDR::InterfaceRef<BE::ISerializeable>> back;
    EXPECT_EQ(data->ReadItems("L", BE::DataReader::InserterFor<BE::ISerializeable>(back)), QDR::kSuccess);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(back[0]);
    EXPECT_FALSE(back[1]);
    EXPECT_EQ(static_cast<Sample*>(back[2].Get())->i, 9);
    // Emptied so that the last check sees only what the second list delivers.
    back.clear();
    EXPECT_EQ(data->ReadItems("Empty", BE::DataReader::InserterFor<BE::ISerializeable>(back)), QDR::kSuccess);
    EXPECT_TRUE(back.empty());
}

TEST_F(Serialization, KeysAndDelimiter)
{
    // The index is added after a dot, and dots already in the key stay as they are.
    EXPECT_EQ(BE::CreateKeyWithIndex("Item.Path", 257), BE::Key("Item.Path.257"));
    EXPECT_EQ(std::u16string_view(BE::kDataDelimiter), u":");
    Pair io;
    auto w = io.writer->GetDataWriter();
    // XML 1.0 cannot carry the character U+0001, even escaped, so the key is refused at writing
    // rather than spoiling the document.
    EXPECT_EQ(w->WriteValue(zereviz::UTF16String(u"bad\x01key"), BE::SerializeableValue<int32_t>(1)),
              BE::kResultBadKey);
    // XML parsers turn a raw tab or line break in an attribute into a space, so these must be
    // written escaped for the lookup below to find the same key.
    EXPECT_EQ(w->WriteValue(u"spaces\tand\nbreaks", BE::SerializeableValue<int32_t>(2)), QDR::kSuccess);
    auto data = io.Read();
    BE::SerializeableValue<int32_t> v;
    EXPECT_EQ(data->ReadValue(u"spaces\tand\nbreaks", v), QDR::kSuccess);
    EXPECT_EQ(v.GetValue(), 2);
}

// One object through a string, as copy and paste carries it.
TEST_F(Serialization, StringWriterAndReader)
{
    auto tree = MakeSampleTree();
    auto sw = QDR::CreateClassInstanceRef<BE::IXMLStringWriter>(BE::kXMLStringWriterClassID);
    auto sr = QDR::CreateClassInstanceRef<BE::IXMLStringReader>(BE::kXMLStringReaderClassID);
    ASSERT_TRUE(sw && sr);
    std::string text;
    ASSERT_EQ(sw->WriteObjectToString("Group", QDR::InterfaceRef<BE::ISerializeable>(tree.Get()), text), QDR::kSuccess);
    QDR::InterfaceRef<QDR::QDRUnknown> object;
    // With no class allowed yet, the read fails and the object stays empty. The same reader then
    // succeeds on the same text once the class is listed.
    EXPECT_EQ(sr->ReadObjectFromString(text, "Group", object), BE::kResultXMLClassNotAllowed);
    EXPECT_FALSE(object);
    sr->SetAllowedClasses({kSampleClassID});
    ASSERT_EQ(sr->ReadObjectFromString(text, "Group", object), QDR::kSuccess);
    auto back = QDR::QueryInterfaceRef<BE::ISerializeable>(object);
    ASSERT_TRUE(back);
    EXPECT_TRUE(static_cast<Sample*>(back.Get())->Equals(*tree));
}

// An object that nests itself without end is cut off instead of
// overflowing the stack.
TEST_F(Serialization, EndlessNestingIsCutOff)
{
    class Loop : public QDR::ObjectImpl<Loop, BE::ISerializeable> {
    public:
        QDR::Result Read(uint32_t, BE::DataReader&) override { return QDR::kSuccess; }
        QDR::Result Write(BE::DataWriter& w) override
        {
            // Each write starts another of the same object, so only a limit in the writer ends the
            // recursion. Returning the inner result carries that failure up through every level to
            // the first call.
            return w.WriteObject("self", QDR::InterfaceRef<BE::ISerializeable>(this));
        }
        uint32_t GetVersion() override { return 1; }
        QDR::CLSID GetClassID() override { return kSampleClassID; }
        QDR::ImmutableString GetClassName() override { return "Loop"; }
    };
    Pair io;
    QDR::InterfaceRef<Loop> loop(new Loop);
    // Any negative result passes, so the test does not depend on a particular failure code.
    EXPECT_LT(io.writer->GetDataWriter()->WriteObject("L", QDR::InterfaceRef<BE::ISerializeable>(loop.Get())), 0);
}
