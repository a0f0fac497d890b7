/*
 * Checks entry properties on three levels: dates and times from the zip headers, values kept in
 * META-INF/pkgproperties.xml, and what an update writes back. Packages are made by Python or by
 * the library, and the results are read again through the library and through outside tools, so
 * both sides have to agree. Keys 0 and 1 are the header date and time and work without a parser;
 * 2001 and 2002 stand for "mac_type" and "mac_creator" in the XML file and need one. Changes to an
 * existing package go between BeginUpdate and EndUpdate.
 */
#include <gtest/gtest.h>

#include "PkgTestSupport.h"
#include "XercesPkgParser.h"

namespace {

using namespace pkgtest;

using ZipPackage = pkg::zip::ZipPackage<pkg::Ctx>;

// Without a parser the file's keys answer 23; the header keys work.
TEST(PkgPropertiesTest, WithoutParser)
{
    TempDir dir;
    // The entry gets a fixed date, 2001-02-03 04:05:06, so the header values below can be worked
    // out by hand.
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('p.zip', 'w') as z:\n"
                   "  i = zipfile.ZipInfo('a.txt', (2001, 2, 3, 4, 5, 6)); z.writestr(i, 'a')\n");
    auto p = Open(dir.File("p.zip"));
    auto a = p->GetFile("a.txt", true);
    EXPECT_EQ(CodeOf([&] { a->GetProperty(2000); }), 23);
    // A zip date is years since 1980, month and day in 7, 4 and 5 bits: 21, 2 and 3 give 0x2A43,
    // which as hex text in memory order is "432A".
    EXPECT_EQ(a->GetProperty(0), pkg::GetHexStrings()->ToHex(uint16_t((21 << 9) | (2 << 5) | 3)));
    // A zip time holds hours, minutes and half seconds: 4, 5 and 6 / 2 = 3 give 0x20A3, hence
    // "A320".
    EXPECT_EQ(a->GetProperty(1), pkg::GetHexStrings()->ToHex(uint16_t((4 << 11) | (5 << 5) | 3)));
    EXPECT_EQ(a->GetProperty(2), "");
    EXPECT_EQ(CodeOf([&] { a->GetProperty(7); }), 23) << "the parser is asked for first";
    EXPECT_EQ(CodeOf([&] { p->GetPackageProperty(2000); }), 23);
    EXPECT_EQ(CodeOf([&] { p->SetPackageProperty(1000, std::string(0xFFFF, 'c')); }), 22);
}

// A properties file that breaks a rule is ignored whole; a good one is read.
TEST(PkgPropertiesTest, RulesOfThePropertiesFile)
{
    TempDir dir;
    // The unknown key "other" must not spoil the file: "mac_type" is still read below, and
    // "mac_creator", which is absent, answers an empty text.
    const std::string good = "<?xml version=\"1.0\"?><pkgProperties><package/><entries>"
                             "<entry path=\"a.txt\"><prop key=\"mac_type\">TEXT</prop>"
                             "<prop key=\"other\">x</prop></entry></entries></pkgProperties>";
    // Each text holds a valid "mac_type" for a.txt ahead of the broken rule. If values read before
    // the error were kept, GetProperty(2001) would answer "TEXT" and the loop would fail.
    const struct {
        const char* name;
        std::string xml;
    } bad[] = {
        {"second root", "<pkgProperties><entries><entry path=\"a.txt\"><prop key=\"mac_type\">TEXT</prop></entry>"
                        "</entries></pkgProperties><pkgProperties/>"},
        {"second inside", "<pkgProperties><entries><entry path=\"a.txt\"><prop key=\"mac_type\">TEXT</prop>"
                          "</entry></entries><pkgProperties/></pkgProperties>"},
        {"entry without path", "<pkgProperties><entries><entry path=\"a.txt\"><prop key=\"mac_type\">TEXT</prop>"
                               "</entry><entry><prop key=\"mac_type\">X</prop></entry></entries></pkgProperties>"},
        {"prop under entries", "<pkgProperties><entries><entry path=\"a.txt\"><prop key=\"mac_type\">TEXT</prop>"
                               "</entry><prop key=\"mac_type\">X</prop></entries></pkgProperties>"},
    };
    // Declared outside the lambda because the packages it returns were given this parser's
    // address.
    XercesPkgParser parser;
    // Rewrites props.xml and p.zip on each call, so a package from an earlier call must be gone
    // first; the block and the loop body below see to that.
    auto make = [&](const std::string& xml) {
        WriteText(dir.File("props.xml"), xml);
        RunPython(dir, "import zipfile\n"
                       "with zipfile.ZipFile('p.zip', 'w') as z:\n"
                       "  z.writestr(zipfile.ZipInfo('a.txt', (2001, 2, 3, 4, 5, 6)), 'a')\n"
                       "  z.write('props.xml', 'META-INF/pkgproperties.xml')\n");
        return Open(dir.File("p.zip"), pkg::kModeIn, nullptr, &parser);
    };
    {
        auto p = make(good);
        EXPECT_EQ(p->GetFile("a.txt", true)->GetProperty(2001), "TEXT");
        EXPECT_EQ(p->GetFile("a.txt", true)->GetProperty(2002), "");
    }
    for (const auto& b : bad) {
        auto p = make(b.xml);
        auto a = p->GetFile("a.txt", true);
        EXPECT_EQ(a->GetProperty(2001), "") << b.name;
        EXPECT_FALSE(a->GetProperty(0).empty()) << b.name << ": header values stay";
    }
}

