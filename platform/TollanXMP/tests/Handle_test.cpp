// The raw object handle, start and stop, and objects on several threads.
#include <gtest/gtest.h>

#include <thread>

#include "TestSupport.h"

using namespace xmptest;

namespace {
std::string Get(const Meta& m, const char* ns, const char* path)
{
    std::string v;
    if (!m.GetProperty(ns, path, &v, nullptr))
        return "<absent>";
    return v;
}
} // namespace

// A TXMPMeta made from another's handle is the same object both ways; a copy
// shares the object, a Clone does not.
TEST(XmpRawHandle, SharingCopiesAndClones)
{
    Meta owner = Parse(Packet("<dc:format>a</dc:format>"));
    Meta view(owner.GetInternalRef());
    EXPECT_EQ(view.GetInternalRef(), owner.GetInternalRef());
    owner.SetProperty(kXMP_NS_XMP, "Label", "from owner");
    EXPECT_EQ(Get(view, kXMP_NS_XMP, "Label"), "from owner");
    view.SetProperty(kXMP_NS_DC, "format", "from view");
    EXPECT_NE(Serialize(owner).find("<dc:format>from view</dc:format>"), std::string::npos);

    Meta copy = owner;
    copy.SetProperty(kXMP_NS_XMP, "Nickname", "n");
    EXPECT_TRUE(owner.DoesPropertyExist(kXMP_NS_XMP, "Nickname"));
    Meta assigned;
    assigned = owner;
    EXPECT_EQ(assigned.GetInternalRef(), owner.GetInternalRef());

    Meta clone = owner.Clone();
    EXPECT_NE(clone.GetInternalRef(), owner.GetInternalRef());
    EXPECT_EQ(Serialize(clone), Serialize(owner));
    clone.SetProperty(kXMP_NS_XMP, "Rating", "5");
    EXPECT_FALSE(owner.DoesPropertyExist(kXMP_NS_XMP, "Rating"));
    owner.DeleteProperty(kXMP_NS_DC, "format");
    EXPECT_TRUE(clone.DoesPropertyExist(kXMP_NS_DC, "format"));
    EXPECT_THROW(Meta(static_cast<XMPMetaRef>(nullptr)), XMP_Error);
}

// A counted reference keeps the object alive after every TXMPMeta has gone;
// the last release frees it (the sanitizer build checks that nothing leaks).
TEST(XmpRawHandle, CountedReferenceOutlivesTheObjects)
{
    XMPMetaRef raw = nullptr;
    {
        Meta m = Parse(Packet("<dc:format>kept</dc:format>"));
        raw = m.GetInternalRef();
        XMPMeta_IncrementRefCount(raw);
        XMPMeta_IncrementRefCount(raw);
        XMPMeta_DecrementRefCount(raw);
    }
    {
        Meta again(raw);
        EXPECT_EQ(Get(again, kXMP_NS_DC, "format"), "kept");
        XMPMeta_DecrementRefCount(raw); // again still holds it
        EXPECT_EQ(Get(again, kXMP_NS_DC, "format"), "kept");
    }
    // Take and release as the buffer provider does around a serialisation.
    Meta provider = Parse(Packet("<xmp:Label>x</xmp:Label>"));
    XMPMetaRef handle = provider.GetInternalRef();
    XMPMeta_IncrementRefCount(handle);
    std::string packet = Serialize(Meta(handle));
    XMPMeta_DecrementRefCount(handle);
    EXPECT_NE(packet.find("<xmp:Label>x</xmp:Label>"), std::string::npos);
    EXPECT_EQ(Get(provider, kXMP_NS_XMP, "Label"), "x");
    XMPMeta_IncrementRefCount(nullptr);
    XMPMeta_DecrementRefCount(nullptr);
}

// Nothing depends on Initialize: objects made before it and after the last
// Terminate parse, serialise and apply templates; the count never goes below zero.
TEST(XmpStartStop, ObjectsWorkWithoutInitialize)
{
    auto work = [] {
        Meta m = Parse(Packet("<dc:format>a</dc:format><xmp:Label>l</xmp:Label>"));
        Meta t = Parse(Packet("<xmp:Label>t</xmp:Label>"));
        Utils::ApplyTemplate(&m, t, 0x1A);
        EXPECT_EQ(Get(Parse(Serialize(m)), kXMP_NS_XMP, "Label"), "t");
        EXPECT_TRUE(m.DoesPropertyExist(kXMP_NS_DC, "format"));
    };
    EXPECT_EQ(TollanXMP::core::InitializeCount(), 0);
    Meta before = Parse(Packet("<dc:format>early</dc:format>"));
    work();
    EXPECT_TRUE(Meta::Initialize(nullptr, nullptr));
    EXPECT_TRUE(Meta::Initialize(nullptr, nullptr));
    EXPECT_EQ(TollanXMP::core::InitializeCount(), 2);
    EXPECT_EQ(Get(before, kXMP_NS_DC, "format"), "early");
    Meta::Terminate();
    Meta::Terminate();
    Meta::Terminate();
    EXPECT_EQ(TollanXMP::core::InitializeCount(), 0);
    work();
    EXPECT_EQ(Get(Parse(Serialize(before)), kXMP_NS_DC, "format"), "early");
    EXPECT_TRUE(Meta::Initialize());
    EXPECT_EQ(TollanXMP::core::InitializeCount(), 1);
    Meta::Terminate();
}

// Separate objects on different threads at once, each meeting namespaces of
// its own, while the shared tables are read and written.
TEST(XmpThreads, SeparateObjectsOnSeveralThreads)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    std::vector<int> good(kThreads, 0);
    threads.reserve(size_t(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &good] {
            for (int r = 0; r < kRounds; ++r) {
                std::string uri = "http://example.com/thread/" + std::to_string(t) + "/" + std::to_string(r) + "/";
                std::string packet = Packet("<own:value>" + std::to_string(t * 1000 + r) +
                                                "</own:value>"
                                                "<dc:format>f</dc:format>",
                                            "xmlns:own=\"" + uri + "\"");
                try {
                    Meta m = Parse(packet);
                    Meta back = Parse(Serialize(m));
                    std::string v;
                    if (back.GetProperty(uri.c_str(), "value", &v, nullptr) && v == std::to_string(t * 1000 + r))
                        ++good[static_cast<size_t>(t)];
                } catch (const XMP_Error&) {
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[static_cast<size_t>(t)], kRounds) << "thread " << t;
}
