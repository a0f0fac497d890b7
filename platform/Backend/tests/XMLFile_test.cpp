/*
 * Checks the XML file reader and writer from end to end, through files in the fixture's home
 * folder or directly through text. A test fills a writer through its data writer, saves it, loads
 * the result into a reader and asks the data reader for the stored keys. Loading checks the
 * document and the allowed classes, while objects are created and their Read runs only when
 * ReadObject is called, so the tests look for failures at both stages. The creation counter and
 * Versioned's write version are shared by the whole process, so tests compare against an earlier
 * count and put the version back.
 */
#include "TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "QDR/ClassFactory.h"
#include "qelcore/PropList.h"

using namespace betest;

namespace {

// The layout test expects this key literally as "Root", and the parser test uses it again for a
// plain number.
const BE::Key kRootKey("Root");

// A file holding the sample tree under "Root".
QDR::Result WriteTree(const zereviz::UTF16String& path, const QDR::InterfaceRef<Sample>& tree)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    EXPECT_TRUE(writer);
    // The object goes into the writer's tree first and reaches the disk with WriteToFile, whose
    // result is the one returned.
    writer->GetDataWriter()->WriteObject(kRootKey, QDR::InterfaceRef<BE::ISerializeable>(tree.Get()));
    return writer->WriteToFile(path);
}

} // namespace

using XMLFile = BackendTest;

// A nested tree with every value type and byte blocks reads back equal, and
// the file passes the schema.
TEST_F(XMLFile, NestedTreeRoundTrips)
{
    // Kept for the comparison below, because a second call would make other identifiers.
    auto tree = MakeSampleTree();
    ASSERT_EQ(WriteTree(PathOf("tree.xml"), tree), QDR::kSuccess);
    EXPECT_EQ(SchemaErrors("tree.xml"), "");

    auto reader = NewReader();
    ASSERT_EQ(reader->ReadFromFile(PathOf("tree.xml")), QDR::kSuccess);
    auto object = reader->GetDataReader()->ReadObject(kRootKey);
    auto back = QDR::QueryInterfaceRef<BE::ISerializeable>(object);
    ASSERT_TRUE(back);
    // A borrowed pointer: back holds the reference that keeps the object alive while sample is
    // used.
    auto* sample = static_cast<Sample*>(back.Get());
    EXPECT_TRUE(sample->Equals(*tree));
    // The stored version reaches Read at every level.
    EXPECT_EQ(sample->readVersion, 3u);
    // This is the sample with seed 6, a list item inside a list item. readVersion starts at 0, so
    // 3 shows that Read ran there with the number from the file.
    EXPECT_EQ(sample->items[1]->items[0]->readVersion, 3u);

    // Writing what was read gives the same file.
    ASSERT_EQ(WriteTree(PathOf("again.xml"), QDR::InterfaceRef<Sample>(sample)), QDR::kSuccess);
    // Equals looks at values only; comparing the text also catches a change in order or
    // formatting.
    EXPECT_EQ(ReadText("tree.xml"), ReadText("again.xml"));
}

