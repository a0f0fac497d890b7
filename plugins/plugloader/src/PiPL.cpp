#include "plugloader/PiPL.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "QDR/Language.h"
#include "QDR/StringUtils.h"
#include "qelcore/Localizer.h"

namespace Zq {

using zereviz::utility::FoldCase;
using zereviz::utility::NumberToHexString;
using zereviz::utility::NumberToString;

namespace {

constexpr size_t kListHeadSize = 8;
constexpr size_t kPropertyHeadSize = 16;
constexpr char kLocalizationPrefix[] = "$$$/";
constexpr char k3rdPartyCategory[] = "$$$/Framewell/Vidstrate/Plugin/3rdPartyCategory=3rd Party";

uint32_t ReadU32(const char* p)
{
    uint8_t b[4];
    std::memcpy(b, p, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// A 32-bit value from property data; data shorter than 4 bytes reads as
// zero-extended.
int32_t DataToInt(std::string_view data)
{
    char b[4] = {0, 0, 0, 0};
    std::memcpy(b, data.data(), std::min<size_t>(4, data.size()));
    return int32_t(ReadU32(b));
}

// The Pascal string of a property, cut to the data it has.
std::string_view PascalString(std::string_view data)
{
    if (data.empty())
        return {};
    size_t length = std::min<size_t>(uint8_t(data[0]), data.size() - 1);
    return data.substr(1, length);
}

bool HasLocalizationPrefix(std::string_view text)
{
    return text.size() >= 4 && text.substr(0, 4) == kLocalizationPrefix;
}

UTF16String FromCodePage(std::string_view bytes)
{
    return QDR::StringUtils::CodePageMultiByteToUnicode16(bytes, QDR::StringUtils::kCodePage_System);
}

UTF16String LocalizedOrConverted(std::string_view text)
{
    if (HasLocalizationPrefix(text))
        return zereviz::config::Localizer::Get().Localize(text);
    return FromCodePage(text);
}

std::string_view UntilNul(std::string_view data)
{
    size_t end = data.find('\0');
    return end == std::string_view::npos ? data : data.substr(0, end);
}

UTF16String DoubleToString(double value)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return zereviz::utility::AsciiToUTF16(std::string_view(buffer, size_t(result.ptr - buffer)));
}

struct CategoryRule {
    uint16_t language;
    const char16_t* oldName;
    const char16_t* newName;
};

// Old category names of legacy plug-ins and the names the UI uses now.
constexpr CategoryRule kCategoryRules[] = {
    {QDR::kLanguage_German, u"Veraltet", u"Obsolete"},
    {QDR::kLanguage_German, u"Weich- & Scharfzeichnen", u"Weich- und Scharfzeichnen"},
    {QDR::kLanguage_German, u"Weichzeichnungsfilter", u"Weich- und Scharfzeichnen"},
    {QDR::kLanguage_German, u"Color Correction", u"Farbkorrektur"},
    {QDR::kLanguage_German, u"Bild einstellen", u"Bildsteuerung"},
    {QDR::kLanguage_German, u"Rendering-Filter", u"Rendern"},
    {QDR::kLanguage_French, u"Obsol\u00e8te", u"Obsolete"},
    {QDR::kLanguage_French, u"Flou", u"Nettet\u00e9"},
    {QDR::kLanguage_French, u"Masquage", u"Incrustations"},
    {QDR::kLanguage_French, u"Interpr\u00e9ter", u"Rendu"},
    {QDR::kLanguage_Italian, u"Obsoleto", u"Obsolete"},
    {QDR::kLanguage_Italian, u"Adjust", u"Regolazioni"},
    {QDR::kLanguage_Italian, u"Blur & Sharpen", u"Sfocatura e contrasto"},
    {QDR::kLanguage_Italian, u"Channel", u"Canale"},
    {QDR::kLanguage_Italian, u"Color Correction", u"Correzione colore"},
    {QDR::kLanguage_Italian, u"Distort", u"Distorsione"},
    {QDR::kLanguage_Italian, u"Image Control", u"Controllo immagine"},
    {QDR::kLanguage_Italian, u"Keying", u"Tipo di trasparenza"},
    {QDR::kLanguage_Italian, u"Trasparenza", u"Tipo di trasparenza"},
    {QDR::kLanguage_Italian, u"Stylize", u"Stilizza"},
    {QDR::kLanguage_Japanese, u"\u65e7\u30d0\u30fc\u30b8\u30e7\u30f3", u"Obsolete"},
    {QDR::kLanguage_Japanese, u"\u30ab\u30e9\u30fc\u30d0\u30e9\u30f3\u30b9", u"\u8272\u8abf\u88dc\u6b63"},
    {QDR::kLanguage_Japanese, u"\u8abf\u6574", u"\u8272\u8abf\u88dc\u6b63"},
    {QDR::kLanguage_Japanese, u"\u30d6\u30e9\u30fc&\u30b7\u30e3\u30fc\u30d7",
     u"\u30d6\u30e9\u30fc\uff06\u30b7\u30e3\u30fc\u30d7"},
    {QDR::kLanguage_Japanese, u"\u30ec\u30f3\u30c0\u30ea\u30f3\u30b0", u"\u63cf\u753b"},
    {QDR::kLanguage_Japanese, u"\u30b9\u30bf\u30a4\u30eb", u"\u30b9\u30bf\u30a4\u30e9\u30a4\u30ba"},
    {QDR::kLanguage_Spanish, u"Obsoleto", u"Obsolete"},
    {QDR::kLanguage_Spanish, u"Adjust", u"Ajustar"},
    {QDR::kLanguage_Spanish, u"Blur & Sharpen", u"Desenfocar y enfocar"},
    {QDR::kLanguage_Spanish, u"Distort", u"Distorsionar"},
    {QDR::kLanguage_Spanish, u"Image Control", u"Control de imagen"},
    {QDR::kLanguage_Spanish, u"Keying", u"Clave"},
    {QDR::kLanguage_Spanish, u"Stylize", u"Estilizar"},
    {QDR::kLanguage_Spanish, u"Video", u"V\u00eddeo"},
    {QDR::kLanguage_Dutch, u"Verouderd", u"Obsolete"},
    {QDR::kLanguage_Swedish, u"F\u00f6r\u00e5ldrad", u"Obsolete"},
};

} // namespace

UTF16String NormalizeLegacyCategory(const UTF16String& category, uint16_t primaryLanguage)
{
    UTF16String result = category;
    for (const CategoryRule& rule : kCategoryRules) {
        if (rule.language == primaryLanguage && FoldCase(rule.oldName) == FoldCase(result))
            result = rule.newName;
    }
    return result;
}

QDR::InterfaceRef<IPiPL> PiPL::Create(std::vector<char>& bytes)
{
    if (bytes.empty())
        throw std::out_of_range("invalid vector<T> subscript");
    QDR::InterfaceRef<PiPL> pipl = QDR::MakeObject<PiPL>();
    pipl->SetBytes(bytes.data(), bytes.size());
    return QDR::InterfaceRef<IPiPL>(pipl.Get());
}

void PiPL::LoadFromResource(const QDR::ResourceCollection& module)
{
    uint32_t size = 0;
    const void* data = module.LoadResource(UTF16String(u"PiPL"), size);
    if (!data)
        return;
    // A resource too short for its prefix carries no list.
    if (size >= kPiPLResourcePrefixSize)
        SetBytes(static_cast<const char*>(data) + kPiPLResourcePrefixSize, size - kPiPLResourcePrefixSize);
    module.ReleaseResource(data);
}

void PiPL::SetBytes(const char* data, size_t size)
{
    mBytes.assign(data, data + size);
    ParseProperties();
}

std::optional<std::string_view> PiPL::FindProperty(uint32_t key, int32_t id) const
{
    const size_t size = mBytes.size();
    if (size < kListHeadSize)
        return std::nullopt;
    const char* base = mBytes.data();
    const int32_t count = int32_t(ReadU32(base + 4));
    size_t offset = kListHeadSize;
    for (int32_t i = 0; i < count; ++i) {
        if (size - offset < kPropertyHeadSize)
            break;
        const uint32_t propertyKey = ReadU32(base + offset + 4);
        const int32_t propertyId = int32_t(ReadU32(base + offset + 8));
        const uint32_t length = ReadU32(base + offset + 12);
        if (length > size - offset - kPropertyHeadSize)
            break;
        if (propertyKey == key && propertyId == id)
            return std::string_view(base + offset + kPropertyHeadSize, length);
        const uint64_t next = uint64_t(offset) + kPropertyHeadSize + ((uint64_t(length) + 3) & ~uint64_t(3));
        if (next > size)
            break;
        offset = size_t(next);
    }
    return std::nullopt;
}

void PiPL::ParseProperties()
{
    auto pascal = [this](uint32_t key) -> std::optional<std::string_view> {
        auto data = FindProperty(key, 0);
        if (!data || data->empty() || data->front() == 0)
            return std::nullopt;
        return PascalString(*data);
    };

    if (auto matchName = pascal(PiPLKey::kMatchName))
        mMatchName = QDR::ImmutableString::CreateDynamic(FromCodePage(*matchName));
    if (auto name = pascal(PiPLKey::kName))
        mName = LocalizedOrConverted(*name);
    if (auto category = pascal(PiPLKey::kCategory)) {
        if (mMatchName.ToUTF16String() == u"KSTV Gaussian Blur")
            mCategory = u"Obsolete";
        else
            mCategory = LocalizedOrConverted(*category);
        mCategory = NormalizeLegacyCategory(mCategory, QDR::GetPrimaryLanguageID());
    } else {
        mCategory = zereviz::config::Localizer::Get().Localize(k3rdPartyCategory);
    }

    if (auto v = FindProperty(PiPLKey::kPluginVersion, 0))
        mVersion = DataToInt(*v);
    else if (auto vers = FindProperty(PiPLKey::kVersion, 0))
        mVersion = DataToInt(*vers);
    if (auto v = FindProperty(PiPLKey::kSpecVersion, 0))
        mSpecVersion = DataToInt(*v);
    if (auto v = FindProperty(PiPLKey::kKind, 0))
        mKind = DataToInt(*v);
    if (auto v = FindProperty(PiPLKey::kEntryPoint, 0))
        mEntryPointName = FromCodePage(UntilNul(*v));

    const UTF16String match = mMatchName.ToUTF16String();
    switch (uint32_t(mKind)) {
    case PiPLKind::kImageFilter:
        mMatchName = QDR::ImmutableString::CreateDynamic(u"GX." + (match.empty() ? mName : match));
        break;
    case PiPLKind::kVideoFilter: mMatchName = QDR::ImmutableString::CreateDynamic(u"CWL." + match); break;
    case PiPLKind::kEffect: mMatchName = QDR::ImmutableString::CreateDynamic(u"KF." + match); break;
    default: break;
    }
}

int32_t PiPL::GetPropertySize(int32_t key)
{
    auto data = FindProperty(uint32_t(key), 0);
    return data ? int32_t(data->size()) : -1;
}

int32_t PiPL::GetProperty(int32_t key, std::vector<char>& out)
{
    auto data = FindProperty(uint32_t(key), 0);
    if (!data) {
        out.clear();
        return -1;
    }
    out.assign(data->begin(), data->end());
    return 0;
}

int32_t PiPL::GetAnimFilterInfo(ANIM_FilterInfo* out)
{
    auto data = FindProperty(PiPLKey::kAnimFilterInfo, 0);
    if (!data || !out)
        return -1;
    ANIM_FilterInfo info{};
    std::memcpy(&info, data->data(), std::min(data->size(), sizeof(info)));
    *out = info;
    return 0;
}

int32_t PiPL::GetAnimParamProperty(int32_t index, ANIM_ParamAtom* out)
{
    auto data = FindProperty(PiPLKey::kAnimParam, index);
    if (!data || !out)
        return -1;
    unsigned char atom[sizeof(ANIM_ParamAtom)] = {};
    if (HasLocalizationPrefix(*data)) {
        std::string_view key = UntilNul(data->substr(0, kAnimParamLocalizedKeySize));
        std::string name = QDR::StringUtils::Unicode16ToCodePageMultiByte(
            zereviz::config::Localizer::Get().Localize(key), QDR::StringUtils::kCodePage_System);
        while (!name.empty() && name.back() == '\0')
            name.pop_back();
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the atom is zeroed, and 31 bytes leave its terminator
        std::memcpy(atom, name.data(), std::min<size_t>(name.size(), 31));
        if (data->size() > kAnimParamLocalizedKeySize) {
            std::string_view tail = data->substr(kAnimParamLocalizedKeySize, kAnimParamLocalizedTailSize);
            std::memcpy(atom + offsetof(ANIM_ParamAtom, id), tail.data(), tail.size());
        }
    } else {
        if (data->size() > sizeof(ANIM_ParamAtom))
            return -1;
        std::memcpy(atom, data->data(), data->size());
    }
    std::memcpy(out, atom, sizeof(atom));
    return 0;
}

QDR::Result PiPL::WriteToRegistry(QDR::RegistryKey& key)
{
    if (mBytes.empty())
        return key.SetValue(kPiPLRegistryHasPipl, uint32_t(0));
    QDR::Result result = key.SetValue(kPiPLRegistryPipl, mBytes.data(), mBytes.size());
    if (result < 0)
        return result;
    return key.SetValue(kPiPLRegistryHasPipl, uint32_t(1));
}

QDR::Result PiPL::ReadFromRegistry(QDR::RegistryKey& key)
{
    uint32_t hasPipl = 0;
    QDR::Result result = key.GetValue(kPiPLRegistryHasPipl, hasPipl);
    if (result < 0)
        return result;
    if (hasPipl == 0) {
        mBytes.clear();
        return 0;
    }
    std::vector<uint8_t> bytes;
    result = key.GetValue(kPiPLRegistryPipl, bytes);
    if (result < 0)
        return result;
    SetBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return 0;
}

void PiPL::DumpInfo(zereviz::UTF16OutputStream& out)
{
    auto line = [&out](std::u16string_view label, const UTF16String& value) { out << label << value << u'\n'; };
    line(u"Name:\t", mName);
    line(u"MatchName:\t", mMatchName.ToUTF16String());
    line(u"Kind:\t", NumberToString(mKind));
    line(u"Version:\t", NumberToString(mVersion));
    line(u"SpecVersion:\t", NumberToString(mSpecVersion));
    line(u"Category:\t", mCategory);

    ANIM_FilterInfo info{};
    if (GetAnimFilterInfo(&info) == 0) {
        line(u"ANIM_FilterInfo - MajorVersion:\t", NumberToString(info.majorVersion));
        line(u"ANIM_FilterInfo - MinorVersion:\t", NumberToString(info.minorVersion));
        line(u"ANIM_FilterInfo - Number Parameters\t", NumberToString(info.numParameters));
        line(u"ANIM_FilterInfo - Flags:\t", u"0x" + NumberToHexString(info.flags));
        // The count comes from the file: no list holds more parameters
        // than it has property heads.
        const int64_t most = int64_t((mBytes.size() - kListHeadSize) / kPropertyHeadSize);
        const int64_t count = std::min<int64_t>(info.numParameters, most);
        for (int32_t i = 0; i < count; ++i) {
            ANIM_ParamAtom atom{};
            // A parameter the list does not describe shows as zeros.
            GetAnimParamProperty(i, &atom);
            line(u"Param ", NumberToString(i));
            line(u"Name:\t", FromCodePage(UntilNul(std::string_view(atom.name, sizeof(atom.name)))));
            line(u"ID:\t", NumberToString(atom.id));
            line(u"DataType:\t", NumberToString(atom.dataType));
            line(u"Valid Min:\t", DoubleToString(atom.validMin));
            line(u"Valid Max:\t", DoubleToString(atom.validMax));
        }
    }
    out << u'\n';
}

} // namespace Zq
