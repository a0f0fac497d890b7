// The matte image name dialog through the dispatcher.
#include "framewellui/FramewellUI.h"
#include "framewellui/KFFilterImageMatteNameDialogDataExchange.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace Frw::UI;
using qelui::testing::LogEntry;
using qelui::testing::UIDriver;

namespace {

// Runs the matte name dialog against an exchange object that records what the dialog writes back.
// RunMatte passes the object to the dispatcher, the queued answer takes the place of the file
// dialog, and the tests then compare the recorded calls with the driver's log entry. The answer
// must be queued before RunMatte. File names and cancel states are kept in vectors, so a missing
// or repeated call shows as well as a wrong value.
class MatteExchange final : public frwtest::CountedObject, public IKFFilterImageMatteNameDialogDataExchange {
public:
    MatteExchange() : CountedObject({IKFFilterImageMatteNameDialogDataExchange::kIID}) {}
    // Both bases declare the counting methods; forwarding them here makes a reference taken
    // through either base change the same count.
    uint32_t AddRef() override { return CountedObject::AddRef(); }
    uint32_t Release() override { return CountedObject::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        return CountedObject::QueryInterface(iid, out);
    }
    // With two bases the interface lies at its own address inside the object, so the cast must
    // come before the conversion to void*.
    void* Face() override { return static_cast<IKFFilterImageMatteNameDialogDataExchange*>(this); }
    void Reserved0() override { ADD_FAILURE() << "slot not used by the dialog"; }
    void SetFileName(const zereviz::UTF16String& path) override { fileNames.push_back(path); }
    void GetFileTypeDescription(zereviz::UTF16String& out) override { out = description; }
    void Reserved1() override { ADD_FAILURE() << "slot not used by the dialog"; }
    void GetFileTypeExtensions(zereviz::UTF16String& out) override { out = extensions; }
    void Reserved2() override { ADD_FAILURE() << "slot not used by the dialog"; }
    void SetCancelled(bool c) override { cancelled.push_back(c); }

    zereviz::UTF16String description = u"Images", extensions = u"*.png;*.tif";
    std::vector<zereviz::UTF16String> fileNames;
    std::vector<bool> cancelled;
};

// Returns the first file dialog in the log, or null if none was shown, which is why the callers
// assert on it before reading.
const LogEntry* FileDialogEntry()
{
    for (const LogEntry& e : UIDriver::GetLog())
        if (e.kind == LogEntry::Kind::FileDialog)
            return &e;
    return nullptr;
}

bool RunMatte(MatteExchange& m)
{
    // The dispatcher gets the object by its CountedObject base, and the dialog has to reach its
    // interface from there.
    return DispatchDialog(kKFFilterImageMatteNameDialogID,
                          QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<frwtest::CountedObject*>(&m)), nullptr,
                          nullptr);
}

using MatteDialog = qelui::testing::StrictUIFixture;

} // namespace

TEST_F(MatteDialog, ACancelledChoiceSetsCancelledAndNoName)
{
    MatteExchange m;
    UIDriver::QueueFileDialogAnswer(0);
    // A cancelled choice still counts as a handled dialog, so the dispatcher answers true.
    EXPECT_TRUE(RunMatte(m));
    EXPECT_TRUE(m.fileNames.empty());
    EXPECT_EQ(m.cancelled, std::vector<bool>{true});
    // Back at the test's own reference: whatever the dialog took, it has released.
    EXPECT_EQ(m.Count(), 1u);
    const LogEntry* e = FileDialogEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags, 4u);
    EXPECT_EQ(e->selectedFilter, 0);
    EXPECT_EQ(e->title, u"Select a Matte Image");
    ASSERT_EQ(e->filters.size(), 1u);
    EXPECT_EQ(e->filters[0].description, u"Images");
    EXPECT_EQ(e->filters[0].extensions, u"*.png;*.tif");
    EXPECT_TRUE(e->filters[0].defaultExtension.empty());
}

TEST_F(MatteDialog, AChosenFilePassesItsFullPathAndLeavesTheCancelledState)
{
    MatteExchange m;
    m.description.clear();
    m.extensions.clear();
    UIDriver::QueueFileDialogAnswer(1, {u"/media/mattes/circle.png"}, 0);
    EXPECT_TRUE(RunMatte(m));
    EXPECT_EQ(m.fileNames, std::vector<zereviz::UTF16String>{u"/media/mattes/circle.png"});
    // After a chosen file SetCancelled is not called at all, not even with false.
    EXPECT_TRUE(m.cancelled.empty());
    const LogEntry* e = FileDialogEntry();
    ASSERT_NE(e, nullptr);
    // Empty description and extensions still give one filter entry, not an empty list.
    EXPECT_EQ(e->filters.size(), 1u);
    EXPECT_EQ(m.Count(), 1u);
}