// The written text: declaration, typed values, the 24-digit double form,
// base64 blocks, classes with name and version, numbered items; and no name
// that legacy-preset detection would mistake for its marker.
TEST_F(XMLFile, WrittenLayout)
{
    auto tree = MakeSampleTree();
    ASSERT_EQ(WriteTree(PathOf("t.xml"), tree), QDR::kSuccess);
    const std::string text = ReadText("t.xml");
    // Searching backwards from position 0 can match only at the very start, so 0 means the text
    // begins with this prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PropertyTree formatVersion=\"1\">", 0), 0u);
    // The root has seed 1, so d is 1.0 / 3.0 + 1. The nearest double lies slightly below four
    // thirds, and the digits show that stored value rather than a rounded one.
    EXPECT_NE(text.find("<Value key=\"d\" type=\"10\">1.333333333333333259318465</Value>"), std::string::npos);
    EXPECT_NE(text.find("<Value key=\"b\" type=\"12\">true</Value>"), std::string::npos);
    // Seed 1 gives x = -3 - 1 = -4 and y = 7 + 1 = 8.
    EXPECT_NE(text.find("<Value key=\"p\" type=\"11\">-4:8</Value>"), std::string::npos);
    EXPECT_NE(text.find("<Object key=\"Root\" classID=\"{6B1E3F0A-8C44-4D7E-9B52-3A1F0C9D2E10}\" "
                        "className=\"Sample\" version=\"3\">"),
              std::string::npos);
    EXPECT_NE(text.find("<Item key=\"item\" index=\"1\""), std::string::npos);
    // The second item's bytes were cleared, so this shows that an empty block is written as an
    // empty element and not left out.
    EXPECT_NE(text.find("<Data key=\"bytes\"></Data>"), std::string::npos);
    // The sample text holds a carriage return. An XML parser turns a raw one into a line feed, so
    // it must be written as a character reference to survive.
    EXPECT_NE(text.find("&#13;"), std::string::npos);
    EXPECT_EQ(text.find("Header"), std::string::npos);
}

// Text XML cannot carry travels encoded and still passes the schema.
TEST_F(XMLFile, UnusualTextRoundTrips)
{
    QDR::InterfaceRef<Sample> s(new Sample);
    // The hex escape takes in the b as a digit, so the text is an "a", the control character
    // U+001B, a lone high surrogate, U+FFFE and a zero. XML 1.0 allows none of the last four. The
    // surrogate and the zero are added as single units because a universal character name cannot
    // name a surrogate and a zero inside the literal would end the text early.
    s->s = zereviz::UTF16String(u"a\x01b") + char16_t(0xD800) + u"\uFFFE" + char16_t(0);
    ASSERT_EQ(WriteTree(PathOf("odd.xml"), s), QDR::kSuccess);
    EXPECT_EQ(SchemaErrors("odd.xml"), "");
    auto reader = NewReader();
    ASSERT_EQ(reader->ReadFromFile(PathOf("odd.xml")), QDR::kSuccess);
    auto back = QDR::QueryInterfaceRef<BE::ISerializeable>(reader->GetDataReader()->ReadObject(kRootKey));
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<Sample*>(back.Get())->s, s->s);
}

// An object whose stored version is too old is refused with its exception.
TEST_F(XMLFile, VersionTooOldIsRefused)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    // WriteObject takes the version at the time of the call, so the static is 1 only around it.
    // Putting it back at once keeps later tests unaffected, and the file still stores 1.
    Versioned::sWriteVersion = 1;
    QDR::InterfaceRef<Versioned> old(new Versioned);
    writer->GetDataWriter()->WriteObject("Old", QDR::InterfaceRef<BE::ISerializeable>(old.Get()));
    Versioned::sWriteVersion = 2;
    ASSERT_EQ(writer->WriteToFile(PathOf("old.xml")), QDR::kSuccess);

    auto reader = NewReader();
    // Loading succeeds although the version is too old: the check sits in Versioned::Read, which
    // runs only when ReadObject builds the object.
    ASSERT_EQ(reader->ReadFromFile(PathOf("old.xml")), QDR::kSuccess);
    try {
        reader->GetDataReader()->ReadObject("Old");
        // Reached only when nothing was thrown; without it a reader that accepts the old version
        // would pass unnoticed.
        FAIL() << "no exception";
    } catch (const BE::exIncomingObjectVersionTooOld& e) {
        EXPECT_EQ(e.GetClassName(), QDR::ImmutableString("Versioned"));
        EXPECT_EQ(e.GetVersion(), 1u);
    }
}

