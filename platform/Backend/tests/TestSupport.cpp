/*
 * Runs a Backend in a fresh home folder for each test and supplies the object trees that tests
 * store and load. SetUp starts the Backend and registers the two factory callbacks, through which
 * the class factory makes objects of these classes. Sample's Write and Read share one set of keys,
 * and Equals then tells whether a tree came back unchanged. TearDown undoes the registration, the
 * start and the folder.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "QDR/ClassFactory.h"

namespace betest {

std::atomic<int> gSamplesCreated{0};

namespace {
// Write and Read must use the same keys. The layout test also looks for "b", "d", "p", "bytes" and
// "item" literally, so renaming one of those breaks it.
const BE::Key kB("b"), kI("i"), kU("u"), kI64("i64"), kU64("u64"), kF("f"), kD("d"), kS("s"), kG("g"), kP("p"),
    kBytes("bytes"), kChild("child"), kItems("items"), kItem("item");
} // namespace

QDR::Result Sample::Write(BE::DataWriter& w)
{
    w.WriteValue(kB, BE::SerializeableValue<bool>(b));
    w.WriteValue(kI, BE::SerializeableValue<int32_t>(i));
    w.WriteValue(kU, BE::SerializeableValue<uint32_t>(u));
    w.WriteValue(kI64, BE::SerializeableValue<int64_t>(i64));
    w.WriteValue(kU64, BE::SerializeableValue<uint64_t>(u64));
    w.WriteValue(kF, BE::SerializeableValue<float>(f));
    w.WriteValue(kD, BE::SerializeableValue<double>(d));
    w.WriteValue(kS, BE::SerializeableValue<zereviz::UTF16String>(s));
    w.WriteValue(kG, BE::SerializeableValue<zereviz::utility::Guid>(g));
    // The point travels as a single delimited text: x = -4 and y = 8 are stored as "-4:8", and
    // Read takes them apart again with ReadPoint.
    w.WriteValue(kP, BE::SerializeableValue<zereviz::UTF16String>(BE::MakeDelimitedText({p.x, p.y})));
    w.WriteData(kBytes, bytes);
    // A null child writes no object at all, which Read turns back into a null reference.
    if (child)
        w.WriteObject(kChild, QDR::InterfaceRef<BE::ISerializeable>(child.Get()));
    // An empty list is left out as well. Only the result of writing the items is passed on; those
    // of the values above are not looked at.
    if (!items.empty())
        return w.WriteItems(kItems, BE::DataWriter::ItemsOf(items, kItem));
    return QDR::kSuccess;
}

QDR::Result Sample::Read(uint32_t version, BE::DataReader& r)
{
    readVersion = version;
    // Each holder starts with the member's present value and is copied back after the call, so a
    // holder the reader leaves alone leaves the member unchanged.
    BE::SerializeableValue<bool> vb(b);
    r.ReadValue(kB, vb);
    b = vb;
    BE::SerializeableValue<int32_t> vi(i);
    r.ReadValue(kI, vi);
    i = vi;
    BE::SerializeableValue<uint32_t> vu(u);
    r.ReadValue(kU, vu);
    u = vu;
    BE::SerializeableValue<int64_t> vi64(i64);
    r.ReadValue(kI64, vi64);
    i64 = vi64;
    BE::SerializeableValue<uint64_t> vu64(u64);
    r.ReadValue(kU64, vu64);
    u64 = vu64;
    BE::SerializeableValue<float> vf(f);
    r.ReadValue(kF, vf);
    f = vf;
    BE::SerializeableValue<double> vd(d);
    r.ReadValue(kD, vd);
    d = vd;
    BE::SerializeableValue<zereviz::UTF16String> vs(s);
    r.ReadValue(kS, vs);
    s = vs;
    BE::SerializeableValue<zereviz::utility::Guid> vg(g);
    r.ReadValue(kG, vg);
    g = vg;
    r.ReadPoint(kP, p);
    r.ReadData(kBytes, bytes);
    // Cleared before the lookup, so reading into a used object does not keep its earlier child.
    child = QDR::InterfaceRef<Sample>();
    if (auto object = r.ReadObject(kChild))
        child =
            QDR::InterfaceRef<Sample>(static_cast<Sample*>(QDR::QueryInterfaceRef<BE::ISerializeable>(object).Get()));
    items.clear();
    // An item that yields no serialisable object still takes its place as a null reference, so the
    // items after it keep their positions.
    return r.ReadItems(kItems, [this](const QDR::InterfaceRef<QDR::QDRUnknown>& object) {
        auto ser = QDR::QueryInterfaceRef<BE::ISerializeable>(object);
        items.push_back(ser ? QDR::InterfaceRef<Sample>(static_cast<Sample*>(ser.Get())) : QDR::InterfaceRef<Sample>());
    });
}

bool Sample::Equals(const Sample& o) const
{
    // Floating-point members are compared exactly, so the stored text must bring back every bit.
    // Comparing the presence of the children and the list sizes here lets the code below
    // dereference and index the other side. readVersion is left out, since a tree that was never
    // read has 0 there.
    if (b != o.b || i != o.i || u != o.u || i64 != o.i64 || u64 != o.u64 || f != o.f || d != o.d || s != o.s ||
        g != o.g || !(p == o.p) || bytes != o.bytes || bool(child) != bool(o.child) || items.size() != o.items.size())
        return false;
    if (child && !child->Equals(*o.child))
        return false;
    for (size_t k = 0; k < items.size(); ++k) {
        if (bool(items[k]) != bool(o.items[k]))
            return false;
        if (items[k] && !items[k]->Equals(*o.items[k]))
            return false;
    }
    return true;
}

QDR::InterfaceRef<Sample> MakeSampleTree()
{
    // The seed keeps the integers close to the ends of their ranges: seed 1 gives i = -2147483647
    // and u = 4294967294. Odd seeds set b to true.
    auto make = [](int seed) {
        QDR::InterfaceRef<Sample> s(new Sample);
        s->b = seed % 2 == 1;
        s->i = -2147483647 - 1 + seed;
        s->u = 4294967295u - uint32_t(seed);
        s->i64 = -9223372036854775807ll + seed;
        s->u64 = 18446744073709551615ull - uint64_t(seed);
        s->f = 0.1f * float(seed);
        s->d = 1.0 / 3.0 + seed;
        // Mixes line breaks, markup characters, accented letters and a character that needs a
        // surrogate pair, each of which can be lost by careless escaping or conversion.
        s->s = u"Tab\tCR\rLF\n<&>\"' ünï 𝄞 " + zereviz::utility::NumberToString(int32_t(seed));
        // A new identifier on each call, so two trees made separately do not compare equal; a test
        // must keep the tree it wrote.
        s->g = zereviz::utility::Guid::CreateUnique();
        s->p = Point{-3 - seed, 7 + seed};
        // Lengths of 301, 302 and 303 for seeds 1 to 3 cover all three remainders of the
        // three-byte groups of base64. The values wrap at 256: k = 37 with seed 1 gives 260,
        // stored as 4.
        for (int k = 0; k < 300 + seed; ++k)
            s->bytes.push_back(uint8_t(k * 7 + seed));
        return s;
    };
    auto root = make(1);
    root->child = make(2);
    root->child->child = make(3);
    root->items = {make(4), make(5)};
    root->items[1]->items = {make(6)};
    root->items[1]->bytes.clear(); // an empty block too
    return root;
}

namespace {

void CreateSample(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    // Only creation through the factory counts; samples made directly with new, as in
    // MakeSampleTree, do not.
    ++gSamplesCreated;
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(new Sample));
}

void CreateVersioned(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(new Versioned));
}

} // namespace

void BackendTest::SetUp()
{
    // The process id and the test's names keep tests that run side by side out of each other's
    // folders.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    mHome = std::filesystem::temp_directory_path() /
            ("be-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(mHome);
    std::filesystem::create_directories(mHome / "Preferences");
    ::setenv("QVT_HOME", mHome.c_str(), 1);
    ::unsetenv("QVT_PREFS_DIR");
    // A failure here leaves SetUp before the classes are registered, and the test body is skipped.
    ASSERT_EQ(BE::Initialize(), QDR::kSuccess);
    QDR::ClassFactory::RegisterQDRClass(kSampleClassID, "kSampleClassID", "Sample", &CreateSample,
                                        &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kVersionedClassID, "kVersionedClassID", "Versioned", &CreateVersioned,
                                        &QDR::QDRGetClassCategories);
}

void BackendTest::TearDown()
{
    QDR::ClassFactory::UnregisterQDRClass(kSampleClassID);
    QDR::ClassFactory::UnregisterQDRClass(kVersionedClassID);
    // Shuts down until no Backend is left, so extra starts made by a test do not carry over into
    // the next one.
    while (BE::GetBackend())
        BE::Shutdown();
    std::filesystem::remove_all(mHome);
}

zereviz::UTF16String BackendTest::PathOf(const std::string& name) const
{
    return zereviz::utility::UTF8to16((mHome / name).string());
}

std::string BackendTest::ReadText(const std::string& name) const
{
    // Binary mode keeps line endings as they are for exact comparisons. A file that cannot be
    // opened gives an empty string.
    std::ifstream in(mHome / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void BackendTest::WriteText(const std::string& name, const std::string& text) const
{
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // caller goes on.
    std::ofstream(mHome / name, std::ios::binary) << text;
}

std::string BackendTest::SchemaErrors(const std::string& name) const
{
    const std::string log = (mHome / (name + ".lint")).string();
    const std::string cmd = std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_BACKEND_SCHEMA + "' '" +
                            (mHome / name).string() + "' > '" + log + "' 2>&1";
    // Exit status zero means the file passed. Otherwise the log is returned, or a fixed message
    // when it is empty, so a failed check never looks like a pass.
    if (std::system(cmd.c_str()) == 0)
        return {};
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str().empty() ? "xmllint failed" : ss.str();
}

QDR::InterfaceRef<BE::IXMLFileReader> BackendTest::NewReader(const std::vector<QDR::CLSID>& allowed)
{
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    if (reader)
        reader->SetAllowedClasses(allowed);
    return reader;
}

} // namespace betest
