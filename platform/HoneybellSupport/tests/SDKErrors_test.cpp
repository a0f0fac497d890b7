#include "HoneybellSupport/SDKErrors.h"
#include "HoneybellSupport/CurrentProject.h"

#include <gtest/gtest.h>

#include <atomic>

#include "QDR/Listener.h"
#include "QDR/Station.h"

using namespace Zq::SDKErrors;

namespace {

// Reads the buffer from inside the handler, as the batch encoder does.
class BufferReader : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& message) override
    {
        if (!SDKEventBufferChanged::Matches(message))
            return;
        ++notified;
        EventBuffer buffer = GetEventBuffer();
        if (!buffer.empty())
            last = buffer.back();
    }
    int notified = 0;
    Event last;
};

} // namespace

// Each kind of report keeps its last text and becomes the newest event, with
// one announcement on the event station per report.
TEST(SDKErrors, ReportsBecomeEvents)
{
    BufferReader reader;
    ASSERT_TRUE(QDR::StationUtils::AddListener(GetSDKEventStationID(), &reader));

    struct Case {
        void (*set)(const zereviz::UTF16String&);
        zereviz::UTF16String (*get)();
        int32_t type;
        const char16_t* text;
    } cases[] = {
        {SetSDKErrorString, GetSDKErrorString, kSDKEventType_Error, u"Disk full"},
        {SetSDKInfoString, GetSDKInfoString, kSDKEventType_Info, u"Encoding pass 2"},
        {SetSDKWarningString, GetSDKWarningString, kSDKEventType_Warning, u"Odd frame size"},
    };
    int expectedNotifications = 0;
    for (const Case& c : cases) {
        c.set(c.text);
        ++expectedNotifications;
        EXPECT_EQ(c.get(), c.text);
        EXPECT_EQ(reader.notified, expectedNotifications);
        EXPECT_EQ(reader.last, (Event{c.type, u"", c.text, false}));
    }
    EXPECT_EQ(GetSDKErrorString(), u"Disk full");
    QDR::StationUtils::RemoveListener(GetSDKEventStationID(), &reader);
}

// An empty report clears the text but adds no event and announces nothing.
TEST(SDKErrors, EmptyTextClearsWithoutEvent)
{
    SetSDKErrorString(u"first");
    const size_t before = GetEventBuffer().size();
    const uint64_t counted = GetEventCount();
    BufferReader reader;
    QDR::StationUtils::AddListener(GetSDKEventStationID(), &reader);
    SetSDKErrorString(u"");
    EXPECT_EQ(GetSDKErrorString(), u"");
    EXPECT_EQ(GetEventBuffer().size(), before);
    EXPECT_EQ(GetEventCount(), counted);
    EXPECT_EQ(reader.notified, 0);
    QDR::StationUtils::RemoveListener(GetSDKEventStationID(), &reader);
}

// The buffer is bounded: the oldest events go first, the newest stays last.
// The count goes on past the bound.
TEST(SDKErrors, BufferKeepsNewestEvents)
{
    const uint64_t counted = GetEventCount();
    for (size_t i = 0; i < kMaxBufferedEvents + 10; ++i)
        SetSDKInfoString(zereviz::utility::NumberToString(uint64_t(i)));
    EXPECT_EQ(GetEventCount(), counted + kMaxBufferedEvents + 10);
    EventBuffer buffer = GetEventBuffer();
    ASSERT_EQ(buffer.size(), kMaxBufferedEvents);
    EXPECT_EQ(buffer.front().description, zereviz::utility::NumberToString(uint64_t(10)));
    EXPECT_EQ(buffer.back().description, zereviz::utility::NumberToString(uint64_t(kMaxBufferedEvents + 9)));
}

namespace {
class Counted : public QDR::QDRUnknown {
public:
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (iid == QDR::QDRUnknown::kIID) {
            AddRef();
            *out = this;
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    std::atomic<uint32_t> count{0};
};
} // namespace

// The current project is empty until set, holds one reference while set and
// lets it go when cleared.
TEST(CurrentProject, SetAndClear)
{
    EXPECT_FALSE(Zq::GetCurrentProject());
    Counted project;
    Zq::SetCurrentProject(QDR::InterfaceRef<QDR::QDRUnknown>(&project));
    EXPECT_EQ(project.count, 1u);
    EXPECT_EQ(Zq::GetCurrentProject().Get_NoThrow(), &project);
    Zq::SetCurrentProject(nullptr);
    EXPECT_FALSE(Zq::GetCurrentProject());
    EXPECT_EQ(project.count, 0u);
}
