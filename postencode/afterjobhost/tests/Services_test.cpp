/*
 * Tests the services manager and what it hands out by name: error manager, string, log, memory and
 * host services, along with the result table and the exceptions. Most tests acquire a service
 * through the fixture's manager, call it, and compare exact result codes and texts. The manager,
 * error manager, language, directories and module start count are process-wide, so the fixture's
 * teardown puts them back for the next test. Many outputs are preset to odd values such as 99 or
 * '#', which tells a value that was written from one left alone. Whether a returned length counts
 * the terminator differs from call to call, and the tests pin this for each.
 */
#include "TestSupport.h"

#include <afterjobhost/Exceptions.h>
#include <afterjobhost/Module.h>
#include <afterjobhost/Services.h>

#include <QDR/Directory.h>
#include <QDR/Language.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

using namespace Pelorin;
using afterjob_test::ReadFile;

namespace {

// Reads up to the first zero, so the buffer must be terminated.
std::u16string Text(const VUnicode* buffer) { return std::u16string(buffer); }

// A process-wide services manager for one test.
class ServicesTest : public afterjob_test::HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        mManager = CVServicesManager::Create();
        // Without a manager set for the process, acquiring the error manager gives null, as
        // NoneWithoutAProcessManager shows.
        SetProcessServicesManager(mManager);
    }
    void TearDown() override
    {
        QDR::DirectoryRegistry::ResetDirectories();
        QDR::SetLanguageString(u"");
        // Tests may start the module many times without stopping it, LanguageIndexPerStart once
        // per language, so this stops it until the count is 0.
        while (AfterJobHost::GetStartCount() > 0)
            AfterJobHost::Terminate();
        // Needed even after the loop, because a test can create the error manager without ever
        // starting the module. It goes while the process manager is still set and not yet
        // released.
        DestroyProcessErrorManager();
        SetProcessServicesManager(nullptr);
        mManager->Release();
        HomeTest::TearDown();
    }

    IVErrorManager* ErrorManager()
    {
        void* out = nullptr;
        EXPECT_EQ(mManager->AcquireService(kVErrorManagerServiceName, 0, &out), 0u);
        return static_cast<IVErrorManager*>(out);
    }

    // Asks twice, first with a null buffer for the length, then for the text. The length leaves
    // out the terminator, hence the extra element. The '#' filling makes the check of
    // buffer[length] prove that the terminator was really written.
    std::u16string ErrorText(IVErrorManager* errors, VResult code)
    {
        VUInt32 length = 0;
        EXPECT_EQ(errors->GetErrorString(code, &length, nullptr), 0u);
        std::vector<VUnicode> buffer(length + 1, u'#');
        EXPECT_EQ(errors->GetErrorString(code, &length, buffer.data()), 0u);
        EXPECT_EQ(buffer[length], 0);
        return Text(buffer.data());
    }

    CVServicesManager* mManager = nullptr;
};

// Global because the hook is a plain function pointer with no context argument. A test that uses
// it must clear it first.
std::vector<std::pair<std::string, VUInt32>> gHookCalls;
VUInt32 RecordingHook(const char* name, VUInt32 version, void** service)
{
    gHookCalls.emplace_back(name, version);
    // Passes the request on, so the manager behaves as it does with the real hook installed.
    return PostEncoderServiceHook(name, version, service);
}

} // namespace

TEST(ResultTable, RowsHaveUniqueCodesAndWellFormedKeys)
{
    std::size_t count = 0;
    const AfterJobHost::ResultRow* rows = AfterJobHost::GetResultTable(&count);
    ASSERT_EQ(count, 129u);
    // The first row doubles as the fallback: a code that is not in the table gets this row's key,
    // as the last check shows.
    EXPECT_EQ(rows[0].code, 0xFFFFFFFFu);
    std::set<VResult> codes;
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].key);
        // insert reports false for a code already present, so a duplicated row fails here under
        // its own key.
        EXPECT_TRUE(codes.insert(rows[i].code).second);
        const std::string_view key = rows[i].key;
        EXPECT_TRUE(key.starts_with("$$$/QVT/TranscoderEngine/") || key.starts_with("$$$/QVT/QVTFoundation/Caching/") ||
                    key.starts_with("$$$/QVT/FTP/"));
        // A key has the form "$$$/path=text", and the text after '=' must not be empty.
        const auto eq = key.find('=');
        ASSERT_NE(eq, std::string_view::npos);
        EXPECT_LT(eq + 1, key.size());
    }
    EXPECT_EQ(std::string_view(AfterJobHost::FindResultKey(0x12345678)), rows[0].key);
}

