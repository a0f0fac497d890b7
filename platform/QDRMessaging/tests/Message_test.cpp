/*
 * Checks that message classes get distinct IDs hashed from their compiler type names, that Matches
 * tells classes apart before a downcast, and that Clone yields a separate heap object with the
 * same payload. The clone tests own their copies through base-class pointers, so they depend on
 * destruction through Message reaching the derived class. NumberMessage keeps one live count for
 * the whole process, so an instance leaked by one test would upset the counts read by later ones.
 * The last test pins interface IDs by their text form.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "QDR/IdleCountdownTimer.h"
#include "QDR/Message.h"
#include "QDR/MessagingCatalogue.h"
#include "QDR/OperationMessages.h"
#include "TestSupport.h"

namespace {

using namespace QDR;
using qdrtest::NumberMessage;
using qdrtest::OtherMessage;

// The ID hash is 32-bit FNV-1a, so IDs stay the same across builds.
TEST(MessageID, HashIsStableFnv1a)
{
    struct Case {
        const char* text;
        uint32_t id;
    };
    // FNV-1a XORs each byte in before it multiplies. For "a", 0x811C9DC5 ^ 0x61 gives 0x811C9DA4,
    // and multiplying by the prime 0x01000193 modulo 2^32 leaves 0xE40C292C.
    const Case cases[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
    for (const Case& c : cases)
        EXPECT_EQ(HashMessageTypeNameToMessageID(c.text), c.id) << c.text;
}

// A class's ID is the hash of its compiler type name, cached per class, and
// classes differ.
TEST(MessageID, ComesFromTheTypeName)
{
    // The text of typeid names differs between compilers, so the expected ID is computed here and
    // not written as a constant.
    EXPECT_EQ(NumberMessage::MessageID(), HashMessageTypeNameToMessageID(typeid(NumberMessage).name()));
    EXPECT_EQ(NumberMessage(1).GetMessageID(), NumberMessage::MessageID());
    EXPECT_NE(NumberMessage::MessageID(), OtherMessage::MessageID());
    EXPECT_NE(UpdateOperationProgressMessage::MessageID(), UpdateOperationDescriptionMessage::MessageID());
    EXPECT_TRUE(NumberMessage::Matches(NumberMessage(2)));
    EXPECT_FALSE(NumberMessage::Matches(OtherMessage()));
}

// Clone makes an independent copy of the same class with the payload.
TEST(MessageClone, CopiesIdAndPayload)
{
    const UpdateOperationProgressMessage progress(0.25f);
    const UpdateOperationDescriptionMessage description(u"Encoding");
    const SetOperationFilenameMessage filename(u"/out/clip.mp4");
    const SetStatusTextMessage status(u"Loading x.klx");
    const IdleCountdownTimerMessage timer(StationID("timer"));

    std::unique_ptr<Message> c1(progress.Clone());
    std::unique_ptr<Message> c2(description.Clone());
    std::unique_ptr<Message> c3(filename.Clone());
    std::unique_ptr<Message> c4(status.Clone());
    std::unique_ptr<Message> c5(timer.Clone());
    // ASSERT ends the test on a mismatch, because the static_cast that follows would be undefined
    // on an object of another class.
    ASSERT_TRUE(UpdateOperationProgressMessage::Matches(*c1));
    EXPECT_EQ(static_cast<UpdateOperationProgressMessage&>(*c1).GetProgress(), 0.25f);
    ASSERT_TRUE(UpdateOperationDescriptionMessage::Matches(*c2));
    EXPECT_EQ(static_cast<UpdateOperationDescriptionMessage&>(*c2).GetDescription(), u"Encoding");
    ASSERT_TRUE(SetOperationFilenameMessage::Matches(*c3));
    EXPECT_EQ(static_cast<SetOperationFilenameMessage&>(*c3).GetFilename(), u"/out/clip.mp4");
    ASSERT_TRUE(SetStatusTextMessage::Matches(*c4));
    EXPECT_EQ(static_cast<SetStatusTextMessage&>(*c4).GetText(), u"Loading x.klx");
    ASSERT_TRUE(IdleCountdownTimerMessage::Matches(*c5));
    EXPECT_EQ(static_cast<IdleCountdownTimerMessage&>(*c5).GetTimerStationID(), StationID("timer"));

    // With no payload to compare, the ID and a differing address are what show a real copy. The
    // array owns its raw pointers, and each is deleted after its last use in the loop.
    const Message* payloadFree[] = {new OperationCompleteMessage, new ApplicationSuspendedMessage,
                                    new ApplicationResumedMessage};
    for (const Message* m : payloadFree) {
        std::unique_ptr<Message> clone(m->Clone());
        EXPECT_EQ(clone->GetMessageID(), m->GetMessageID());
        EXPECT_NE(clone.get(), m);
        delete m;
    }
}

TEST(MessageClone, CloneIsFreedThroughTheBase)
{
    {
        NumberMessage original(7);
        std::unique_ptr<Message> clone(original.Clone());
        // The constructor counts the original and the copy constructor counts the clone, so 1 + 1
        // = 2.
        EXPECT_EQ(NumberMessage::sLive.load(), 2);
    }
    // The clone dies through a Message pointer. If that skipped the NumberMessage destructor, the
    // count would stay at 1.
    EXPECT_EQ(NumberMessage::sLive.load(), 0);
}

// The interface IDs are the ones callers query with.
TEST(MessagingCatalogue, InterfaceIDs)
{
    struct Case {
        IID iid;
        const char* text;
    };
    const Case cases[] = {
        {MessagingCatalogue::kIID_IBatchOperation, "C3733A5A-C7AB-40F8-BEB1-BCECD87F9162"},
        {MessagingCatalogue::kIID_IThreadedQueueRequest, "793307D6-FE55-4055-B134-3AAFB14D0A74"},
        {MessagingCatalogue::kIID_ISafeListener, "C51D0DEC-EFE2-48EE-8514-FAEB6D01C8F8"},
        {MessagingCatalogue::kIID_ThreadedWorkQueue, "03AF7C95-5E97-4EC2-95B4-DC8C0EB2C27F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.iid.AsStdString(), c.text);
}

} // namespace