// A value stored with another type raises the mismatch; the holder keeps
// its value.
TEST_F(XMLFile, TypeMismatchRaises)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    writer->GetDataWriter()->WriteValue("n", BE::SerializeableValue<int32_t>(5));
    auto reader = NewReader();
    // The document goes from writer to reader as text, without a file in between.
    ASSERT_EQ(reader->ReadFromText(writer->GetText()), QDR::kSuccess);
    auto data = reader->GetDataReader();
    // 9 differs from the stored 5, so a holder overwritten in spite of the mismatch would show
    // below.
    BE::SerializeableValue<uint32_t> u(9);
    try {
        data->ReadValue("n", u);
        FAIL() << "no exception";
    } catch (const BE::exSerializeableTypeMismatch& e) {
        EXPECT_EQ(e.GetKey(), BE::Key("n"));
        // The expected type is the one of the holder asking, 6 for uint32_t; the stored type is
        // the one in the document, 5 for int32_t.
        EXPECT_EQ(e.GetExpectedType(), 6);
        EXPECT_EQ(e.GetStoredType(), 5);
    }
    EXPECT_EQ(u.GetValue(), 9u);
    // The mismatch does not spoil the reader: the same key read with the right type still gives 5.
    BE::SerializeableValue<int32_t> i(0);
    EXPECT_EQ(data->ReadValue("n", i), QDR::kSuccess);
    EXPECT_EQ(i.GetValue(), 5);
}

// A file naming a class outside the reader's allow-list is refused whole,
// and the class is never created.
TEST_F(XMLFile, ClassOutsideAllowListIsRefused)
{
    ASSERT_EQ(WriteTree(PathOf("tree.xml"), MakeSampleTree()), QDR::kSuccess);
    // The tree above was made with new and is not counted, so any rise after this point would come
    // from a reader creating objects.
    const int before = gSamplesCreated;

    auto strict = NewReader({kVersionedClassID});
    // The refusal comes from loading itself, before any object is asked for, and no data reader is
    // left to ask.
    EXPECT_EQ(strict->ReadFromFile(PathOf("tree.xml")), BE::kResultXMLClassNotAllowed);
    EXPECT_FALSE(strict->GetDataReader());
    // A reader told nothing allows nothing.
    auto bare = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    EXPECT_EQ(bare->ReadFromFile(PathOf("tree.xml")), BE::kResultXMLClassNotAllowed);
    EXPECT_EQ(gSamplesCreated, before);

    // Allowed, but nobody registered it: the object reads as empty.
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    std::string text = writer->GetText();
    // Written by hand because it needs a class ID that SetUp does not register; the document is
    // otherwise valid.
    text = "<?xml version=\"1.0\"?><PropertyTree formatVersion=\"1\"><Object key=\"x\" "
           "classID=\"{6B1E3F0A-8C44-4D7E-9B52-3A1F0C9D2E12}\" className=\"Gone\" version=\"1\"/></PropertyTree>";
    auto reader = NewReader({kUnregisteredClassID});
    // The allow-list names the class, so loading succeeds; only making the object finds no factory
    // entry, and ReadObject gives a null reference instead of an error.
    ASSERT_EQ(reader->ReadFromText(text), QDR::kSuccess);
    EXPECT_FALSE(reader->GetDataReader()->ReadObject("x"));
}