// Setting "mac_type" in an update writes the file line by line; a value
// with markup reads back; removing the last value removes the file.
TEST(PkgPropertiesTest, WrittenAndRemovedByUpdates)
{
    TempDir dir;
    XercesPkgParser parser;
    const std::string path = dir.File("w.zip");
    {
        auto p = pkg::GetZipPackageFactory()->CreatePackage(path, "a/b", true, nullptr, nullptr, &parser);
        WriteEntry(*p, "Mixdown.wav", "RIFF", 0);
        WriteEntry(*p, "b&c.txt", "x", 0);
        // -1 means that nothing was thrown: a property may still be set after the entry's stream
        // is closed, as long as the update is open.
        EXPECT_EQ(CodeOf([&] { p->GetFile("Mixdown.wav", true)->SetProperty(2001, "WAVE"); }), -1);
        p->GetFile("b&c.txt", true)->SetProperty(2002, "<a&\"b>");
        p->EndUpdate();
        // After EndUpdate the same call is refused with 28.
        EXPECT_EQ(CodeOf([&] { p->GetFile("Mixdown.wav", true)->SetProperty(2001, "X"); }), 28);
    }
    std::string xml;
    // Uses sys.stdout.write because print would add a line end and break the exact comparison.
    RunPython(
        dir,
        "import zipfile, sys\nsys.stdout.write(zipfile.ZipFile('w.zip').read('META-INF/pkgproperties.xml').decode())\n",
        &xml);
    // Entries stand in the order they were written, and the markup characters are escaped in the
    // path as well as in the value.
    EXPECT_EQ(xml, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<pkgProperties xmlns=\"") +
                       pkg::kPropertiesNamespace +
                       "\">\n"
                       "<package/>\n"
                       "<entries>\n"
                       "<entry path=\"Mixdown.wav\">\n"
                       "<prop key=\"mac_type\">WAVE</prop>\n"
                       "</entry>\n"
                       "<entry path=\"b&amp;c.txt\">\n"
                       "<prop key=\"mac_creator\">&lt;a&amp;&quot;b&gt;</prop>\n"
                       "</entry>\n"
                       "</entries>\n"
                       "</pkgProperties>\n");
    WriteText(dir.File("props.xml"), xml);
    EXPECT_TRUE(RunTool("xmllint --noout '" + dir.File("props.xml") + "'", "libxml2-utils"));
    {
        // Opened for reading and writing, since the same object first reads the values back and
        // then updates them.
        auto p = Open(path, pkg::kModeIn | pkg::kModeOut, nullptr, &parser);
        EXPECT_EQ(p->GetFile("b&c.txt", true)->GetProperty(2002), "<a&\"b>");
        EXPECT_EQ(p->GetFile("Mixdown.wav", true)->GetProperty(2001), "WAVE");
        p->BeginUpdate();
        // An empty value removes the property. After this first update "mac_creator" is still
        // there; only the second update takes away the last value.
        p->GetFile("Mixdown.wav", true)->SetProperty(2001, "");
        p->EndUpdate();
        p->BeginUpdate();
        p->GetFile("b&c.txt", true)->SetProperty(2002, "");
        p->EndUpdate();
        // 0 means that nothing stands at that path any more.
        EXPECT_EQ(p->GetPathType("META-INF/pkgproperties.xml"), 0);
    }
    std::string names;
    RunPython(dir, "import zipfile\nz = zipfile.ZipFile('w.zip'); assert z.testzip() is None; print(z.namelist())\n",
              &names);
    // 'mimetype' comes from CreatePackage, not from a WriteEntry here. The assert in the script
    // makes it fail if an entry's checksum is wrong after the two rewrites.
    EXPECT_EQ(names, "['mimetype', 'Mixdown.wav', 'b&c.txt']\n");
}