TEST(Exceptions, CodesAndTexts)
{
    try {
        // Thrown as the derived type and caught as the base, so the code and text must both be
        // reachable through the base.
        throw QVT::QVTNullArgumentException();
    } catch (const QVT::QVTVRException& e) {
        EXPECT_EQ(e.code, 0xC0080001u);
        EXPECT_STREQ(e.what(), "NULL Argument error");
    }
    EXPECT_EQ(QVT::QVTVRException(0).code, 0u);
    // The base classes give their class name as the text, and the code does not appear in it.
    EXPECT_STREQ(QVT::QVTVRException(5).what(), "class QVT::QVTVRException");
    EXPECT_STREQ(QVT::QVTException().what(), "class QVT::QVTException");
}

TEST_F(ServicesTest, ErrorManagerTexts)
{
    IVErrorManager* errors = ErrorManager();
    ASSERT_NE(errors, nullptr);
    void* again = nullptr;
    mManager->AcquireService(kVErrorManagerServiceName, 0, &again);
    // Acquiring twice gives the same object, since there is one error manager per process.
    EXPECT_EQ(again, errors);
    // Even the IVUnknown id is refused. The output held the manager's address before the call, so
    // the null below was written by it.
    EXPECT_EQ(errors->QueryInterface(IID_IVUnknown, &again), 0x400D0001u);
    EXPECT_EQ(again, nullptr);

    // A custom text replaces the table text for this code alone, so 0xC00C0002 keeps its own.
    // Setting the error again with a null text brings the table text back.
    errors->SetError(0xC00C0001, 0, 0, u"my own text");
    EXPECT_EQ(errors->GetLastError(), 0xC00C0001u);
    EXPECT_EQ(ErrorText(errors, 0xC00C0001), u"my own text");
    EXPECT_EQ(ErrorText(errors, 0xC00C0002), u"File IO Read Error!");
    errors->SetError(0xC00C0001, 0, 0, nullptr);
    EXPECT_EQ(ErrorText(errors, 0xC00C0001), u"File IO Open Error!");

    // The first code is not in the table and gets the fallback text. The others check that the
    // full texts come through unchanged.
    const struct {
        VResult code;
        const char16_t* text;
    } cases[] = {
        {0x12345678, u"Unknown Error!"},
        {0xC0060001, u"Profile Not Found!"},
        {0xC0060002, u"Profile File Invalid!"},
        {0xC0160001, u"Could not upload the encoded file.Please check the connection settings and try again later."},
        {0xC00C000A, u"Some of the required components could not be found. Try reinstalling the application."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText(errors, c.code), c.text) << std::hex << c.code;
    EXPECT_EQ(errors->GetErrorSeverity(0x12345678), 1u);
    // The version is checked on release too, and so is the address of the pointer. That pointer is
    // still null from the QueryInterface above, and releasing null with the right version returns
    // 0.
    EXPECT_EQ(mManager->ReleaseService(kVErrorManagerServiceName, 1, &again), 0xC0090002u);
    EXPECT_EQ(mManager->ReleaseService(kVErrorManagerServiceName, 0, nullptr), 0xC0090003u);
    EXPECT_EQ(mManager->ReleaseService(kVErrorManagerServiceName, 0, &again), 0u);
}

// Handed back after the module stopped (as a script's objects are at the
// script host's end), the gone error manager is not called.
TEST_F(ServicesTest, ErrorManagerReleasedAfterTheModuleStops)
{
    void* errors = ErrorManager();
    ASSERT_NE(errors, nullptr);
    // The pointer in errors dangles from here on, so the release below has to work without using
    // it.
    DestroyProcessErrorManager();
    EXPECT_EQ(mManager->ReleaseService(kVErrorManagerServiceName, 0, &errors), 0u);
    // A new one is made for the next caller.
    IVErrorManager* again = ErrorManager();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetErrorSeverity(1), 1u);
}

