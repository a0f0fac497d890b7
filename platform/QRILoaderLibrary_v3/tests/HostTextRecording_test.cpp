// The stand-in's text items: attribute objects of numbered operations, and
// every appended unit kept with the attributes in force when it arrived.
#include "QRILoaderLibrary_v3/HostStandIn.h"

#include "HostTestKit.h"

#include <gtest/gtest.h>

using namespace QRI;
using qritest::CallSlot;

namespace {

QRITextModule* BindText(HostStandIn& host) { return qritest::Bind<QRITextModule>(host, "QRITextModule"); }

} // namespace

// Called by place, as the importer calls them: each unit keeps a copy of
// the paragraph and character attributes set before it, later changes to
// the objects do not reach units already appended.
TEST(HostTextRecording, UnitsKeepTheAttributesInForceWhenAppended)
{
    HostStandIn host;
    QRITextModule* text = BindText(host);
    auto* t = CallSlot<QRITextAttributes*>(text, 0);
    auto* p = CallSlot<QRIParagraphAttributes*>(text, 2);
    auto* c = CallSlot<QRICharacterAttributes*>(text, 4);
    ASSERT_TRUE(t && p && c);
    EXPECT_EQ(host.LiveHelpers(), 3);
    CallSlot<int32_t>(t, 8, uint8_t{1}, uint8_t{0});
    CallSlot<int32_t>(t, 9, int32_t{40});
    CallSlot<int32_t>(t, 10, "multiply");
    Handle item = 0;
    ASSERT_EQ(CallSlot<int32_t>(text, 6, &item, host.ImportInfo().compositeFrame, t), 0);
    ASSERT_NE(item, 0u);

    CallSlot<int32_t>(p, 3);               // right
    CallSlot<int32_t>(p, 5, int32_t{120}); // start indent
    CallSlot<int32_t>(c, 3, u"Fixture Sans", int32_t{0});
    CallSlot<int32_t>(c, 8, int32_t{240});
    CallSlot<int32_t>(c, 7, ColourBytes{10, 20, 30, 255});
    CallSlot<int32_t>(c, 12); // superscript
    CallSlot<int32_t>(c, 22, u"fr");
    CallSlot<int32_t>(c, 23, int32_t{2400}, int32_t{0});
    const char16_t ab[] = u"ab";
    ASSERT_EQ(CallSlot<int32_t>(text, 8, item, ab, int32_t{2}, int32_t{0}, p, c), 0);
    CallSlot<int32_t>(p, 1);              // left
    CallSlot<int32_t>(c, 18, uint8_t{1}); // underline
    CallSlot<int32_t>(c, 21, int32_t{2}); // caps
    ASSERT_EQ(CallSlot<int32_t>(text, 8, item, u"c", int32_t{1}, int32_t{0}, p, c), 0);
    CallSlot<int32_t>(text, 12, item, int32_t{2000});
    CallSlot<int32_t>(text, 13, item, int32_t{600});
    Matrix m;
    m.tx = 100;
    m.ty = -40;
    ASSERT_EQ(CallSlot<int32_t>(text, 15, item, static_cast<const Matrix*>(&m)), 0);
    int32_t info = 0;
    EXPECT_EQ(CallSlot<int32_t>(text, 17, item, &info), 0);
    EXPECT_EQ(info, 3);
    EXPECT_EQ(CallSlot<int32_t>(text, 5, c), 0);
    EXPECT_EQ(CallSlot<int32_t>(text, 3, p), 0);
    EXPECT_EQ(CallSlot<int32_t>(text, 1, t), 0);
    EXPECT_EQ(host.LiveHelpers(), 0);

    const TextItemRecord* r = host.TextItem(item);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Text(), u"abc");
    EXPECT_TRUE(r->attributes.vertical);
    EXPECT_EQ(r->attributes.opacity, 40);
    EXPECT_EQ(r->attributes.blendMode, "multiply");
    EXPECT_EQ(r->width, 2000);
    EXPECT_EQ(r->height, 600);
    EXPECT_TRUE(r->hasMatrix);
    EXPECT_EQ(r->matrix.tx, 100);
    EXPECT_EQ(r->matrix.ty, -40);
    const struct {
        size_t unit;
        const char* alignment;
        int32_t startIndent;
        bool underline;
        int32_t caps;
    } expected[] = {{0, "right", 120, false, -1}, {1, "right", 120, false, -1}, {2, "left", 120, true, 2}};
    ASSERT_EQ(r->units.size(), 3u);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.unit);
        const TextUnitRecord& u = r->units[e.unit];
        EXPECT_EQ(u.paragraph.alignment, e.alignment);
        EXPECT_EQ(u.paragraph.startIndent, e.startIndent);
        EXPECT_EQ(u.character.underline, e.underline);
        EXPECT_EQ(u.character.caps, e.caps);
        EXPECT_EQ(u.character.fontName, u"Fixture Sans");
        EXPECT_EQ(u.character.fontSize, 240);
        EXPECT_EQ(u.character.colour.blue, 30);
        EXPECT_EQ(u.character.script, "superscript");
        EXPECT_EQ(u.character.language, u"fr");
        EXPECT_EQ(u.character.lineSpacing, 2400);
    }
    EXPECT_EQ(host.Find(item)->kind, ObjectKind::Text);
    EXPECT_NE(host.TraceText().find("Text.8(#" + std::to_string(item) + ", [0061 0062], 2, 0)"), std::string::npos);
}

// Bad handles and null objects are refused and record nothing in an item.
TEST(HostTextRecording, RefusesWhatIsNotATextItemOrAnAttributeObject)
{
    HostStandIn host;
    QRITextModule* text = BindText(host);
    QRITextAttributes* t = text->NewTextAttributes();
    QRIParagraphAttributes* p = text->NewParagraphAttributes();
    QRICharacterAttributes* c = text->NewCharacterAttributes();
    Handle item = 0;
    EXPECT_NE(text->CreateText(&item, host.MainTimeline(), t), 0); // not a frame
    EXPECT_NE(text->CreateText(&item, host.ImportInfo().compositeFrame, nullptr), 0);
    EXPECT_NE(text->CreateText(nullptr, host.ImportInfo().compositeFrame, t), 0);
    ASSERT_EQ(text->CreateText(&item, host.ImportInfo().compositeFrame, t), 0);
    const Handle frame = host.ImportInfo().compositeFrame;
    EXPECT_NE(text->AppendText(frame, u"x", 1, 0, p, c), 0);
    EXPECT_NE(text->AppendText(item, nullptr, 1, 0, p, c), 0);
    EXPECT_NE(text->AppendText(item, u"x", 1, 0, nullptr, c), 0);
    EXPECT_NE(text->SetTextWidth(frame, 1), 0);
    EXPECT_NE(text->SetTextMatrix(item, nullptr), 0);
    int32_t info = 0;
    EXPECT_NE(text->GetTextInfo(frame, &info), 0);
    EXPECT_TRUE(host.TextItem(item)->units.empty());
    EXPECT_EQ(host.TextItem(frame), nullptr);
    EXPECT_NE(text->DisposeTextAttributes(nullptr), 0);
    text->DisposeCharacterAttributes(c);
    text->DisposeParagraphAttributes(p);
    text->DisposeTextAttributes(t);
    EXPECT_EQ(host.LiveHelpers(), 0);
}