// Dates: a new entry is dated with its write time; a date set before the
// entry is written goes into both headers.
TEST(PkgPropertiesTest, DatesOfWrittenEntries)
{
    TempDir dir;
    const std::string path = dir.File("d.zip");
    const char* old = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the pointer getenv returned. The zone is fixed
    // to UTC so that the expected local time does not depend on the machine.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    {
        auto p = pkg::GetZipPackageFactory()->CreatePackage(path, "a/b", true, nullptr, nullptr, nullptr);
        static_cast<ZipPackage&>(*p).fixedTime = 1714990507; // 2024-05-06 10:15:07
        WriteEntry(*p, "now.txt", "n", 0);
        // 2024 - 1980 = 44, then month 5 and day 6.
        EXPECT_EQ(p->GetFile("now.txt", true)->GetProperty(0),
                  pkg::GetHexStrings()->ToHex(uint16_t((44 << 9) | (5 << 5) | 6)));
        // Odd seconds round up to the next even one: 7 is stored as 4 two-second units, where
        // plain halving would give 3.
        EXPECT_EQ(p->GetFile("now.txt", true)->GetProperty(1),
                  pkg::GetHexStrings()->ToHex(uint16_t((10 << 11) | (15 << 5) | 4)));
        auto set = p->GetFile("set.txt", false);
        // The date must be set before the stream is opened and written, as the refusal with 23
        // further down shows.
        set->SetProperty(0, pkg::GetHexStrings()->ToHex(uint16_t((21 << 9) | (2 << 5) | 3)));
        auto s = set->OpenStream(pkg::kModeOut, false);
        s->write("s", 1);
        EXPECT_EQ(CodeOf([&] { set->SetProperty(1, "0000"); }), 23) << "once writing started";
        s->Close();
        p->EndUpdate();
    }
    // A variable that was not set is removed again rather than left empty, so later tests in this
    // process see the environment as it was.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    std::string out;
    // zipfile takes date_time from the central directory, while bytes 12 and 13 of the local
    // header are read raw; True means both agree. The slice [1:] skips the leading mimetype entry.
    RunPython(
        dir,
        "import zipfile, struct\n"
        "z = zipfile.ZipFile('d.zip'); raw = open('d.zip', 'rb').read()\n"
        "for i in z.infolist()[1:]:\n"
        "  d, = struct.unpack('<H', raw[i.header_offset+12:i.header_offset+14])\n"
        "  print(i.filename, i.date_time[:3], d == ((i.date_time[0]-1980) << 9 | i.date_time[1] << 5 | i.date_time[2]))\n",
        &out);
    EXPECT_EQ(out, "now.txt (2024, 5, 6) True\nset.txt (2001, 2, 3) True\n");
    std::string info;
    RunTool("zipinfo -v '" + path + "' set.txt", "unzip", &info);
    EXPECT_NE(info.find("2001 Feb 3"), std::string::npos) << info;
}

} // namespace
