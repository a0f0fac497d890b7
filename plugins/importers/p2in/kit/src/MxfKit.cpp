/*
 * Holds the process-wide MXF dictionary and the identity values that go into new OP-Atom files.
 * Starting the kit loads the dictionary from a binary file, and AcquireMxfDictionary hands it out
 * afterwards, so a start has to come before the first reader or builder. The company name is
 * separate state under its own mutex, and CreateOpAtomBuilder reads it anew for each builder.
 */
#include "P2In/MxfKit.h"

#include <mutex>

#include "QDR/Directory.h"

namespace P2In {

using namespace MXF::SDK;

namespace {
MxfDictionaryRef& ProcessDictionary()
{
    static MxfDictionaryRef dictionary;
    return dictionary;
}

std::mutex& CompanyMutex()
{
    static std::mutex m;
    return m;
}
std::u16string& CompanyName()
{
    static std::u16string name = u"Tollan";
    return name;
}

const Types::UUID kProductUID("10.ab.07.a9.e8.9e.75.10.a9.23.ea.92.20.52.41.53");
const Types::UniversalLabel kOpAtomSingle("06.0e.2b.34.04.01.01.02.0d.01.02.01.10.02.00.00");
const Types::UniversalLabel kOpAtomMulti("06.0e.2b.34.04.01.01.02.0d.01.02.01.10.03.00.00");
} // namespace

bool StartMxfKit() { return StartMxfKitIn(QDR::DirectoryRegistry::FindDirectory(u"dictionaries")); }

bool StartMxfKitIn(const std::u16string& folder)
{
    MxfDictionaryRef dictionary(new MetaMetadata::Dictionary);
    // Plain concatenation: the registry gives the folder with its trailing
    // separator.
    zereviz::UTF16String path = folder + u"mxf_file.bin";
    // The new dictionary is filled before it is published, so an exception from load leaves the
    // earlier one in place.
    MetaMetadata::Loading::BinaryLoader::load(path, *dictionary);
    ProcessDictionary() = dictionary;
    return bool(ProcessDictionary());
}

// From here until the next start, AcquireMxfDictionary returns an empty reference.
void StopMxfKit() { ProcessDictionary() = MxfDictionaryRef(); }

MxfDictionaryRef AcquireMxfDictionary() { return ProcessDictionary(); }

std::u16string MxfCompanyName()
{
    std::lock_guard lock(CompanyMutex());
    return CompanyName();
}

void SetMxfCompanyName(const std::u16string& name)
{
    std::lock_guard lock(CompanyMutex());
    CompanyName() = name;
}

const Types::UUID& MxfProductUID() { return kProductUID; }

const Types::UniversalLabel& OpAtomLabel(bool multiFile) { return multiFile ? kOpAtomMulti : kOpAtomSingle; }

OpAtomBuilderRef CreateOpAtomBuilder(const MxfDictionaryRef& dictionary)
{
    // This local copy keeps the text behind c_str() alive during the constructor call, whatever
    // SetMxfCompanyName does meanwhile.
    const std::u16string company = MxfCompanyName();
    const std::u16string product = u"Tollan Cutwell Pro";
    const std::u16string version = u"4.0.0";
    Types::ProductVersion productVersion(5, 0, 0, 0, Types::kReleased);
    Types::TimeStamp date = Types::Factories::TimeStamp::getCurrentDate();
    return OpAtomBuilderRef(new OPBuilders::OPAtomBuilder(dictionary, company.c_str(), product.c_str(), version.c_str(),
                                                          kProductUID, productVersion, date));
}

} // namespace P2In
