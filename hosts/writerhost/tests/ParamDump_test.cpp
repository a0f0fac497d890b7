// The parameter dump's exact text.
#include "TestSupport.h"

#include "writerhost/ParamDump.h"

namespace whtest {
namespace {

using Kvx::IExporterParam;
using Kvx::ParamValue;

// Builds small parameter trees, writes them to a UTF-16 stream and compares the complete text, so
// field order, tabs and line ends are all part of what is fixed. The Dump helper covers both entry
// points, the plain dump and the log form, while the last test calls the library directly because
// it has to set up the stream first.
class ParamDumpTest : public WriterHostTest {};

// The text is turned into UTF-8 so that it can be compared with plain string literals. With log
// set, a header line comes before the parameters.
std::string Dump(const ContainerRef& c, int32_t level = 0, bool log = false)
{
    zereviz::oUTF16StringStream out;
    if (log)
        Zq::LogExporterParamContainer(c, out, level);
    else
        Zq::DumpExporterParamContainer(c, out, level);
    return zereviz::utility::UTF16to8(out.str());
}

// One line per kind of parameter, choices on lines of their own, groups
// one tab deeper, and a group without children reported in-line.
TEST_F(ParamDumpTest, DumpsEveryKind)
{
    ContainerRef root = Zq::CreateExporterParamContainer();
    ParamRef mg = AddGroup(root, IExporterParam::Type_multiGroup, u"0");
    Edit(mg)->SetName(u"Target");
    ContainerRef in = mg->GetChildParams();
    ParamRef rate = AddParam(in, IExporterParam::Type_int, u"BitRate");
    Edit(rate)->SetName(u"Bitrate");
    SetValue<int32_t>(rate, 128);
    // The limits follow the value in the output, giving 128, 32, 320. The choices keep the order
    // they were added in, High before Low, not the order of their values.
    ParamValue<int32_t> lo(32), hi(320), high(128), low(64);
    Edit(rate)->SetMinMax(&lo, &hi);
    Edit(rate)->SetIsSlider(true);
    Edit(rate)->AddConstrainedValuePair(&high, u"High");
    Edit(rate)->AddConstrainedValuePair(&low, u"Low");
    ParamRef flag = AddParam(in, IExporterParam::Type_bool, u"Flag");
    SetValue(flag, true);
    Edit(flag)->SetIsDisabled(true);
    Edit(flag)->SetIsHidden(true);
    // No limits are set here, and the line still carries both columns, as 0 and 0; the bool,
    // string and point lines have none.
    ParamRef q = AddParam(in, IExporterParam::Type_float, u"Q");
    SetValue(q, 0.5);
    Edit(q)->SetAuxValue(u"a");
    Edit(q)->SetAuxType(u"t");
    ParamRef s = AddParam(in, IExporterParam::Type_string, u"S");
    SetValue<UTF16String>(s, u"text");
    ParamValue<UTF16String> choice(u"x");
    Edit(s)->AddConstrainedValuePair(&choice, u"X");
    ParamRef pt = AddParam(in, IExporterParam::Type_point, u"Pt");
    SetValue(pt, Zq::ParamPoint(1, 2));
    AddParam(in, IExporterParam::Type_ticksTime, u"T");
    AddParam(in, IExporterParam::Type_button, u"B");
    // Made with AddParam rather than AddGroup, this group has no child container. The dump notes
    // that in its text and finishes normally.
    AddParam(root, IExporterParam::Type_group, u"bare");

    // Each line is indented by its level, with choices one tab deeper than their parameter and an
    // empty line closing their list. Point and button lines stop after the identifier, without a
    // value.
    const std::string expected = "Target\t0\tMultigroup\t\r\n"
                                 "\tBitrate\tBitRate\tint\t128\t32\t320\tSlider\t\r\n"
                                 "\t\t128\tHigh\r\n"
                                 "\t\t64\tLow\r\n"
                                 "\r\n"
                                 "\tName of Flag\tFlag\tbool\t1\tDISABLED\tHidden\t\r\n"
                                 "\tName of Q\tQ\tfloat\t0.5\t0\t0\tAUX=a\tAUXTYP=t\t\r\n"
                                 "\tName of S\tS\tstring\ttext\t\r\n"
                                 "\t\t\r\n"
                                 "\r\n"
                                 "\tName of Pt\tPt\t\r\n"
                                 "\tName of T\tT\tticksTime\t0\t0\t0\t\r\n"
                                 "\tName of B\tB\tbutton\t\r\n"
                                 "Name of bare\tbare\tGroup\t\r\n"
                                 "<<<< bad param container:bare >>>>\r\n";
    EXPECT_EQ(Dump(root), expected);
}

// The header line, and nothing after it for an empty container.
TEST_F(ParamDumpTest, LogHeaderAndEmptyContainer)
{
    EXPECT_EQ(Dump(Zq::CreateExporterParamContainer(), 0, true), "LOG -------------------------------------\r\n");
    // A null container at the top throws, unlike a group inside the tree that lacks one.
    EXPECT_THROW(Dump({}), QDR::NullInterfaceException);
}

// Numbers follow the stream's own format state.
TEST_F(ParamDumpTest, NumbersTakeTheStreamsFormat)
{
    ContainerRef root = Zq::CreateExporterParamContainer();
    ParamRef q = AddParam(root, IExporterParam::Type_float, u"Q");
    SetValue(q, 1.0 / 3.0);
    zereviz::oUTF16StringStream out;
    // With three significant digits 1/3 prints as 0.333; the stream's default of six would give
    // 0.333333. Callers that need stable text must therefore set the stream's format themselves.
    out.precision(3);
    Zq::DumpExporterParamContainer(root, out, 0);
    EXPECT_EQ(zereviz::utility::UTF16to8(out.str()), "Name of Q\tQ\tfloat\t0.333\t0\t0\t\r\n");
}

} // namespace
} // namespace whtest