TEST(ErrorManager, NoneWithoutAProcessManager)
{
    CVServicesManager* local = CVServicesManager::Create();
    // A non-null start value proves that null is written. The call still returns 0, so callers
    // have to check the pointer as well as the result.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(local->AcquireService(kVErrorManagerServiceName, 0, &out), 0u);
    EXPECT_EQ(out, nullptr);
    local->Release();
}

TEST_F(ServicesTest, StringService)
{
    void* out = nullptr;
    ASSERT_EQ(mManager->AcquireService(kVStringServiceName, 0, &out), 0u);
    auto* strings = static_cast<QVTZStringService*>(out);
    // Usage counts the string services handed out and not yet released. It is back to 0 after the
    // release at the end.
    EXPECT_EQ(mManager->GetUsage().strings, 1u);
    EXPECT_EQ(strings->LoadDictionary(u"/nowhere"), 0xC00D0007u);
    // The length pointer is required, while the buffer may be null to ask for the size.
    EXPECT_EQ(strings->GetString("$$$/A/B=Hello", nullptr, nullptr), 0xC0010003u);
    VUInt32 length = 0;
    EXPECT_EQ(strings->GetString("$$$/A/B=Hello", nullptr, &length), 0u);
    // Five letters and the terminator. Unlike the error manager's length, this one can be used as
    // the buffer size directly. The text comes from the part of the key after '='.
    EXPECT_EQ(length, 6u);
    VUnicode buffer[6];
    EXPECT_EQ(strings->GetString("$$$/A/B=Hello", buffer, &length), 0u);
    EXPECT_EQ(Text(buffer), u"Hello");
    std::u16string result;
    // Localize returns the string it was given, so the call can be used inside an expression.
    EXPECT_EQ(&strings->Localize(result, "$$$/A/C=World"), &result);
    EXPECT_EQ(result, u"World");
    EXPECT_EQ(mManager->ReleaseService(kVStringServiceName, 0, &out), 0u);
    EXPECT_EQ(mManager->GetUsage().strings, 0u);
}