// Truncated or damaged files give the reader's failure and leave nothing
// half-read behind.
TEST_F(XMLFile, DamagedFilesAreRefused)
{
    ASSERT_EQ(WriteTree(PathOf("tree.xml"), MakeSampleTree()), QDR::kSuccess);
    const std::string good = ReadText("tree.xml");
    // One reader serves the whole test and starts with a good load, so each failure must also drop
    // the tree held from before.
    auto reader = NewReader();
    ASSERT_EQ(reader->ReadFromFile(PathOf("tree.xml")), QDR::kSuccess);
    ASSERT_TRUE(reader->GetDataReader());

    // The cuts give an empty file, one ending inside the XML declaration, two ending in the body
    // and two near the end. Taking off 20 characters loses the whole 15-character closing tag.
    // Taking off 2 breaks that tag even if the file ends in a line break.
    for (size_t cut : {size_t(0), size_t(10), good.size() / 3, good.size() / 2, good.size() - 20, good.size() - 2}) {
        WriteText("cut.xml", good.substr(0, cut));
        // Any negative result will do, since the exact code may depend on where the cut falls.
        EXPECT_LT(reader->ReadFromFile(PathOf("cut.xml")), 0) << cut;
        EXPECT_FALSE(reader->GetDataReader()) << cut;
    }

    // With these two prefixes most cases differ from a valid document in one point only, so the
    // result can be put down to that point.
    const std::string head = "<?xml version=\"1.0\"?>";
    const std::string open = "<PropertyTree formatVersion=\"1\">";
    struct Case {
        const char* what;
        std::string text;
        QDR::Result result;
    };
    // Text that is not well-formed XML, such as "hello" or the unclosed node, must give the
    // malformed result. Well-formed XML that breaks the format's rules must give the other one.
    // Both documents with a DOCTYPE belong to the second group: they must be refused, not read
    // with the entity's text as the value, which for the first would be 4 times 10 letters.
    const Case cases[] = {
        {"not XML", "hello", BE::kResultXMLMalformed},
        {"wrong root", head + "<Preset/>", BE::kResultXMLNotPropertyTree},
        {"future format", head + "<PropertyTree formatVersion=\"2\"/>", BE::kResultXMLNotPropertyTree},
        {"entity bomb",
         head + "<!DOCTYPE PropertyTree [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" + open +
             "<Value key=\"k\" type=\"11\">&b;</Value></PropertyTree>",
         BE::kResultXMLNotPropertyTree},
        {"external entity",
         head + "<!DOCTYPE PropertyTree [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + open +
             "<Value key=\"k\" type=\"11\">&x;</Value></PropertyTree>",
         BE::kResultXMLNotPropertyTree},
        {"unknown element", head + open + "<Extra key=\"k\"/></PropertyTree>", BE::kResultXMLNotPropertyTree},
        {"unknown attribute", head + open + "<Value key=\"k\" type=\"5\" unit=\"s\">1</Value></PropertyTree>",
         BE::kResultXMLNotPropertyTree},
        {"no key", head + open + "<Value type=\"5\">1</Value></PropertyTree>", BE::kResultXMLNotPropertyTree},
        {"bad type", head + open + "<Value key=\"k\" type=\"99\">1</Value></PropertyTree>",
         BE::kResultXMLNotPropertyTree},
        {"bad base64", head + open + "<Data key=\"k\">@@@</Data></PropertyTree>", BE::kResultXMLNotPropertyTree},
        {"text outside values", head + open + "stray</PropertyTree>", BE::kResultXMLNotPropertyTree},
        {"element in a value", head + open + "<Value key=\"k\" type=\"5\"><Data key=\"x\"/></Value></PropertyTree>",
         BE::kResultXMLNotPropertyTree},
        {"non-item in a list",
         head + open + "<List key=\"l\"><Value key=\"k\" type=\"5\">1</Value></List></PropertyTree>",
         BE::kResultXMLNotPropertyTree},
        {"item without index", head + open + "<List key=\"l\"><Item key=\"i\"/></List></PropertyTree>",
         BE::kResultXMLNotPropertyTree},
        {"bad class ID", head + open + "<Object key=\"o\" classID=\"{nope}\" version=\"1\"/></PropertyTree>",
         BE::kResultXMLNotPropertyTree},
        {"unclosed", head + open + "<Node key=\"n\">", BE::kResultXMLMalformed},
    };
    for (const Case& c : cases) {
        // Loads the good file again before each case; otherwise the missing data reader could be
        // left over from the case before.
        ASSERT_EQ(reader->ReadFromFile(PathOf("tree.xml")), QDR::kSuccess);
        WriteText("bad.xml", c.text);
        EXPECT_EQ(reader->ReadFromFile(PathOf("bad.xml")), c.result) << c.what;
        EXPECT_FALSE(reader->GetDataReader()) << c.what;
    }
    // A file that does not exist has its own result, distinct from those for bad content.
    EXPECT_EQ(reader->ReadFromFile(PathOf("missing.xml")), BE::kResultXMLOpenFailed);
}

