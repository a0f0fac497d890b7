// Providers over one XMP object, as the metadata dialogs use them.
#include <gtest/gtest.h>

#include "qelmetadata/Provider.h"

using namespace qelmetadata;
using Meta = TXMPMeta<std::string>;

namespace {
std::string EmptyPacket()
{
    std::string packet;
    Meta().SerializeToBuffer(&packet, 0, 0, "", "", 0);
    return packet;
}
} // namespace

// A provider over an empty packet holds an empty object; edits through its
// object show in the next serialisation, and read access gives that object.
TEST(MetadataProvider, EditsThroughTheObjectShowInTheNextPacket)
{
    std::string packet = EmptyPacket();
    boost::shared_ptr<MetaDataProvider> provider(new BufferProviderImpl(packet.data(), packet.size()));
    XMPMetaRef ref = provider->MetaDataAccess();
    ASSERT_TRUE(ref);
    Meta object(ref);
    EXPECT_EQ(object.CountArrayItems(kXMP_NS_DC, "subject"), 0);
    std::string before;
    object.SerializeToBuffer(&before, 0, 0, "", "", 0);
    EXPECT_EQ(before, packet);

    Path label{false, kXMP_NS_XMP, "xmp:Label", "Label", ""};
    EXPECT_FALSE(provider->QueryPathStatus(label, PathStatus::Exists));
    object.SetProperty(kXMP_NS_XMP, "Label", "edited");
    provider->DoWriteChanges({label});
    EXPECT_TRUE(provider->QueryPathStatus(label, PathStatus::Exists));
    EXPECT_TRUE(provider->QueryPathStatus(label, PathStatus::Changed));

    MetaDataReadAccess access(provider);
    EXPECT_EQ(*access, ref);
    std::string after;
    Meta(*access).SerializeToBuffer(&after, 0, 0, "", "", 0);
    EXPECT_NE(after.find("edited"), std::string::npos);
}

// Made from a null pointer it holds no object; bytes that do not parse
// raise from the constructor.
TEST(MetadataProvider, NullAndUnparsableBytes)
{
    boost::shared_ptr<MetaDataProvider> none(new BufferProviderImpl(nullptr, 0));
    EXPECT_EQ(none->MetaDataAccess(), nullptr);
    EXPECT_EQ(*MetaDataReadAccess(none), nullptr);
    // Zero bytes are an empty packet: an empty object, not none.
    BufferProviderImpl zero("", 0);
    ASSERT_TRUE(zero.MetaDataAccess());
    std::string packet;
    Meta(zero.MetaDataAccess()).SerializeToBuffer(&packet, 0, 0, "", "", 0);
    EXPECT_EQ(packet, EmptyPacket());
    std::string bad = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><unclosed>";
    EXPECT_THROW(BufferProviderImpl(bad.data(), bad.size()), XMP_Error);
}