TEST_F(ServicesTest, LogFileLines)
{
    void* out = nullptr;
    ASSERT_EQ(mManager->AcquireService(kVLogServiceName, 0, &out), 0u);
    auto* log = static_cast<VLogService*>(out);
    EXPECT_EQ(log->CreateLogFile(nullptr), nullptr);
    // A folder that does not exist is not created, and the caller gets null.
    EXPECT_EQ(log->CreateLogFile((mHome / "missing" / "x.log").u16string().c_str()), nullptr);

    const auto path = mHome / "run.log";
    IVLogFileWriter* writer = log->CreateLogFile(path.u16string().c_str());
    ASSERT_NE(writer, nullptr);
    // A new writer has mask 0 and drops every line, yet returns 0. Nothing is written until
    // SetLevelMask is called.
    EXPECT_EQ(writer->WriteLine(u"nothing", 0xFFFFFFFF, nullptr), 0u); // mask 0
    EXPECT_EQ(writer->WriteLine(nullptr, 1, nullptr), 0xC0080001u);
    EXPECT_EQ(writer->GetLevelMask(nullptr), 0xC0080001u);
    writer->SetLevelMask(0x2);
    // A line is written when its level shares a bit with the mask: 0x1 & 0x2 is 0 and is dropped,
    // 0x3 & 0x2 is 2 and is written.
    EXPECT_EQ(writer->WriteLine(u"other level", 0x1, nullptr), 0u);
    writer->SetIndent(2);
    EXPECT_EQ(writer->WriteLine(u"t", 0x3, u"p"), 0u);
    // The writer is released before the file is read, so nothing can still be held back in it.
    writer->Release();
    const std::string bytes = ReadFile(path);
    // Two indent tabs, the prefix, the text and CR LF, six UTF-16LE units with no byte order mark.
    // The length of 12 is given because the literal contains zero bytes and would otherwise end at
    // the first.
    EXPECT_EQ(bytes, std::string("\t\0\t\0p\0t\0\r\0\n\0", 12));

    // Opening the same path starts the file afresh: the text expected below has nothing from the
    // first writer.
    IVLogFileWriter* second = log->CreateLogFile(path.u16string().c_str());
    ASSERT_NE(second, nullptr);
    void* face = nullptr;
    EXPECT_EQ(second->QueryInterface(IID_IVLogFileWriter, &face), 0u);
    EXPECT_EQ(face, static_cast<void*>(second));
    // Gives back the reference that QueryInterface added. The writer stays alive on the one from
    // CreateLogFile and is used further below.
    second->Release();
    EXPECT_EQ(second->QueryInterface(IID_IVProperty, &face), 0x400D0001u);
    second->SetLevelMask(1);
    second->WriteLine(u"Grüße", 1, u"» ");
    // Writes one tab with no line end, and the next call adds the CR LF, which makes the second
    // line of the expected text.
    second->WriteIndents(1);
    second->WriteNewLines(1);
    second->Release();
    // iconv fails on malformed UTF-16, so its exit status checks the encoding and the comparison
    // checks the non-ASCII letters.
    const std::string command = "iconv -f UTF-16LE -t UTF-8 '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char chunk[256];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        text.append(chunk, n);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(text, "» Grüße\r\n\t\r\n");
    EXPECT_EQ(mManager->ReleaseService(kVLogServiceName, 0, &out), 0u);
    EXPECT_EQ(out, nullptr);
}

