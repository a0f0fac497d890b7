/*
 * Checks PropList, a tree of typed values and named sections, and its XML form on disk. One sample
 * list with awkward values goes through save and load and must compare equal. Other tests cover
 * reads with the wrong kind, replacing and copying, and loading with and without merging. Broken
 * files and a forced save failure must leave the list or the former file untouched.
 */
#include "qelcore/PropList.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TestFolder.h"
#include "qelcore/SafeSave.h"

using namespace zereviz;
using namespace zereviz::proplist;

namespace {

class PropListTest : public qelcore_test::TestFolder {};

// Every value kind at its edges, in nested sections.
PropList SampleList()
{
    PropList list;
    PropList* qvt = list.CreateSubList("QVT");
    qvt->SetValue("WarnOnRemove", true);
    qvt->SetValue("UseOutputFilePath", false);
    qvt->SetValue("IntMin", std::numeric_limits<int32_t>::min());
    qvt->SetValue("IntMax", std::numeric_limits<int32_t>::max());
    // The suffix matters: a long is a kind of its own, apart from the 32-bit integers above.
    qvt->SetValue("XMPExportOptions", 10L);
    qvt->SetValue("LongMin", std::numeric_limits<long>::min());
    qvt->SetValue("Port", uint16_t(65535));
    qvt->SetValue("IdleTime", 2.0);
    // One third has no exact decimal form, so the file needs enough digits to restore the same
    // double. The next value is the smallest positive double, which must not turn into 0.
    qvt->SetValue("Third", 1.0 / 3.0);
    qvt->SetValue("Tiny", 5e-324);
    qvt->SetValue("Inf", -std::numeric_limits<double>::infinity());
    qvt->SetValue("Empty", UTF16String());
    // An XML parser turns a raw CR LF into a single LF, and markup characters and trailing blanks
    // are easily lost too, so the text must be written in a form that keeps them.
    qvt->SetValue("Text", u"a<b>&\"c\" caf\u00e9 \U0001F600\r\n\tend  ");
    // XML 1.0 cannot hold U+0001 or a null character, even as a reference. The length 5 is given
    // because the null would otherwise end the string after three characters.
    qvt->SetValue("Control", UTF16String(u"x\u0001y\0z", 5));
    // Half a surrogate pair is not valid UTF-16 and has no valid UTF-8 form, so a plain conversion
    // would lose it.
    qvt->SetValue("LoneSurrogate", UTF16String(1, char16_t(0xD800)));
    qvt->SetValue("key with <markup> & \"quotes\"", u"k");
    // Keys face the same limits as values: this one contains a control character.
    qvt->SetValue(std::string("bad\x01key"), 1);
    PropList* pos = qvt->CreateSubList("WindowPos");
    pos->SetValue("Left", 5);
    pos->SetValue("Top", -7);
    // A section without values must come back as well, or the lists would differ.
    qvt->CreateSubList("EmptySection");
    list.CreateSubList("General")->CreateSubList("Deep")->SetValue("x", u"y");
    return list;
}

// A saved list reads back equal, every value with its kind.
TEST_F(PropListTest, FileRoundTripKeepsEveryKind)
{
    const PropList list = SampleList();
    filesupport::File file(Path16("QVTPrefs.xml"));
    utils::SavePropList(file, list);
    PropList back;
    utils::LoadPropList(file.FullPath(), back, false);
    EXPECT_TRUE(back == list) << utils::PropListToXML(back);
    const PropList* qvt = back.FindSubList("QVT");
    ASSERT_NE(qvt, nullptr);
    long options = 0;
    EXPECT_TRUE(qvt->GetValue("XMPExportOptions", options));
    EXPECT_EQ(options, 10);
    double third = 0;
    EXPECT_TRUE(qvt->GetValue("Third", third));
    // Compared exactly, not within a tolerance, as the saved text has to give back the same value.
    EXPECT_EQ(third, 1.0 / 3.0);
    UTF16String control;
    EXPECT_TRUE(qvt->GetValue("Control", control));
    EXPECT_EQ(control, UTF16String(u"x\u0001y\0z", 5));
    // Keys come back in the order they were set, not sorted.
    EXPECT_EQ(qvt->Keys(), list.FindSubList("QVT")->Keys()) << "order kept";
}

// A value of another kind reads as not found and leaves the output alone.
TEST_F(PropListTest, OtherKindReadsAsNotFound)
{
    PropList list;
    list.SetValue("i", 7);
    list.SetValue("l", 7L);
    list.SetValue("s", u"7");
    list.CreateSubList("sec");
    bool b = true;
    long l = 99;
    int32_t i = 99;
    uint16_t u = 99;
    double d = 99;
    UTF16String s = u"keep";
    // No conversion takes place, not even from int to long, which could lose nothing. The caller's
    // variable keeps its 99, so a default set beforehand survives a failed read.
    EXPECT_FALSE(list.GetValue("i", l));
    EXPECT_FALSE(list.GetValue("i", b));
    EXPECT_FALSE(list.GetValue("i", u));
    EXPECT_FALSE(list.GetValue("i", d));
    EXPECT_FALSE(list.GetValue("l", i));
    EXPECT_FALSE(list.GetValue("s", i));
    EXPECT_FALSE(list.GetValue("sec", s));
    EXPECT_FALSE(list.GetValue("missing", i));
    EXPECT_EQ(l, 99);
    EXPECT_EQ(i, 99);
    EXPECT_EQ(s, u"keep");
    EXPECT_TRUE(b);
    EXPECT_EQ(list.FindSubList("i"), nullptr);
    // Null is a regular result here, so a caller that may meet a value under this key has to test
    // the pointer.
    EXPECT_EQ(list.CreateSubList("i"), nullptr) << "a value is not replaced by a section";
    EXPECT_TRUE(list.GetValue("i", i));
    EXPECT_EQ(i, 7);
}

// Writes replace any kind; sections are found, created once, removed.
TEST_F(PropListTest, WritesReplaceAndSectionsAreShared)
{
    PropList list;
    PropList* a = list.CreateSubList("A");
    EXPECT_EQ(list.CreateSubList("A"), a);
    EXPECT_EQ(list.FindSubList("A"), a);
    // A value does replace a section, while CreateSubList does not replace a value. The count
    // stays 1 because the entry is overwritten, not added.
    list.SetValue("A", 1.5);
    EXPECT_EQ(list.FindSubList("A"), nullptr);
    ValueKind kind{};
    EXPECT_TRUE(list.GetKind("A", kind));
    EXPECT_EQ(kind, ValueKind::Double);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_TRUE(list.Remove("A"));
    EXPECT_FALSE(list.Remove("A"));
    list.SetValue("x", 1);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    PropList copy = SampleList();
    PropList other = copy;
    // The change is made two sections deep. Were nested sections shared between copies, both lists
    // would change and still be equal.
    other.FindSubList("QVT")->FindSubList("WindowPos")->SetValue("Left", 6);
    EXPECT_FALSE(copy == other) << "copies are deep";
}

// Bad files give a clear error and leave the list as it was.
TEST_F(PropListTest, UnreadableListGivesClearError)
{
    struct Case {
        const char* name;
        const char* text;
        const char* expect;
    };
    // Each row expects a fragment of the error text. 4294967296 is 2 to the power of 32 and 65536
    // is 2 to the power of 16; cut to their types both would read as 0, so they must be refused.
    // The external entity is refused as malformed, so no other file's content gets into the list.
    const Case cases[] = {
        {"truncated", "<?xml version=\"1.0\"?><PropList><Section key=\"QVT\">", "malformed XML"},
        {"not xml", "\x01\x02garbage", "malformed XML"},
        {"empty", "", "malformed XML"},
        {"wrong root", "<Other/>", "not <PropList>"},
        {"bad int", "<PropList><Int key=\"a\">12x</Int></PropList>", "not a valid number"},
        {"int overflow", "<PropList><Int key=\"a\">4294967296</Int></PropList>", "not a valid number"},
        {"u16 overflow", "<PropList><UInt16 key=\"a\">65536</UInt16></PropList>", "not a valid number"},
        {"bad bool", "<PropList><Bool key=\"a\">yes</Bool></PropList>", "not true or false"},
        {"no key", "<PropList><Int>1</Int></PropList>", "has no key"},
        {"unknown", "<PropList><Blob key=\"a\">1</Blob></PropList>", "unknown element"},
        {"external entity",
         "<!DOCTYPE PropList [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><PropList><String key=\"a\">&x;</String></PropList>",
         "malformed XML"},
    };
    for (const Case& c : cases) {
        WriteText("bad.xml", c.text);
        PropList list;
        // A successful load without merging would drop this value. Finding it afterwards shows
        // that the list is not touched before the whole file has been read.
        list.SetValue("kept", 1);
        try {
            utils::LoadPropList(Path16("bad.xml"), list, false);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const PropListFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.xml"), std::string::npos) << c.name;
        }
        int32_t kept = 0;
        EXPECT_TRUE(list.GetValue("kept", kept) && kept == 1 && list.Count() == 1) << c.name;
    }
    PropList list;
    // A file that cannot be opened is a file error, not a format error.
    EXPECT_THROW(utils::LoadPropList(Path16("missing.xml"), list), filesupport::file_exception);
}

// Deeply nested input is refused rather than recursed without bound.
TEST_F(PropListTest, DeepNestingRefused)
{
    // The XML is well formed, so only its 200 levels of nesting can be the reason for the refusal.
    std::string xml = "<PropList>";
    for (int i = 0; i < 200; ++i)
        xml += "<Section key=\"s\">";
    for (int i = 0; i < 200; ++i)
        xml += "</Section>";
    xml += "</PropList>";
    PropList list;
    EXPECT_THROW(utils::PropListFromXML(xml, list), PropListFormatError);
}

// Merging writes the file's values over the list and keeps the rest.
TEST_F(PropListTest, MergeKeepsValuesNotInFile)
{
    PropList file;
    file.CreateSubList("QVT")->SetValue("a", 2);
    utils::SavePropList(Path16("p.xml"), file);
    PropList list;
    // The same key holds text here and an int in the file. Merging goes into the QVT section: "a"
    // takes the file's value and kind, while "b" stays.
    list.CreateSubList("QVT")->SetValue("a", u"text");
    list.FindSubList("QVT")->SetValue("b", true);
    utils::LoadPropList(Path16("p.xml"), list, true);
    int32_t a = 0;
    bool b = false;
    EXPECT_TRUE(list.FindSubList("QVT")->GetValue("a", a));
    EXPECT_EQ(a, 2);
    EXPECT_TRUE(list.FindSubList("QVT")->GetValue("b", b));
    // Without merging the list becomes what the file holds, so "b" is gone.
    utils::LoadPropList(Path16("p.xml"), list, false);
    EXPECT_FALSE(list.FindSubList("QVT")->Contains("b"));
}

// A failed save keeps the former file and reports the failure.
TEST_F(PropListTest, FailedSaveKeepsFormerFile)
{
    PropList list;
    list.SetValue("v", 1);
    utils::SavePropList(Path16("p.xml"), list);
    // The bytes are kept for comparison, since a changed or half-written file must be noticed.
    const std::string before = ReadText("p.xml");
    list.SetValue("v", 2);
    {
        // Makes the rename step of the save fail for this block only. The new value 2 must then
        // not reach p.xml, which still holds 1.
        filesupport::testing::ScopedSafeSaveFailure fail(filesupport::testing::SafeSaveStep::Rename);
        EXPECT_THROW(utils::SavePropList(Path16("p.xml"), list), filesupport::file_exception);
    }
    EXPECT_EQ(ReadText("p.xml"), before);
}

} // namespace
