// The importable file types, from the importers the importer host knows.
#include "transcodecore/FileTypes.h"

#include "IngestHost/Catalogue.h"
#include "QDR/ClassFactory.h"

namespace TranscodeCore {

using zereviz::UTF16String;

namespace {

UTF16String UpperAscii(UTF16String text)
{
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return text;
}

} // namespace

void AppendImporterFileTypes(const std::vector<Zq::IImporterInfoRef>& importers, FileTypeList& types)
{
    std::set<UTF16String> taken;
    for (const Zq::IImporterInfoRef& importer : importers) {
        if (!importer)
            throw QDR::NullInterfaceException();
        std::vector<Zq::FileTypeEntry> entries;
        importer->GetFileTypeEntries(entries);
        for (const Zq::FileTypeEntry& entry : entries) {
            if (entry.patterns.empty() || taken.count(entry.description))
                continue;
            taken.insert(entry.description);
            FileType type;
            type.mName = entry.description;
            size_t start = 0;
            while (start <= entry.patterns.size()) {
                size_t end = entry.patterns.find(u';', start);
                if (end == UTF16String::npos)
                    end = entry.patterns.size();
                UTF16String item = entry.patterns.substr(start, end - start);
                start = end + 1;
                if (item.empty())
                    continue;
                if (item.find(u"*.") != UTF16String::npos)
                    item.erase(0, 2);
                type.mExtensions.insert(UpperAscii(std::move(item)));
            }
            types.push_back(std::move(type));
        }
    }
}

void GetSupportedImportFileTypes(FileTypeList& types)
{
    static FileTypeList sTypes;
    if (sTypes.empty()) {
        auto registry = QDR::CreateClassInstanceRef<Zq::IImporterRegistry>(Zq::kMediaInfoFactoryClassID);
        if (!registry)
            throw QDR::NullInterfaceException();
        std::vector<Zq::IImporterInfoRef> importers;
        registry->GetImporters(importers);
        AppendImporterFileTypes(importers, sTypes);
    }
    types = sTypes;
}

} // namespace TranscodeCore