TEST(CustomData, TextsAndCopies)
{
    VCustomData data;
    // The stale 9 must be overwritten with 0 when no name has been set.
    VUInt32 length = 9;
    data.GetName(nullptr, &length);
    EXPECT_EQ(length, 0u);
    data.SetName(u"name");
    data.SetData(u"value");
    VCustomData copy;
    copy = data;
    // Assigning to itself must not free the texts before they are copied.
    copy = copy;
    // Clears the source after the copy, so the checks on the copy fail if the two share storage.
    data.SetName(nullptr);
    VUnicode buffer[8];
    // The length goes in as 0 and the whole name is still written, so it is an output and not a
    // capacity. It leaves out the terminator.
    copy.GetName(buffer, &length);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Text(buffer), u"name");
    copy.GetData(buffer, &length);
    EXPECT_EQ(Text(buffer), u"value");
    data.GetName(buffer, &length);
    EXPECT_EQ(length, 0u);
    // A cleared name still gives a terminated empty string.
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(ServicesTest, NamesVersionsAndHook)
{
    gHookCalls.clear();
    mManager->SetServiceHook(RecordingHook);
    VServiceHook hook = nullptr;
    mManager->GetServiceHook(&hook);
    EXPECT_EQ(hook, &RecordingHook);

    void* out = reinterpret_cast<void*>(0x1234);
    // An unknown name leaves the output untouched, so the caller's pointer keeps its old value.
    EXPECT_EQ(mManager->AcquireService("pelq host service", 0, &out), 0xC0090001u);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    out = nullptr;
    EXPECT_EQ(mManager->AcquireService(kVHostServiceName, 3, &out), 0xC0090002u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mManager->AcquireService(kVMemoryServiceName, 0, nullptr), 0xC0090003u);
    EXPECT_EQ(mManager->AcquireService(kVMemoryServiceName, 1, &out), 0xC0090002u);
    EXPECT_EQ(mManager->ReleaseService("Unknown", 0, &out), 0xC0090001u);
    // The hook sees the four acquires above, even those refused for their version or a null
    // output. The release of an unknown name does not reach it. Entry 1 is the host request with
    // version 3.
    ASSERT_EQ(gHookCalls.size(), 4u);
    EXPECT_EQ(gHookCalls[1], std::make_pair(std::string(kVHostServiceName), 3u));

    // The host service accepts versions 0 to 2, whereas the memory service above already refuses
    // 1.
    for (VUInt32 version : {0u, 1u, 2u}) {
        ASSERT_EQ(mManager->AcquireService(kVHostServiceName, version, &out), 0u);
        EXPECT_EQ(mManager->GetUsage().host, 1u);
        // The host service is released despite version 7, unlike the error manager, which insists
        // on a matching version. The usage of 1 in each round and 0 after the loop shows that the
        // release took effect.
        mManager->ReleaseService(kVHostServiceName, 7, &out);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(mManager->GetUsage().host, 0u);
    EXPECT_EQ(mManager->QueryInterface(IID_IVUnknown, &out), 0x400D0001u);
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(mManager->AcquireService(kVMemoryServiceName, 0, &out), 0u);
    auto* memory = static_cast<VMemoryService*>(out);
    void* block = memory->Allocate(64);
    ASSERT_NE(block, nullptr);
    // Writes the whole block, so an allocation that is too small can show up in a memory checker
    // or on Free.
    std::memset(block, 0xAB, 64);
    memory->Free(block);
    EXPECT_EQ(memory->QueryStatus(), 0u);
    mManager->ReleaseService(kVMemoryServiceName, 0, &out);
}

TEST_F(ServicesTest, DefaultHostTable)
{
    VHostService t;
    // Fills the table without any hook. The hook's replacements are tested in HookedHostEntries.
    FillDefaultHostService(&t);
    VUInt32 value = 7, other = 7;
    EXPECT_EQ(t.GetExecutableName(nullptr, &value), 0u);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(t.GetLanguage(&value, &other), 0u);
    EXPECT_EQ(other, 0u);
    // Entries without a real default return one of two codes, 0x400D0003 or 0x400D0004, and each
    // entry must keep its own.
    EXPECT_EQ(t.Reserved12(nullptr, nullptr, nullptr), 0x400D0003u);
    EXPECT_EQ(t.GetCacheFolder(nullptr, &value), 0x400D0003u);
    EXPECT_EQ(t.GetFiltersFolder(nullptr, &value), 0x400D0004u);
    // This entry is null in the default table and not a stub, so code using an unhooked table must
    // test it before calling.
    EXPECT_EQ(t.GetPostEncodeFolder, nullptr);
    EXPECT_EQ(t.GetReadersFolder(nullptr, &value), 0x400D0004u);
    EXPECT_EQ(t.GetFolderByKind(0, nullptr, &value), 0x400D0004u);
    unsigned char byte = 9;
    EXPECT_EQ(t.IsHostApplication(&byte), 0u);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(t.IsSupportedHost(&byte), 0u);
    EXPECT_EQ(byte, 1);
    value = 5;
    EXPECT_EQ(t.Reserved22(nullptr, nullptr, &value), 0x400D0004u);
    EXPECT_EQ(value, 0u);
    // For option 0 the value is the size of the output and must be 1, so the 2 below is refused.
    // Option 1 accepts null for both pointers.
    value = 1;
    byte = 9;
    EXPECT_EQ(t.QueryOption(1, nullptr, nullptr), 0u);
    EXPECT_EQ(t.QueryOption(0, &byte, &value), 0u);
    EXPECT_EQ(byte, 0);
    value = 2;
    EXPECT_EQ(t.QueryOption(0, &byte, &value), 0xC0080003u);
    TimeUtils::VSystemTime now{};
    EXPECT_EQ(t.GetSystemTime(&now), 0u);
    EXPECT_GE(now.year, 2024);
    VUInt32 root = 0, length = 64;
    VUnicode path[64];
    EXPECT_EQ(t.GetRegistryRoot(&root, path, &length), 0u);
    EXPECT_EQ(Text(path), u"SOFTWARE\\Tollan\\Cutwell\\7.0\\");
}

TEST_F(ServicesTest, HookedHostEntries)
{
    mManager->SetServiceHook(PostEncoderServiceHook);
    void* out = nullptr;
    ASSERT_EQ(mManager->AcquireService(kVHostServiceName, 0, &out), 0u);
    auto* t = static_cast<VHostService*>(out);

    VUInt32 length = 0;
    EXPECT_EQ(t->GetExecutableName(nullptr, &length), 0u);
    // The executable name's length leaves out the terminator, 18 for this name, so one more
    // element is needed. The folder entries below count it in.
    std::vector<VUnicode> name(length + 1);
    EXPECT_EQ(t->GetExecutableName(name.data(), &length), 0u);
    EXPECT_EQ(Text(name.data()), u"afterjobhost_tests");
    EXPECT_EQ(length, 18u);

    // The directories are registered without a trailing slash, and the entries have to add one.
    const auto app = (mHome / "app").u16string();
    QDR::DirectoryRegistry::RegisterDirectory(u"application", app);
    QDR::DirectoryRegistry::RegisterDirectory(u"QVT.writers", app + u"/w");
    QDR::DirectoryRegistry::RegisterDirectory(u"QVT.codecs", app + u"/c");
    QDR::DirectoryRegistry::RegisterDirectory(u"QVT.systempresets", app + u"/s");
    QDR::DirectoryRegistry::RegisterDirectory(u"QVT.filters", app + u"/f");
    QDR::DirectoryRegistry::RegisterDirectory(u"QVT.postencode", app + u"/pe");
    QDR::DirectoryRegistry::RegisterDirectory(u"QVT.core.dictionary", app + u"/d");
    QDR::DirectoryRegistry::RegisterDirectory(u"QVT.cliprecap", app + u"/r");
    using Entry = VResult (*)(VUnicode*, VUInt32*);
    // The entries are plain function pointers with no object argument, so one loop can call them
    // all. Nothing is registered for the cache and readers folders, which are expected under the
    // application folder.
    const struct {
        Entry entry;
        std::u16string expected;
    } folders[] = {
        {t->GetApplicationFolder, app + u"/"},
        {t->GetWritersFolder, app + u"/w/"},
        {t->GetCodecsFolder, app + u"/c/"},
        {t->GetSystemPresetsFolder, app + u"/s/"},
        {t->GetFiltersFolder, app + u"/f/"},
        {t->GetPostEncodeFolder, app + u"/pe/"},
        {t->GetCacheFolder, app + u"/MediaIO/cache/"},
        {t->GetReadersFolder, app + u"/MediaIO/readers/"},
    };
    for (const auto& f : folders) {
        SCOPED_TRACE(std::string(f.expected.begin(), f.expected.end()));
        length = 0;
        ASSERT_EQ(f.entry(nullptr, &length), 0u);
        // Here the length includes the terminator, so it is the buffer size as it stands.
        EXPECT_EQ(length, f.expected.size() + 1);
        std::vector<VUnicode> buffer(length);
        ASSERT_EQ(f.entry(buffer.data(), &length), 0u);
        EXPECT_EQ(Text(buffer.data()), f.expected);
    }
    const std::u16string byKind[] = {app + u"/", u"", app + u"/d/", app + u"/r/"};
    for (VUInt32 kind = 0; kind < 4; ++kind) {
        length = 99;
        VUnicode buffer[256] = {u'#', 0};
        // Kind 1 has no folder. Its call must leave both the length and the buffer as they were,
        // which the 99 and the '#' make visible.
        if (kind == 1) {
            EXPECT_EQ(t->GetFolderByKind(kind, buffer, &length), 0x400D0004u);
            EXPECT_EQ(length, 99u);
            EXPECT_EQ(buffer[0], u'#');
            continue;
        }
        EXPECT_EQ(t->GetFolderByKind(kind, buffer, &length), 0u);
        EXPECT_EQ(Text(buffer), byKind[kind]);
    }

    const std::u16string key = u"SOFTWARE\\Tollan\\Reelmill\\1.x\\TestClient\\";
    // Tries no room, too little room and an exact fit, which is 41 for this key of 40 characters.
    // All three return 0 and report 41, but the text is written only when it fits. A caller must
    // compare the length with its capacity, because the result code does not tell.
    for (VUInt32 capacity : {0u, 10u, static_cast<VUInt32>(key.size() + 1)}) {
        VUnicode buffer[64] = {u'#', 0};
        VUInt32 root = 0;
        length = capacity;
        EXPECT_EQ(t->GetRegistryRoot(&root, buffer, &length), 0u);
        EXPECT_EQ(root, 0x80000002u);
        EXPECT_EQ(length, key.size() + 1);
        EXPECT_EQ(Text(buffer), capacity > key.size() ? key : u"#") << capacity;
    }
    unsigned char byte = 0;
    EXPECT_EQ(t->IsHostApplication(&byte), 0u);
    // The default table answers 0 here, so this shows that the hook's entry is in place.
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(t->IsSupportedHost(&byte), 0u);
    EXPECT_EQ(byte, 1);
    mManager->ReleaseService(kVHostServiceName, 0, &out);
}

TEST_F(ServicesTest, LanguageIndexPerStart)
{
    // Languages without an index of their own give 0. Brazilian Portuguese has 11 but European
    // Portuguese has 0, so the region counts there.
    const struct {
        const char16_t* language;
        VUInt32 index;
    } cases[] = {
        {u"de_DE", 1},  {u"es_ES", 2},  {u"fr_FR", 3},  {u"ja_JP", 4},  {u"it_IT", 5},  {u"sv_SE", 6},
        {u"nl_NL", 7},  {u"cs_CZ", 8},  {u"ko_KR", 9},  {u"pl_PL", 10}, {u"pt_BR", 11}, {u"ru_RU", 12},
        {u"tr_TR", 13}, {u"zh_CN", 14}, {u"zh_TW", 15}, {u"pt_PT", 0},  {u"en_US", 0},  {u"en_GB", 0},
    };
    mManager->SetServiceHook(PostEncoderServiceHook);
    void* out = nullptr;
    ASSERT_EQ(mManager->AcquireService(kVHostServiceName, 0, &out), 0u);
    auto* t = static_cast<VHostService*>(out);
    for (const auto& c : cases) {
        QDR::SetLanguageString(c.language);
        // The index is taken over at every start, even a nested one, so the language has to be set
        // first. The table acquired before the loop returns the new index each time.
        AfterJobHost::Initialize();
        VUInt32 index = 99, sub = 99;
        EXPECT_EQ(t->GetLanguage(&index, &sub), 0u);
        EXPECT_EQ(index, c.index) << std::string(c.language, c.language + 5);
        EXPECT_EQ(sub, 0u);
    }
    // Czech with the default sublanguage gives the same 8 as cs_CZ, so this language needs no
    // particular region.
    EXPECT_EQ(AfterJobHost::ComputeLanguageIndex(QDR::MakeLanguageID(QDR::kLanguage_Czech, QDR::kSubLanguage_Default)),
              8u);
    mManager->ReleaseService(kVHostServiceName, 0, &out);
}

TEST_F(ServicesTest, LastStopDestroysTheErrorManager)
{
    AfterJobHost::Initialize();
    AfterJobHost::Initialize();
    ASSERT_NE(ErrorManager(), nullptr);
    AfterJobHost::Terminate();
    // Passing false asks for the manager without creating one, otherwise the check after the
    // second stop could not get null. The first stop only lowers the start count.
    EXPECT_NE(GetProcessErrorManager(false), nullptr);
    AfterJobHost::Terminate();
    EXPECT_EQ(GetProcessErrorManager(false), nullptr);
    // No string service may stay in use once the error manager is gone.
    EXPECT_EQ(mManager->GetUsage().strings, 0u);
}
