/*
 * Collects the audio compressors installed in the system's compression manager, with the rates and
 * mono or stereo support found for them, and keeps the result in one process-wide handle.
 * BuildCodecTable drops any earlier table, then runs Gather and Prune on a cleared one. Gather
 * enters a driver's non-PCM format tags and has ScanFormat fill their capability records; Prune
 * removes entries without a rate or with an excluded tag and closes the gaps. CopyCodecTable hands
 * out a full copy, so a caller's entries outlive DisposeCodecTable. A build or dispose must not
 * run at the same time as a copy.
 */
#include "CodecTable.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "AudioCompression/AudioCompression.h"
#include "AvUtils/AvUtils.h"

namespace wavout {
namespace {

CwlHandle gTable = nullptr;

// Tags never offered: compressors whose output the exporter's readers do
// not take, or that have exporters of their own.
constexpr int32_t kBuiltInExclusions[] = {0x42, 0x75, 0x402, 0x160, 0x161, 0x130, 0x55};

// Drivers of this manufacturer (registry ID 172) are never offered.
constexpr uint16_t kSkippedManufacturer = 172;

struct DriverList {
    std::vector<AcmDriverId> ids;
};
// Returning 1 keeps the enumeration going. The ids are only gathered here; drivers are queried and
// opened once the enumeration is over.
int32_t CollectDriver(AcmDriverId id, void* context, uint32_t)
{
    static_cast<DriverList*>(context)->ids.push_back(id);
    return 1;
}

struct RateScan {
    CapabilityRecord* record;
};
// Merges one PCM format into the record, so that a rate appears once with its channel flags
// combined: 44100 Hz mono followed by 44100 Hz stereo gives one rate with flags 4 | 8 = 12.
// Formats with more than two channels are passed over. Once 16 rates are stored, new ones are
// dropped, but flags still reach the known ones.
int32_t ScanFormat(AcmDriverId, AcmFormatDetails* details, void* context, uint32_t)
{
    CapabilityRecord& rec = *static_cast<RateScan*>(context)->record;
    AcmWaveFormat head;
    std::memcpy(&head, details->format, sizeof(head));
    if (head.formatTag != kAcmFormatTagPCM)
        return 1;
    const int32_t flag = head.channels == 1 ? kMonoFlag : head.channels == 2 ? kStereoFlag : 0;
    if (flag == 0)
        return 1;
    const int32_t rate = int32_t(head.samplesPerSec);
    for (int32_t k = 0; k < rec.rateCount; ++k)
        if (rec.rates[k] == rate) {
            rec.channelFlags[k] |= flag;
            return 1;
        }
    if (rec.rateCount < kMaxRates) {
        rec.rates[rec.rateCount] = rate;
        rec.channelFlags[rec.rateCount] = flag;
        ++rec.rateCount;
    }
    return 1;
}

void Gather(CodecTable& table)
{
    DriverList drivers;
    acmDriverEnum(CollectDriver, &drivers, 0);
    for (AcmDriverId id : drivers.ids) {
        AcmDriverDetails details;
        std::memset(&details, 0, sizeof(details));
        details.size = sizeof(details);
        if (acmDriverDetails(id, &details, 0) != kAcmNoError || details.manufacturerId == kSkippedManufacturer)
            continue;
        if (details.formatTagCount == 1)
            continue;
        AcmDriverHandle driver = nullptr;
        if (acmDriverOpen(&driver, id, 0) != kAcmNoError)
            continue;
        for (uint32_t index = 1; index < details.formatTagCount && table.count < kMaxCodecs; ++index) {
            AcmFormatTagDetails tag;
            std::memset(&tag, 0, sizeof(tag));
            tag.size = sizeof(tag);
            tag.formatTagIndex = index;
            if (acmFormatTagDetails(driver, &tag, kAcmFormatTagDetailsIndex) != kAcmNoError ||
                tag.formatTag == kAcmFormatTagPCM)
                continue;
            // The slot is claimed before its formats are known. The table starts cleared, so an
            // entry whose enumeration reports nothing usable keeps rateCount 0, which Prune takes
            // as the sign to drop it.
            const int32_t i = table.count++;
            table.formatTags[i] = int32_t(tag.formatTag & 0xFFFF);
            table.driverIds[i] = int32_t(id);
            size_t n = 0;
            for (; n < 48 && n < 255 && tag.name[n]; ++n)
                table.names[i][n] = tag.name[n];
            table.names[i][n] = 0;

            std::vector<uint8_t> buffer(10000, 0);
            AcmFormatDetails formats;
            std::memset(&formats, 0, sizeof(formats));
            formats.size = sizeof(formats);
            formats.format = reinterpret_cast<AcmWaveFormat*>(buffer.data());
            formats.formatSize = uint32_t(buffer.size());
            RateScan scan{&table.capabilities[i]};
            acmFormatEnum(driver, &formats, ScanFormat, &scan, 0);
        }
        acmDriverClose(driver, 0);
    }
}

bool Excluded(int32_t tag, const std::vector<int32_t>& configured)
{
    return std::find(std::begin(kBuiltInExclusions), std::end(kBuiltInExclusions), tag) !=
               std::end(kBuiltInExclusions) ||
           std::find(configured.begin(), configured.end(), tag) != configured.end();
}

void Prune(CodecTable& table)
{
    char list[101] = {};
    CwlGetPrivateProfileString("codec", "WAVACMCodecExclude", "", list, 100);
    const std::vector<int32_t> configured = ParseExclusionList(list);
    int32_t kept = 0;
    // Compacts in place. kept never runs ahead of i, so a move overwrites only entries already
    // examined. With three entries and the second excluded, the third moves to index 1, index 2 is
    // cleared and count becomes 2.
    for (int32_t i = 0; i < table.count; ++i) {
        if (table.capabilities[i].rateCount == 0 || Excluded(table.formatTags[i], configured))
            continue;
        if (kept != i) {
            table.formatTags[kept] = table.formatTags[i];
            table.driverIds[kept] = table.driverIds[i];
            std::memcpy(table.names[kept], table.names[i], sizeof(table.names[i]));
            table.capabilities[kept] = table.capabilities[i];
        }
        ++kept;
    }
    for (int32_t i = kept; i < table.count; ++i) {
        table.formatTags[i] = table.driverIds[i] = 0;
        std::memset(table.names[i], 0, sizeof(table.names[i]));
        table.capabilities[i] = CapabilityRecord{};
    }
    table.count = kept;
}

} // namespace

// "85, 0x55,,7" gives 85 and 7: the second item reads as 0 in base 10 and is left out, and the
// double comma counts as one separator. Null and empty text give an empty list.
std::vector<int32_t> ParseExclusionList(const char* text)
{
    std::vector<int32_t> tags;
    const char* p = text ? text : "";
    while (*p) {
        // atoi's reading, without its undefined overflow.
        errno = 0;
        const long v = std::strtol(p, nullptr, 10);
        if (v != 0 && errno == 0 && v >= INT32_MIN && v <= INT32_MAX)
            tags.push_back(int32_t(v));
        while (*p && *p != ',')
            ++p;
        while (*p == ',')
            ++p;
        while (*p == ' ')
            ++p;
    }
    return tags;
}

bool BuildCodecTable()
{
    DisposeCodecTable();
    gTable = CwlNewHandleClear(uint32_t(sizeof(CodecTable)));
    if (!gTable)
        return false;
    CodecTable* table = reinterpret_cast<CodecTable*>(*gTable);
    Gather(*table);
    Prune(*table);
    return true;
}

void DisposeCodecTable()
{
    if (gTable)
        CwlDisposeHandle(gTable);
    gTable = nullptr;
}

CodecTable CopyCodecTable()
{
    CodecTable copy;
    // Zeroing first gives count 0 when there is no table, so callers can loop over the copy
    // without a separate test.
    std::memset(&copy, 0, sizeof(copy));
    if (gTable && *gTable)
        std::memcpy(&copy, *gTable, sizeof(copy));
    return copy;
}

} // namespace wavout
