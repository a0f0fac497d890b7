// The installed-product database over its two text stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

#include "TollanCaps/TollanCaps.h"

namespace {

std::vector<std::string> Strings(const char* const* list)
{
    std::vector<std::string> out;
    for (; list && *list; ++list)
        out.push_back(*list);
    return out;
}

class TollanCapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tollancaps-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::setenv("QVT_INSTALLED_PRODUCTS_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("QVT_INSTALLED_PRODUCTS_DIR");
        std::filesystem::remove_all(dir);
    }
    void Write(const char* file, const std::string& text) { std::ofstream(dir + "/" + file) << text; }
    std::string dir;
};

TEST_F(TollanCapsTest, MissingStoresAreNotMade)
{
    TollanCapsSession* session = reinterpret_cast<TollanCapsSession*>(1);
    EXPECT_EQ(pcdOpenSessionNoCreate(&session), kTollanCapsNoStore);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(capsOpenSession(&session), kTollanCapsNoStore);
    EXPECT_FALSE(std::filesystem::exists(dir + "/domains.txt"));
    uint32_t time = 7;
    EXPECT_NE(pcdGetLastModTime(&time), 0);
    EXPECT_EQ(time, 0u);
    EXPECT_EQ(pcdCloseSession(nullptr), kTollanCapsBadArgument);
}

TEST_F(TollanCapsTest, DomainsByTypeWithTheirKeysInOrder)
{
    Write("domains.txt", "# installed\n"
                         "domain 1 /tollan/relaytalk/gadgetry-3.0\n"
                         "  Path = /opt/gadgetry/gadgetry\n"
                         "DisplayName=Gadgetry = Preview\n"
                         "\n"
                         "domain 2 /other\n"
                         "Key=2\n"
                         "domain 1 {1234}\n"
                         "ZRPConfigPath=/opt/gadgetry/config.xml\n");
    TollanCapsSession* session = nullptr;
    ASSERT_EQ(pcdOpenSessionNoCreate(&session), kTollanCapsOK);
    const char* const* list = nullptr;
    ASSERT_EQ(pcdGetDomainDataSubdomains(session, 1, &list), kTollanCapsOK);
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"/tollan/relaytalk/gadgetry-3.0", "{1234}"}));
    const char* const* keys = nullptr;
    ASSERT_EQ(pcdGetDomainDataKeys(session, 1, "/tollan/relaytalk/gadgetry-3.0", &keys), kTollanCapsOK);
    EXPECT_EQ(Strings(keys), (std::vector<std::string>{"Path", "DisplayName"}));
    const char* value = nullptr;
    ASSERT_EQ(pcdGetDomainData(session, 1, "/tollan/relaytalk/gadgetry-3.0", "DisplayName", &value), kTollanCapsOK);
    EXPECT_STREQ(value, "Gadgetry = Preview");
    EXPECT_EQ(pcdGetDomainData(session, 2, "/tollan/relaytalk/gadgetry-3.0", "Path", &value), kTollanCapsNotFound);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(pcdGetDomainDataSubdomains(session, 5, &list), kTollanCapsNotFound);
    EXPECT_EQ(pcdSetDomainData(session, 1, "/x", "k", "v"), kTollanCapsReadOnly);
    // Earlier answers stay valid while the session is open.
    EXPECT_EQ(Strings(keys), (std::vector<std::string>{"Path", "DisplayName"}));
    // A payload call on a domain session is refused.
    EXPECT_EQ(capsGetPayloads(session, &list), kTollanCapsBadArgument);
    // A store changed while the session is open is read again; what was
    // handed out before stays as it was.
    Write("domains.txt", "domain 1 /tollan/relaytalk/pagewell-8.0\nPath=/opt/p\n");
    ASSERT_EQ(pcdGetDomainDataSubdomains(session, 1, &list), kTollanCapsOK);
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"/tollan/relaytalk/pagewell-8.0"}));
    EXPECT_EQ(Strings(keys), (std::vector<std::string>{"Path", "DisplayName"}));
    EXPECT_EQ(pcdCloseSession(session), kTollanCapsOK);
}

TEST_F(TollanCapsTest, PayloadsAndModificationTimes)
{
    Write("payloads.txt", "payload {1234}\nZRPConfigPath=/opt/g/c.xml\nRelaytalkCode=/tollan/relaytalk/g-1.0\n");
    Write("domains.txt", "");
    ::utimbuf times{1000000, 1234567};
    ASSERT_EQ(::utime((dir + "/payloads.txt").c_str(), &times), 0);
    TollanCapsSession* session = nullptr;
    ASSERT_EQ(capsOpenSession(&session), kTollanCapsOK);
    const char* const* list = nullptr;
    ASSERT_EQ(capsGetCollectionPayloads(session, 4, "VornDataCollectionActingAsADomain", &list), kTollanCapsOK);
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"{1234}"}));
    const char* value = nullptr;
    ASSERT_EQ(capsGetPayloadData(session, "{1234}", 0, "RelaytalkCode", &value), kTollanCapsOK);
    EXPECT_STREQ(value, "/tollan/relaytalk/g-1.0");
    EXPECT_EQ(capsGetPayloadData(session, "{1234}", 0, "RelaytalkCode1", &value), kTollanCapsNotFound);
    EXPECT_EQ(capsCloseSession(session), kTollanCapsOK);
    uint32_t time = 0;
    EXPECT_EQ(capsGetLastModTime(&time), kTollanCapsOK);
    EXPECT_EQ(time, 1234567u);
    // An empty domain store lists nothing: status 8.
    ASSERT_EQ(pcdOpenSessionNoCreate(&session), kTollanCapsOK);
    EXPECT_EQ(pcdGetDomainDataSubdomains(session, 1, &list), kTollanCapsNotFound);
    pcdCloseSession(session);
}

} // namespace
