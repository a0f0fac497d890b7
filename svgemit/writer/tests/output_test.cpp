#include "writer_test_support.h"

#include "svgmodel/SubsetStream.h"

#include <cstring>
#include <filesystem>

namespace {

// The declaration in every encoding; utf-16 starts with the byte-order mark
// and is UTF-16LE throughout; an unknown encoding declares utf-8.
TEST_F(WriterTest, XMLHeaderInEachEncoding) {
  struct Case {
    int32_t encoding;
    std::string bytes;
  } cases[] = {
      {1, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"},
      {2, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"},
      {3, std::string("\xFF\xFE", 2) + Utf16LE("<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n")},
      {9, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    NewWriter(c.encoding).WriteXMLHeader();
    EXPECT_EQ(Take(), c.bytes);
  }
}

// Defaults of a new writer and the simple accessors.
TEST_F(WriterTest, DefaultsAndAccessors) {
  SVGWriter& w = NewWriter();
  SVGWriterOptions o;
  w.GetOptions(&o);
  EXPECT_EQ(o.decimal_places, 3);
  EXPECT_EQ(o.encoding, 2);
  EXPECT_EQ(o.style_placement, 1);
  EXPECT_FLOAT_EQ(w.GetRoundingUnit(), 0.001f);
  EXPECT_EQ(SVGWriter::GetVersion(), 100706659);
  EXPECT_EQ(w.GetIndentationChar(), 9);
  EXPECT_EQ(w.GetNewLineChar(), 10);
  EXPECT_EQ(w.StackSize(), 1u);
  for (int32_t n : {80, 1024, -5}) {
    w.SetMaxCharPerLine(n);
    EXPECT_EQ(w.GetMaxCharPerLine(), 128) << n;
  }
  w.SetMaxCharPerLine(81);
  EXPECT_EQ(w.GetMaxCharPerLine(), 81);
  w.SetMaxCharPerLine(1023);
  EXPECT_EQ(w.GetMaxCharPerLine(), 1023);
  o.decimal_places = 0;
  w.SetOptions(o);
  EXPECT_EQ(w.GetRoundingUnit(), 1.0f);
  XPString folder, file;
  w.SplitOutputPath(&folder, &file);
  EXPECT_STREQ(folder.CStr(), "/tmp/out/");
  EXPECT_STREQ(file.CStr(), "doc.svg");
}

// Indentation, line ends, and the break between pieces only.
TEST_F(WriterTest, LinesPiecesAndBreaks) {
  SVGWriter& w = NewWriter();
  w.SetDepth(2);
  w.WriteLine("<g>", -1);
  EXPECT_EQ(Take(), "\t\t<g>\r\n");
  // A five-byte piece with a line feed advances the column by three.
  w.WriteLineCore("ab\ncd", 5, true);
  EXPECT_EQ(w.Column(), 3);
  Take();
  // At column 120 a 12-character piece starts a new line one level deeper.
  w.OutputNewLine();
  w.SetDepth(1);
  std::string filler(120, 'x');
  w.WriteLineCore(filler.c_str(), -1, true);
  Take();
  w.WriteLineCore("123456789012", -1, true);
  EXPECT_EQ(Take(), "\r\n\t\t123456789012");
  EXPECT_EQ(w.Depth(), 1);
  // A piece at column 0 is never preceded by a break, however long.
  w.OutputNewLine();
  Take();
  std::string longPiece(500, 'y');
  w.WriteLineCore(longPiece.c_str(), -1, true);
  EXPECT_EQ(Take(), longPiece);
}

// Switching off the line end and indentation; the depth is capped at 511.
TEST_F(WriterTest, NoLineEndsNoIndentationAndDepthCap) {
  SVGWriter& w = NewWriter();
  w.SetDepth(600);
  w.OutputIndentation();
  EXPECT_EQ(Take(), std::string(511, '\t'));
  EXPECT_EQ(w.Depth(), 511);
  w.OutputNewLine();
  Take();
  w.SetDepth(1);
  w.SetNewLineChar(0);
  w.WriteLine("a", -1);
  EXPECT_EQ(Take(), "\ta");
  EXPECT_EQ(w.Column(), 0);
  w.SetIndentationChar(0);
  w.SetDepth(3);
  w.WriteLine("b", -1);
  EXPECT_EQ(Take(), "b");
}

// utf-16 output of converted and unconverted text; a character above U+FFFF
// becomes its surrogate pair.
TEST_F(WriterTest, Utf16Conversion) {
  SVGWriter& w = NewWriter(3);
  w.WriteLineCore("a\xC3\xA9\xF0\x9F\x98\x80", -1, true);
  EXPECT_EQ(Take(), std::string("a\0\xE9\0\x3D\xD8\x00\xDE", 8));
  w.WriteLineW(u"hi", -1);
  EXPECT_EQ(Take(), Utf16LE("hi") + Utf16LE("\r\n"));
  // In utf-8 the wide line is its raw bytes as well.
  NewWriter(2).WriteLineW(u"A", 1);
  EXPECT_EQ(Take(), std::string("A\0\r\n", 4));
}

// Formatted lines longer than the buffer arrive whole.
TEST_F(WriterTest, LongFormattedLineIsNotCut) {
  SVGWriter& w = NewWriter();
  std::string big(20000, 'q');
  w.WriteFormattedLine("<%s>", big.c_str());
  EXPECT_EQ(Take(), "<" + big + ">\r\n");
  w.WriteFormatted("%s", big.c_str());
  EXPECT_EQ(Take(), big);
}

// A writer without a sink accepts every call and writes nothing.
TEST_F(WriterTest, NoSink) {
  SVGWriter w(nullptr, "x.svg");
  w.WriteXMLHeader();
  w.WriteLine("abc", -1);
  w.Comment(XPString("c"));
  EXPECT_FALSE(w.HasPendingError());
  XPString folder, file;
  w.SplitOutputPath(&folder, &file);
  EXPECT_STREQ(folder.CStr(), "");
  EXPECT_STREQ(file.CStr(), "x.svg");
}

// A sink that refuses after 100 bytes sets the pending error once; writing
// goes on, and another writer on a working sink is unaffected.
TEST_F(WriterTest, SinkFailureSetsPendingErrorOnce) {
  SVGWriter& w = NewWriter(2, 100);
  w.WriteXMLHeader();
  EXPECT_FALSE(w.HasPendingError());
  std::string line(70, 'z');
  w.WriteLine(line.c_str(), -1);
  ASSERT_TRUE(w.HasPendingError());
  std::string message = w.GetPendingError().Message().CStr();
  EXPECT_NE(message.find("refused a write of 70 bytes"), std::string::npos) << message;
  w.ClearPendingError();
  int before = writes_;
  w.WriteLine(line.c_str(), -1);  // refused again, reported no more
  EXPECT_GT(writes_, before);     // it carried on writing
  EXPECT_FALSE(w.HasPendingError());
  EXPECT_EQ(out_.substr(0, 40), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");
  SVGWriter& good = NewWriter(2);
  good.WriteLine(line.c_str(), -1);
  good.WriteLine(line.c_str(), -1);
  EXPECT_FALSE(good.HasPendingError());
  EXPECT_EQ(out_.size(), 2 * (line.size() + 2));
}

// Destroying a writer forgets the opened resource files and leaves them on
// disk.
TEST_F(WriterTest, DestructionForgetsOpenedFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("svgwriter-forget-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("QVT_LOCAL_APPDATA_DIR", dir.c_str(), 1);
  SubsetStream s;
  ASSERT_TRUE(s.OpenTemporary("svg", "tmp", true));
  s.Close();
  EXPECT_EQ(CollectOpenedFiles(nullptr), 1);
  NewWriter();
  writer_.reset();
  EXPECT_EQ(CollectOpenedFiles(nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(s.name));
  unsetenv("QVT_LOCAL_APPDATA_DIR");
  std::filesystem::remove_all(dir);
}

}  // namespace
