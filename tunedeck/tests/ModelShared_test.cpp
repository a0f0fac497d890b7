// The library's shared model types: the exception family, its separation
// from the post-encode host's copy, the counted base and the result codes.
#include <cstring>

#include "support/ModelDoubles.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/IVUnknown.h"

namespace tdtest {

uint32_t AfterJobHostNullArgumentCode();

namespace {

// Both libraries' null-argument errors in one process keep their codes.
TEST(ModelShared, NullArgumentCodesStayApart)
{
    EXPECT_EQ(AfterJobHostNullArgumentCode(), 0xC0080001u);
    try {
        throw QVT::QVTNullArgumentException();
    } catch (const QVT::QVTVRException& e) {
        EXPECT_EQ(e.code, 0xA01501F6u);
        EXPECT_STREQ(e.what(), "NULL Argument error");
    }
    EXPECT_EQ(AfterJobHostNullArgumentCode(), 0xC0080001u);
    EXPECT_STREQ(QVT::QVTException().what(), "class QVT::QVTException");
    EXPECT_STREQ(QVT::QVTVRException(0).what(), "class QVT::QVTVRException");
    EXPECT_EQ(QVT::QVTVRException(0).code, 0u);
}

// The key-carrying errors keep their keys through copies and the family.
TEST(ModelShared, MessageKeyErrors)
{
    const std::pair<QVT::QVTMsgIDException, const char*> rows[] = {
        {QVT::CantSaveToSelectedPreset(), "$$$/QVTTuneDeck/PresetCantSave=You cannot save to the current preset."},
        {QVT::CantSaveToSystemPreset(),
         "$$$/QVTTuneDeck/PresetSystemCantSave=The selected preset is a system preset. It cannot be overwritten."},
        {QVT::CantDeleteSystemPreset(),
         "$$$/QVTTuneDeck/PresetSystemCantDelete=The selected preset is a system preset. It cannot be deleted."},
        {QVT::CantRemoveAllMedia(), "$$$/QVTTuneDeck/MediaMissing=At least one media must be selected."},
        {QVT::InvalidPresetFile(),
         "$$$/QVTTuneDeck/PresetInvalid=The selected file does not appear to be a valid preset."},
    };
    for (const auto& [error, key] : rows)
        EXPECT_STREQ(error.GetMessageKey(), key);
    try {
        throw QVT::InvalidPresetFile();
    } catch (const QVT::QVTException& e) {
        EXPECT_NE(dynamic_cast<const QVT::QVTMsgIDException*>(&e), nullptr);
    }
    QVT::QVTMessageException empty(nullptr);
    EXPECT_TRUE(empty.GetMessage().empty());
    QVT::MaxTargetExceeded limit(10, u"Audiences");
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy's message is what is tested
    QVT::MaxTargetExceeded copy(limit);
    EXPECT_EQ(copy.GetMessage(), u"You cannot add more than 10 Audiences.");
    const QVT::QVTMessageException& base = copy;
    EXPECT_EQ(base.GetMessage(), u"You cannot add more than 10 Audiences.");
    EXPECT_EQ(QVT::PresetDeleteError(u"Mine").GetMessage(), u"Mine");
}

class Counted : public QVT::IVUnknownImpl<QVT::IVUnknown> {
public:
    static constexpr QDR::IID kOwnIID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    explicit Counted(int& destroyed) : mDestroyed(destroyed) {}
    ~Counted() override { ++mDestroyed; }

protected:
    void* QueryOwnInterface(const QDR::IID& iid) override { return iid == kOwnIID ? this : nullptr; }

private:
    int& mDestroyed;
};

// The counted base: starts at one, answers its IDs with a reference, null
// and unknown IDs with their codes, and goes at zero.
TEST(ModelShared, CountedBase)
{
    int destroyed = 0;
    auto* object = new Counted(destroyed);
    EXPECT_EQ(object->QueryInterface(QVT::IVUnknown::kIID, nullptr), 0xA01501F6u);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(object->QueryInterface(QDR::IID{9, 9, 9, {}}, &out), 0xA0150228u);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(object->QueryInterface(QVT::IVUnknown::kIID, &out), 0u);
    EXPECT_EQ(out, static_cast<QVT::IVUnknown*>(object));
    EXPECT_EQ(object->QueryInterface(Counted::kOwnIID, &out), 0u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(QVT::IVUnknown::kIID,
              (QDR::IID{0x32849172, 0x11D6, 0x4014, {0x9F, 0x64, 0xDA, 0xD7, 0x74, 0x9C, 0x18, 0x1D}}));
}

} // namespace
} // namespace tdtest
