#include "transcodecore/relaytalk/Identity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "QDR/RegistryKey.h"
#include "RelaytalkTestSupport.h"
#include "Win32/Crypto.h"

using RelaytalkUtils::kIdentityKey;

namespace {

class Identity : public RelaytalkTest::HomeFixture {
protected:
    void TearDown() override
    {
        RelaytalkUtils::releaseIdentity();
        Win32::SetCryptoProviderFailsForTesting(false);
        HomeFixture::TearDown();
    }
};

bool isUpperHex(const std::string& s)
{
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// On a new profile the user ID is made first, so the digest key stays absent.
TEST_F(Identity, EmptyStoreCreatesUserIdOnly)
{
    RelaytalkUtils::loadIdentity();
    std::string id = RelaytalkUtils::userId().text();
    EXPECT_GE(id.size(), 16u);
    EXPECT_LE(id.size(), 32u);
    EXPECT_TRUE(isUpperHex(id)) << id;
    EXPECT_TRUE(RelaytalkUtils::hashKey().isEmpty());

    QDR::RegistryKey key;
    ASSERT_EQ(key.Open(QDR::kRegistryRoot_User, kIdentityKey), QDR::kSuccess);
    zereviz::UTF16String stored;
    ASSERT_GE(key.GetValue(u"UserID", stored), 0);
    EXPECT_EQ(std::string(ZjqObjects::SoString(stored.c_str(), -1).text()), id);
    EXPECT_LT(key.GetValue(u"MD5ID", stored), 0);
    // The same ID comes back once cached.
    EXPECT_EQ(RelaytalkUtils::userId(), id.c_str());
}

// A value of up to 40 bytes is cached; a longer one is read on every use.
TEST_F(Identity, LongValuesAreNotCached)
{
    struct {
        size_t length;
        bool cached;
    } cases[] = {{40, true}, {41, false}};
    for (const auto& c : cases) {
        RelaytalkUtils::releaseIdentity();
        QDR::RegistryKey key;
        key.Create(QDR::kRegistryRoot_User, kIdentityKey);
        std::u16string value(c.length, u'A');
        ASSERT_EQ(key.SetValue(u"UserID", value), QDR::kSuccess);
        RelaytalkUtils::loadIdentity();
        EXPECT_EQ(RelaytalkUtils::userId().length(), int32_t(c.length));
        ASSERT_EQ(key.SetValue(u"UserID", u"CHANGED"), QDR::kSuccess);
        EXPECT_EQ(RelaytalkUtils::userId() == "CHANGED", !c.cached) << c.length;
    }
}

// The digest key stays whatever another application stored.
TEST_F(Identity, ExistingDigestKeyIsRead)
{
    QDR::RegistryKey key;
    key.Create(QDR::kRegistryRoot_User, kIdentityKey);
    key.SetValue(u"MD5ID", u"0123ABCD");
    RelaytalkUtils::loadIdentity();
    EXPECT_EQ(RelaytalkUtils::hashKey(), "0123ABCD");
    // The key existed without a user ID: nothing is added to it.
    EXPECT_TRUE(RelaytalkUtils::userId().isEmpty());
}

// Without a provider the token, and so the created value, is empty.
TEST_F(Identity, MissingProviderGivesEmptyToken)
{
    Win32::SetCryptoProviderFailsForTesting(true);
    RelaytalkUtils::releaseIdentity();
    EXPECT_TRUE(RelaytalkUtils::randomToken().isEmpty());
    EXPECT_TRUE(RelaytalkUtils::readOrCreateToken(u"UserID").isEmpty());
    Win32::SetCryptoProviderFailsForTesting(false);
    std::string token = RelaytalkUtils::randomToken().text();
    EXPECT_GE(token.size(), 16u);
    EXPECT_LE(token.size(), 32u);
}

TEST_F(Identity, SenderIdAndLocale)
{
    std::string pid = std::to_string(::getpid());
    EXPECT_EQ(std::string(RelaytalkUtils::senderId().text()), "localhost:win" + pid);
    struct {
        const char* qvt;
        const char* lang;
        const char* locale;
    } cases[] = {
        {"fr_FR", nullptr, "fr_fr"},
        {nullptr, "de_DE.UTF-8", "de_de"},
        {nullptr, "C", "en_us"},
        {"ja", nullptr, "ja"},
    };
    for (const auto& c : cases) {
        c.qvt ? ::setenv("QVT_LANGUAGE", c.qvt, 1) : ::unsetenv("QVT_LANGUAGE");
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        c.lang ? ::setenv("LANG", c.lang, 1) : ::unsetenv("LANG");
        EXPECT_EQ(std::string(RelaytalkUtils::userLocale().text()), c.locale);
    }
    ::unsetenv("QVT_LANGUAGE");
}

} // namespace