// A failed write leaves the file that was there whole.
TEST_F(XMLFile, FailedWriteKeepsTheOldFile)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    writer->GetDataWriter()->WriteValue("k", BE::SerializeableValue<int32_t>(1));
    // The writer does not make missing folders. The same writer saves successfully just below, so
    // a failed write does not use up its content.
    EXPECT_EQ(writer->WriteToFile(PathOf("no-such-folder/x.xml")), BE::kResultXMLWriteFailed);

    ASSERT_EQ(writer->WriteToFile(PathOf("keep.xml")), QDR::kSuccess);
    const std::string before = ReadText("keep.xml");
    // The folder loses its write permission, not the file. keep.xml could still be opened and
    // overwritten in place, so the expected failure depends on the writer needing a new entry in
    // the folder.
    std::filesystem::permissions(mHome, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto second = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    // Another value than the first writer's 1, so any change to the old file shows in its text.
    second->GetDataWriter()->WriteValue("k", BE::SerializeableValue<int32_t>(2));
    const QDR::Result r = second->WriteToFile(PathOf("keep.xml"));
    // Given back before the checks, so that TearDown can remove the folder whatever they find.
    std::filesystem::permissions(mHome, std::filesystem::perms::owner_all);
    if (::geteuid() != 0) { // root writes anyway
        EXPECT_EQ(r, BE::kResultXMLWriteFailed);
    }
    // As root the write may succeed, and then the file rightly holds the new value; the comparison
    // applies only after a failure.
    if (r < 0) {
        EXPECT_EQ(ReadText("keep.xml"), before);
    }
}

// The XML parser has one start for the process, whichever library parses
// first: in a fresh process, media-model documents and the core library's
// property lists read from eight threads at once all parse.
TEST_F(XMLFile, ParserStartsOnceWhicheverLibraryParsesFirst)
{
    // In this style the child is a new run of the test program instead of a plain fork, so it does
    // not inherit a parser already started by an earlier test. The child repeats this test up to
    // EXPECT_EXIT, so the lines before it should only write; parsing there would start the parser
    // ahead of the threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zereviz::proplist::PropList list;
    list.SetValue("Answer", int32_t(42));
    const std::string plist = zereviz::proplist::utils::PropListToXML(list);
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    ASSERT_TRUE(writer);
    writer->GetDataWriter()->WriteValue(kRootKey, BE::SerializeableValue<uint32_t>(7));
    const std::string document = writer->GetText();
    // The child's exit status is the only result that comes back: 0 when no thread failed, else 1.
    // The threads therefore count failures in an atomic instead of using test assertions, which
    // would be recorded only in the child.
    EXPECT_EXIT(
        {
            std::atomic<int> failed{0};
            std::vector<std::thread> threads;
            threads.reserve(8);
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&, i] {
                    // An exception leaving a thread's function would end the process, so it is
                    // counted as a failure instead.
                    try {
                        // Odd threads read the media document and even ones the property list,
                        // four of each, so either library may be the first to parse.
                        if (i % 2) {
                            // Each thread has its own reader; only the source text is shared, and
                            // it is not changed. The conditions run from left to right, so the
                            // data reader is used only after a successful load.
                            auto reader = NewReader();
                            BE::SerializeableValue<uint32_t> v(0);
                            if (!reader || reader->ReadFromText(document) != QDR::kSuccess ||
                                reader->GetDataReader()->ReadValue(kRootKey, v) < 0 || v.GetValue() != 7)
                                ++failed;
                        } else {
                            zereviz::proplist::PropList back;
                            zereviz::proplist::utils::PropListFromXML(plist, back);
                            // Starts at 0 so that a value left unset cannot pass for 42.
                            int32_t answer = 0;
                            if (!back.GetValue("Answer", answer) || answer != 42)
                                ++failed;
                        }
                    } catch (...) {
                        ++failed;
                    }
                });
            for (auto& t : threads)
                t.join();
            // The child ran SetUp under its own process id and never reaches TearDown.
            std::filesystem::remove_all(mHome);
            std::exit(failed.load() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
