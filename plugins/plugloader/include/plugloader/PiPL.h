// Zq::PiPL: one plug-in property list held as its raw bytes, with the
// display values derived from them. The bytes come from outside (a plug-in
// file, a meta plug-in, the key store), so every count and length is
// checked before it is used: a property that points past the bytes ends the
// walk, and the properties before it stay found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "QDR/ObjectImpl.h"
#include "plugloader/PluginInterfaces.h"

namespace Zq {

class PiPL : public QDR::ObjectImpl<PiPL, IPiPL> {
public:
    PiPL() = default;

    // A new PiPL from a copy of `bytes`, parsed. An empty vector is refused
    // with std::out_of_range.
    static QDR::InterfaceRef<IPiPL> Create(std::vector<char>& bytes);

    // Takes the module's "PiPL" resource (after its 2-byte prefix); without
    // one the PiPL stays as it was.
    void LoadFromResource(const QDR::ResourceCollection& module);
    // Replaces the bytes and re-derives the fields found in them.
    void SetBytes(const char* data, size_t size);
    const std::vector<char>& GetBytes() const { return mBytes; }

    // A property's data, found by key and id; nothing when absent.
    std::optional<std::string_view> FindProperty(uint32_t key, int32_t id) const;

    int32_t GetVersion() override { return mVersion; }
    int32_t GetSpecVersion() override { return mSpecVersion; }
    int32_t GetKind() override { return mKind; }
    UTF16String GetName() override { return mName; }
    QDR::ImmutableString GetMatchName() override { return mMatchName; }
    UTF16String GetCategory() override { return mCategory; }
    UTF16String GetEntryPointName() override { return mEntryPointName; }
    int32_t GetPropertySize(int32_t key) override;
    int32_t GetProperty(int32_t key, std::vector<char>& out) override;
    int32_t GetAnimFilterInfo(ANIM_FilterInfo* out) override;
    int32_t GetAnimParamProperty(int32_t index, ANIM_ParamAtom* out) override;
    bool IsEmpty() override { return mBytes.empty(); }
    QDR::Result ReadFromRegistry(QDR::RegistryKey& key) override;
    QDR::Result WriteToRegistry(QDR::RegistryKey& key) override;
    void DumpInfo(zereviz::UTF16OutputStream& out) override;
    QDR::InterfaceRef<IPiPL> GetSelfReference() override { return QDR::InterfaceRef<IPiPL>(this); }

private:
    void ParseProperties();

    std::vector<char> mBytes;
    UTF16String mName;
    QDR::ImmutableString mMatchName;
    UTF16String mCategory;
    int32_t mKind = 0;
    int32_t mVersion = 0;
    int32_t mSpecVersion = 0;
    UTF16String mEntryPointName;
};

// The category a legacy plug-in gives, renamed for the UI language (old
// names of the categories per language); other languages keep it.
UTF16String NormalizeLegacyCategory(const UTF16String& category, uint16_t primaryLanguage);

// Registry value names of the PiPL's cached form.
inline constexpr char16_t kPiPLRegistryHasPipl[] = u"HasPipl";
inline constexpr char16_t kPiPLRegistryPipl[] = u"Pipl";

} // namespace Zq
