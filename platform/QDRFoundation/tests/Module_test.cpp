#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FixtureIDs.h"
#include "QDR/ClassStore.h"
#include "QDR/Module.h"
#include "QDR/WeakReference.h"
#include "TestFolder.h"

extern char** environ;

namespace {

using QDR::Module;
using QDR::ModulePtr;
using zereviz::UTF16String;
using zereviz::utility::UTF8to16;

const UTF16String kServer = UTF8to16(QDR_FIXTURE_SERVER);
const UTF16String kPlain = UTF8to16(QDR_FIXTURE_PLAIN);

std::string Bytes(const void* p, uint32_t size) { return std::string(static_cast<const char*>(p), size); }

class ModuleTest : public qdr_test::TestFolder {};

// Resources come out of the file by type and ID while none of the
// library's code runs and the library is never loaded.
TEST_F(ModuleTest, ResourcesReadWithoutLoading)
{
    // In a shared run another test may have loaded the library already.
    void* before = dlopen(QDR_FIXTURE_SERVER, RTLD_NOW | RTLD_NOLOAD);
    if (before)
        dlclose(before);
    unsetenv("QDR_FIXTURE_CODE_RAN");
    ModulePtr module;
    ASSERT_EQ(Module::LoadAsData(kServer, module), QDR::kSuccess) << Module::GetLastErrorText();
    EXPECT_TRUE(module->IsDataOnly());
    EXPECT_EQ(module->GetProcAddress("DllRegisterServer"), nullptr);

    struct Case {
        uint32_t id;
        UTF16String type;
        std::string bytes;
    };
    const Case cases[] = {
        {16000, u"PiPL",
         std::string("\x01\x00"
                     "eMNA\xFF",
                     7)},
        {7, u"TEXT", std::string("mov\0avi", 7)},
        {3, u"TEXT", "first"},
        {1, u"ab", "*"},
    };
    for (const Case& c : cases) {
        uint32_t size = 99;
        const void* p = module->LoadResource(c.id, c.type, size);
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_EQ(Bytes(p, size), c.bytes) << c.id;
        module->ReleaseResource(p);
    }
    uint32_t size = 99;
    EXPECT_EQ(module->LoadResource(8, u"TEXT", size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(module->LoadResource(16000, u"pipl", size), nullptr) << "types compare exactly";
    const void* first = module->LoadResource(u"TEXT", size);
    EXPECT_EQ(Bytes(first, size), "first") << "the lowest ID of a type comes first";
    EXPECT_EQ(module->GetResources().size(), 4u);

    EXPECT_EQ(getenv("QDR_FIXTURE_CODE_RAN"), nullptr);
    if (!before) {
        EXPECT_EQ(dlopen(QDR_FIXTURE_SERVER, RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
}

// A loaded library runs its code, answers exports and its own resources;
// Create finds it again from an address inside it.
TEST_F(ModuleTest, LoadAndCreateFromAddress)
{
    ModulePtr module;
    ASSERT_EQ(Module::Load(kServer, module), QDR::kSuccess) << Module::GetLastErrorText();
    EXPECT_NE(getenv("QDR_FIXTURE_CODE_RAN"), nullptr);
    EXPECT_NE(module->GetNativeModule(), nullptr);
    void* reg = module->GetProcAddress("DllRegisterServer");
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(module->GetProcAddress("NoSuchExport"), nullptr);
    EXPECT_TRUE(module->HasResource(u"PiPL"));

    ModulePtr again;
    ASSERT_EQ(Module::Create(reg, again), QDR::kSuccess);
    EXPECT_EQ(std::filesystem::canonical(QDR_FIXTURE_SERVER),
              std::filesystem::canonical(zereviz::utility::UTF16to8(again->GetPath())));
    EXPECT_EQ(again->GetProcAddress("DllRegisterServer"), reg);
    EXPECT_TRUE(again->HasResource(u"TEXT"));

    ModulePtr none;
    int onStack = 0;
    EXPECT_EQ(Module::Create(&onStack, none), QDR::kResultModuleNotFound);
    EXPECT_FALSE(none);
}

// A bare library name is never looked up on the loader's search path: the
// C library and this very library, both loaded in the process, are not
// found by their bare names.
TEST_F(ModuleTest, BareLibraryNameIsRefused)
{
    for (const char16_t* name : {u"libc.so.6", u"libQDRFoundation.so", u"libdl.so.2"}) {
        ModulePtr module;
        EXPECT_EQ(Module::Load(name, module), QDR::kResultModuleNotFound) << zereviz::utility::UTF16to8(name);
        EXPECT_FALSE(module);
    }
}

// A library without a resource section has no resources, which is not an error.
TEST_F(ModuleTest, LibraryWithoutResources)
{
    for (bool asData : {true, false}) {
        ModulePtr module;
        ASSERT_EQ(asData ? Module::LoadAsData(kPlain, module) : Module::Load(kPlain, module), QDR::kSuccess);
        uint32_t size = 5;
        EXPECT_EQ(module->LoadResource(u"PiPL", size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(module->GetResources().empty());
    }
}

// Files that are not libraries, or damaged ones, give a clear failure and
// never a crash.
TEST_F(ModuleTest, BadFilesGiveClearErrors)
{
    const std::string good = [] {
        std::ifstream in(QDR_FIXTURE_SERVER, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_GT(good.size(), 1000u);

    std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"text", "hello, I am not a library\n"},
        {"head only", good.substr(0, 64)},
        {"no section table", good.substr(0, good.size() / 2)},
    };
    std::string badOffset = good;
    uint64_t huge = ~uint64_t(0) - 8;
    std::memcpy(&badOffset[0x28], &huge, 8); // e_shoff
    files.emplace_back("section table far away", badOffset);
    std::string badRecord = good;
    size_t magic = badRecord.find("QRES");
    ASSERT_NE(magic, std::string::npos);
    badRecord[magic] = 'X';
    files.emplace_back("damaged record", badRecord);
    std::string badSize = good;
    std::memset(&badSize[magic + 12], 0x7F, 4); // size runs past the section
    files.emplace_back("record too long", badSize);

    for (const auto& [name, bytes] : files) {
        WriteText(name, bytes);
        ModulePtr module;
        EXPECT_EQ(Module::LoadAsData(Path16(name), module), QDR::kResultModuleBadFormat) << name;
        EXPECT_FALSE(module) << name;
        EXPECT_FALSE(Module::GetLastErrorText().empty()) << name;
        std::vector<QDR::ResourceCollection::Resource> resources;
        EXPECT_EQ(QDR::ResourceCollection::ReadFromFile(Path16(name), resources), QDR::kResultModuleBadFormat);
        EXPECT_TRUE(resources.empty());
        // The loader itself may still take a library whose resources are
        // damaged; its resources then stay out of reach.
        if (Module::Load(Path16(name), module) == QDR::kSuccess) {
            uint32_t size = 1;
            EXPECT_EQ(module->LoadResource(u"PiPL", size), nullptr) << name;
            EXPECT_EQ(size, 0u);
        } else {
            EXPECT_FALSE(module) << name;
        }
    }
    for (const char* name : {"empty", "text", "head only"}) {
        ModulePtr module;
        EXPECT_EQ(Module::Load(Path16(name), module), QDR::kResultModuleLoadFailed) << name;
    }
    ModulePtr module;
    EXPECT_EQ(Module::Load(Path16("missing.so"), module), QDR::kResultModuleNotFound);
    EXPECT_EQ(Module::LoadAsData(Path16("missing.so"), module), QDR::kResultModuleNotFound);
}

// A copy cut off inside a loadable segment is refused before the system
// loader maps it: the loader would map the missing bytes and fault on the
// first touch of them rather than fail.
TEST_F(ModuleTest, LibraryCutInsideItsSegmentsIsRefused)
{
    std::string good = [] {
        std::ifstream in(QDR_FIXTURE_SERVER, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    Elf64_Ehdr eh;
    ASSERT_GT(good.size(), sizeof eh);
    std::memcpy(&eh, good.data(), sizeof eh);
    uint64_t lastStart = 0, lastEnd = 0;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        ASSERT_LE(eh.e_phoff + (i + 1) * sizeof ph, good.size());
        std::memcpy(&ph, good.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type == PT_LOAD && ph.p_filesz > 0 && ph.p_offset >= lastStart) {
            lastStart = ph.p_offset;
            lastEnd = ph.p_offset + ph.p_filesz;
        }
    }
    ASSERT_GT(lastEnd, lastStart);
    for (uint64_t cut : {lastStart + 16, lastEnd - 1}) {
        const std::string name = "cut at " + std::to_string(cut);
        WriteText(name, good.substr(0, cut));
        ModulePtr module;
        EXPECT_EQ(Module::Load(Path16(name), module), QDR::kResultModuleLoadFailed) << name;
        EXPECT_FALSE(module) << name;
        EXPECT_NE(Module::GetLastErrorText().find("past the end of the file"), std::string::npos) << name;
    }
}

int RunChild()
{
    pid_t pid;
    char* argv[] = {const_cast<char*>(QDR_CLASSSTORE_CHILD), nullptr};
    if (posix_spawn(&pid, QDR_CLASSSTORE_CHILD, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A class recorded through a server's registration export is created in
// this process and again in a new one; once unregistered it is gone.
TEST_F(ModuleTest, ClassStoreAcrossProcesses)
{
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(QDR::ClassStore::CreateInstance(qdr_fixture::kGreeterClassID, qdr_fixture::IGreeter::kIID, &out),
              QDR::kResultClassNotRegisteredInStore);
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(QDR::ClassStore::RegisterServer(kServer), QDR::kSuccess);
    UTF16String path;
    ASSERT_EQ(QDR::ClassStore::FindServerPath(qdr_fixture::kGreeterClassID, path), QDR::kSuccess);
    EXPECT_EQ(std::filesystem::canonical(QDR_FIXTURE_SERVER),
              std::filesystem::canonical(zereviz::utility::UTF16to8(path)));

    auto greeter = QDR::ClassStore::CreateInstanceRef<qdr_fixture::IGreeter>(qdr_fixture::kGreeterClassID);
    ASSERT_TRUE(greeter);
    EXPECT_EQ(greeter->Answer(), 42);
    EXPECT_FALSE(QDR::ClassStore::CreateInstanceRef<QDR::IWeakReferenceCapable>(qdr_fixture::kGreeterClassID));

    EXPECT_EQ(RunChild(), 0);
    ASSERT_EQ(QDR::ClassStore::UnregisterServer(kServer), QDR::kSuccess);
    EXPECT_EQ(RunChild(), 2);

    EXPECT_EQ(QDR::ClassStore::RegisterServer(kPlain), QDR::kResultClassServerFailed);
    EXPECT_EQ(QDR::ClassStore::RegisterServer(Path16("missing.so")), QDR::kResultModuleNotFound);
}

} // namespace
