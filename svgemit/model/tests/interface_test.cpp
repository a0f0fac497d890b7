// Interface records into the model and back, with the broker counting every
// atom and block.
#include "svgmodel/SVGInterface.h"

#include "Kux/Kux.h"
#include "Kux/KuxTesting.h"
#include <kuxglue/KuxGlue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace KUX_NS;

namespace {

// Counts the broker's atoms and blocks around each test, so a conversion that keeps or drops one
// reference too many is noticed. Atoms made with Atom() carry an extra reference that lets a test
// read the count after a conversion.
class InterfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ::KuxLookupProc lookup = Kux::Start();
    Kux::testing::ResetHooks();
    ASSERT_EQ(KuxServicesInit(lookup), 1);
    atomsBefore_ = Kux::testing::LiveAtoms();
    blocksBefore_ = Kux::testing::LiveBlocks();
  }
  void TearDown() override {
    // The test's own references go first; otherwise they would show up as atoms left alive.
    for (SVGStringAtom a : held_) Release(a);
    EXPECT_EQ(Kux::testing::LiveAtoms(), atomsBefore_) << "atoms left alive";
    EXPECT_EQ(Kux::testing::LiveBlocks(), blocksBefore_) << "blocks left alive";
    Kux::testing::ResetHooks();
    KuxServicesTerminate();
  }

  // A new atom; the test keeps one reference of its own (released at the
  // end) so that counts can be read after a conversion released the other.
  SVGStringAtom Atom(const char* text) {
    // The new atom ends with two references: GetAtomAddRef adds the one stored in held_, and
    // Detach leaves the original to the record. Count is therefore 2 while a record still owns its
    // reference and 1 once a conversion has consumed it.
    CKuxStringAtom holder(text);
    KuxStringAtomRef a = holder.GetAtomAddRef();
    holder.Detach();  // the record's reference
    held_.push_back(reinterpret_cast<SVGStringAtom>(a));
    return reinterpret_cast<SVGStringAtom>(a);
  }
  static int32_t Count(SVGStringAtom a) { return Kux::testing::GetCount(a); }
  static void Release(SVGStringAtom a) {
    // The temporary adopts the reference and gives it up at the end of the statement.
    if (a) CKuxStringAtom(reinterpret_cast<KuxStringAtomRef>(a), true);
  }
  static std::string Text(SVGStringAtom a) {
    // Passing false borrows the atom, so reading its text leaves the count alone.
    CKuxStringAtom h(reinterpret_cast<KuxStringAtomRef>(a), false);
    return h.c_str() ? h.c_str() : "";
  }

  int64_t atomsBefore_ = 0, blocksBefore_ = 0;
  std::vector<SVGStringAtom> held_;
};

// ---- paints ------------------------------------------------------------------

TEST_F(InterfaceTest, PaintsRoundTripByKind) {
  // Sends a paint of each listed kind into the model, back to a record and into the model again.
  // It checks the values, and also which atoms each direction consumes.
  SVGGradientStopRecord stops[3] = {};
  SVGStopListRecord list{}, none{};
  struct Case {
    int32_t kind;
    int32_t type;
  } cases[] = {{2, 0}, {3, 1}, {3, 2}, {4, 0}, {5, 0}, {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " type " << c.type);
    SVGPaintRecord rec{};
    rec.kind = c.kind;
    rec.red = 0.25f;
    // Green above 1 and blue below 0 are deliberate: both must come back exactly, without
    // clamping.
    rec.green = 1.5f;
    rec.blue = -0.5f;
    const std::string nameText = "ref" + std::to_string(c.kind) + std::to_string(c.type);
    rec.name = Atom(nameText.c_str());
    // Collects the atoms this conversion should consume: the paint's name for every kind, and the
    // gradient's name and stop names for kind 3 alone.
    std::vector<SVGStringAtom> read = {rec.name};
    SVGStringAtom gname = Atom("grad");
    // The gradient is filled in for every kind, which shows that the other kinds leave it unread.
    rec.gradient.name = gname;
    rec.gradient.type = c.type;
    for (int i = 0; i < 3; ++i) {
      stops[i] = SVGGradientStopRecord{
          Atom(("s" + std::to_string(i)).c_str()), 0.5f * i, 0.1f * i, 0.2f, 0.3f, 1.0f - 0.1f * i};
    }
    list = {stops, 3};
    rec.gradient.stops = &list;
    rec.gradient.midpoint_stops = &none;
    rec.gradient.units = 2;
    rec.gradient.cx = 1, rec.gradient.cy = 2, rec.gradient.r = 3, rec.gradient.fx = 4, rec.gradient.fy = 5;
    rec.gradient.x1 = 6, rec.gradient.y1 = 7, rec.gradient.x2 = 8, rec.gradient.y2 = 9;
    rec.gradient.spread = 1;
    const float t[6] = {2, 0, 0, 2, 10, 20};
    std::memcpy(rec.gradient.transform, t, sizeof t);
    if (c.kind == 3) {
      read.push_back(gname);
      for (auto& s : stops) read.push_back(s.name);
    }
    svgColor color;
    ASSERT_TRUE(PaintFromInterface(&rec, &color));
    // Each atom had the caller's reference and the test's: read atoms lost
    // the caller's, the others kept it (and the caller releases it).
    for (SVGStringAtom a : held_) {
      // A consumed atom is down to the test's reference. The others still have the record's too,
      // and the test drops that one here, as a caller would have to.
      const bool wasRead = std::find(read.begin(), read.end(), a) != read.end();
      EXPECT_EQ(Count(a), wasRead ? 1 : 2) << Text(a);
      if (!wasRead) Release(a);
    }

    EXPECT_EQ(color.kind, c.kind);
    if (c.kind == 3) {
      const svgGradient* g = color.Gradient();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->GetType(), c.type == 2 ? 2 : 1);
      EXPECT_EQ(g->stops.size(), 3u);
      EXPECT_TRUE(g->midpoint_stops.empty());
      EXPECT_EQ(g->units, 2);
    }

    SVGPaintRecord back{};
    ASSERT_TRUE(PaintToInterface(&back, color));
    EXPECT_EQ(back.kind, rec.kind);
    EXPECT_EQ(back.red, rec.red);
    EXPECT_EQ(back.green, rec.green);
    EXPECT_EQ(back.blue, rec.blue);
    EXPECT_EQ(Text(back.name), nameText);
    if (c.kind == 3) {
      const SVGGradientRecord& g = back.gradient;
      EXPECT_EQ(Text(g.name), "grad");
      EXPECT_EQ(g.type, c.type == 2 ? 2 : 1);
      EXPECT_EQ(g.units, 2);
      EXPECT_EQ(g.spread, 1);
      EXPECT_TRUE(std::equal(std::begin(t), std::end(t), g.transform));
      // Just the geometry of the gradient's own type is written back. Type 2 returns the centre,
      // radius and focus values and leaves x1 at 0; type 1 returns the line's end points and
      // leaves r at 0.
      if (c.type == 2) {
        EXPECT_EQ(g.cx, 1);
        EXPECT_EQ(g.fy, 5);
        EXPECT_EQ(g.x1, 0);
      } else {
        EXPECT_EQ(g.x1, 6);
        EXPECT_EQ(g.y2, 9);
        EXPECT_EQ(g.r, 0);
      }
      ASSERT_NE(g.stops, nullptr);
      // An empty list comes back as a record with count 0, not as a null pointer.
      ASSERT_NE(g.midpoint_stops, nullptr);
      EXPECT_EQ(g.stops->count, 3);
      EXPECT_EQ(g.midpoint_stops->count, 0);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Text(g.stops->stops[i].name), "s" + std::to_string(i));
        EXPECT_EQ(g.stops->stops[i].offset, stops[i].offset);
        EXPECT_EQ(g.stops->stops[i].opacity, stops[i].opacity);
        EXPECT_EQ(g.stops->stops[i].red, stops[i].red);
      }
    }
    // A second conversion of the filled record gives an equal model; it
    // takes over the handed-out references.
    svgColor again;
    ASSERT_TRUE(PaintFromInterface(&back, &again));
    EXPECT_TRUE(again == color);
    if (c.kind == 3) {
      EXPECT_TRUE(*again.Gradient() == *color.Gradient());
      // The paint is wrapped in a path style so that FreeInterfacePathStyle can free the gradient
      // lists that PaintToInterface handed out. The atoms were already consumed by the conversion
      // above.
      SVGPathStyleRecord wrap{};
      wrap.fill = new SVGFillRecord();
      wrap.fill->paint = back;
      FreeInterfacePathStyle(&wrap);
    }
    // Emptied after each case, so the next pass checks counts for its own atoms and nothing is
    // released twice.
    for (SVGStringAtom a : held_) Release(a);
    held_.clear();
  }
}

// A solid colour becomes a kind 5 paint whose name sits on its Solid() object, while the name of
// the colour itself stays empty.
TEST_F(InterfaceTest, SolidColorAndEmptyGradient) {
  SVGSolidColorRecord solid{Atom("sc"), 0.1f, 0.2f, 0.3f, 0.5f};
  svgColor c;
  ASSERT_TRUE(SolidColorFromInterface(&solid, &c));
  EXPECT_EQ(c.kind, 5);
  ASSERT_NE(c.Solid(), nullptr);
  EXPECT_EQ(c.Solid()->name, "sc");
  EXPECT_EQ(c.Solid()->opacity, 0.5f);
  EXPECT_EQ(c.Solid()->color.green, 0.2f);
  EXPECT_TRUE(c.name.empty());
  EXPECT_EQ(Count(solid.name), 1);

  // Kind 3 with a stop list of count 0: no server, and the gradient's atoms
  // stay unread.
  SVGStopListRecord empty{nullptr, 0};
  SVGPaintRecord p{};
  p.kind = 3;
  p.name = Atom("");
  p.gradient.name = Atom("unread");
  p.gradient.stops = &empty;
  svgColor g;
  ASSERT_TRUE(PaintFromInterface(&p, &g));
  EXPECT_EQ(g.kind, 3);
  EXPECT_EQ(g.paint, nullptr);
  // Still 2: the empty stop list made the conversion skip the gradient, so the reference stays
  // with the caller and is released by hand.
  EXPECT_EQ(Count(p.gradient.name), 2);
  Release(p.gradient.name);
}

// ---- path style -------------------------------------------------------------

SVGPathStyleRecord* FilledPathRecord(InterfaceTest*, SVGFillRecord* fill, SVGStrokeRecord* stroke, float* dashes) {
  auto* r = new SVGPathStyleRecord{};
  r->fill_on = 1;
  // Any positive flag counts as set; the 7 is there to show that it comes back as 1.
  r->stroke_on = 7;
  r->fill = fill;
  r->stroke = stroke;
  fill->opacity = 0.5f;
  fill->paint.kind = 4;
  fill->paint.red = 0.5f;
  stroke->paint.kind = 4;
  stroke->paint.blue = 1;
  stroke->width = 3;
  stroke->dash_count = 2;
  stroke->dash_offset = 2.5f;
  dashes[0] = 3;
  dashes[1] = 1;
  // The record just points at the caller's array, so `dashes` has to outlive it.
  stroke->dash_values = dashes;
  stroke->line_cap = 1;
  stroke->line_join = 2;
  stroke->miter_limit = 9;
  stroke->opacity = 0.25f;
  r->paint_flags = 3;
  r->fill_rule = 0;
  r->clip_rule = 0;
  // Plain text and not an atom, so no reference count is involved.
  r->clip_path = const_cast<char*>("clip");
  r->mask = const_cast<char*>("mask");
  r->visible = 0;
  r->display = 16;
  r->overflow = 2;
  r->opacity = 0.75f;
  r->no_style = 1;
  r->shape_rendering = 5;
  r->image_rendering = 2;
  r->color_rendering = 6;
  r->carried_flag = 1;
  r->knockout = 1;
  r->new_background = 1;
  r->carried_value = 9;
  r->blend_mode = 3;
  r->fill_opacity_share = 1;
  r->stroke_opacity_share = 2;
  r->opacity_share = 3;
  return r;
}

// Uses values that differ from the defaults, so a field that a conversion forgets shows up as a
// mismatch.
TEST_F(InterfaceTest, PathStyleWithEveryFieldOffItsDefault) {
  SVGFillRecord fill{};
  SVGStrokeRecord stroke{};
  float dashes[2];
  // The smart pointer deletes the record alone. Fill, stroke and dashes are locals declared before
  // it and are destroyed after it.
  std::unique_ptr<SVGPathStyleRecord> r(FilledPathRecord(this, &fill, &stroke, dashes));
  fill.paint.name = Atom("");
  stroke.paint.name = Atom("");
  r->filter = Atom("blur");
  svgPathStyle s;
  ASSERT_TRUE(PathStyleFromInterface(r.get(), &s));
  EXPECT_EQ(Count(r->filter), 1) << "the filter atom is released after the call";
  const svgPathStyle def;
  EXPECT_NE(s.fill, def.fill);
  EXPECT_NE(s.stroke, def.stroke);
  EXPECT_EQ(s.stroke.dash.count, 2);
  EXPECT_EQ(s.stroke.dash.offset, 2.5f);
  EXPECT_EQ(s.stroke.dash.values[1], 1);
  EXPECT_EQ(s.filter, "blur");
  EXPECT_EQ(s.clip_path, "clip");
  EXPECT_TRUE(s.knockout && s.new_background && s.carried_flag && s.no_style && !s.visible);
  EXPECT_EQ(s.carried_value, 9);
  EXPECT_EQ(s.opacity_share, 3);

  SVGPathStyleRecord back{};
  ASSERT_TRUE(PathStyleToInterface(&back, s));
  EXPECT_EQ(back.stroke_on, 1) << "flags come back as 1";
  EXPECT_STREQ(back.clip_path, "clip");
  // The text is a copy owned by the new record, so the two records can be freed separately.
  EXPECT_NE(back.clip_path, r->clip_path);
  EXPECT_EQ(Text(back.filter), "blur");
  EXPECT_EQ(back.stroke->dash_count, 2);
  EXPECT_EQ(back.stroke->dash_values[0], 3);
  const size_t compareFrom = offsetof(SVGPathStyleRecord, paint_flags);
  // Every plain field after the pointers equals the source.
  EXPECT_EQ(back.visible, 0);
  EXPECT_EQ(back.display, r->display);
  EXPECT_EQ(back.knockout, 1);
  EXPECT_EQ(back.new_background, 1);
  // Compares everything from `visible` to the end of the record in one go. This relies on that
  // stretch holding plain values; a pointer added there would differ between the two records.
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<const char*>(&back) + offsetof(SVGPathStyleRecord, visible),
                           reinterpret_cast<const char*>(r.get()) + offsetof(SVGPathStyleRecord, visible),
                           sizeof(SVGPathStyleRecord) - offsetof(SVGPathStyleRecord, visible)));
  (void)compareFrom;
  svgPathStyle again;
  // This call also consumes the atoms in `back`, which leaves just the blocks for
  // FreeInterfacePathStyle.
  ASSERT_TRUE(PathStyleFromInterface(&back, &again));
  EXPECT_TRUE(again == s);
  FreeInterfacePathStyle(&back);
}

TEST_F(InterfaceTest, PathStyleToInterfaceOnDefaultsWritesEmptyFilterAtom) {
  svgPathStyle s;
  SVGPathStyleRecord back{};
  ASSERT_TRUE(PathStyleToInterface(&back, s));
  // An empty filter name is handed out as an atom with empty text, not as null, so a reader need
  // not test for null.
  ASSERT_NE(back.filter, nullptr);
  EXPECT_EQ(Text(back.filter), "");
  EXPECT_NE(back.fill, nullptr);
  EXPECT_NE(back.stroke, nullptr);
  EXPECT_EQ(back.carried_value, 4);
  // No second conversion consumes the atoms here, so the test releases them itself. That has to
  // happen before the blocks are freed, because the fill's name is read through back.fill.
  Release(back.filter);
  Release(back.fill->paint.name);
  FreeInterfacePathStyle(&back);
}

// ---- null and out-of-range inputs -------------------------------------------

TEST_F(InterfaceTest, NullAndOutOfRangeInputs) {
  svgColor color;
  svgPathStyle style;
  svgStrokeStyle stroke;
  SVGWriterOptions options;
  SVGDocumentSettings doc;
  SVGElementAttributes attrs;
  svgFilterBase prim;
  svgJSStateFunction fn("", "");
  svgAnimation anim;
  SVGTextStyle text;
  std::vector<int32_t> list;
  EXPECT_FALSE(SVGOptionsFromInterface(nullptr, &options));
  EXPECT_FALSE(SVGOptionsToInterface(nullptr, options));
  EXPECT_FALSE(SVGDocumentFromInterface(nullptr, &doc));
  EXPECT_FALSE(ElementAttributesFromInterface(nullptr, &attrs));
  EXPECT_FALSE(PaintFromInterface(nullptr, &color));
  EXPECT_EQ(GradientFromInterface(nullptr), nullptr);
  EXPECT_FALSE(SolidColorFromInterface(nullptr, &color));
  EXPECT_FALSE(AppendInterfaceArray(nullptr, &list));
  EXPECT_FALSE(PathStyleFromInterface(nullptr, &style));
  EXPECT_FALSE(StrokeFromInterface(nullptr, &stroke));
  EXPECT_FALSE(PathStyleToInterface(nullptr, style));
  EXPECT_FALSE(PaintToInterface(nullptr, color));
  EXPECT_FALSE(StrokeToInterface(nullptr, stroke));
  EXPECT_FALSE(FilterPrimitiveFromInterface(nullptr, &prim));
  EXPECT_FALSE(JSFunctionFromInterface(nullptr, &fn));
  EXPECT_FALSE(AnimationsFromInterface(nullptr, &anim));
  EXPECT_FALSE(TextStyleFromInterface(nullptr, &text));
  EXPECT_FALSE(TextStyleToInterface(nullptr, text));
  // The two free functions accept null and do nothing.
  FreeInterfacePathStyle(nullptr);
  FreeInterfaceTextStyle(nullptr);
  // The refused calls above must not have touched their outputs.
  EXPECT_TRUE(style == svgPathStyle());
  EXPECT_TRUE(color == svgColor());

  // Null inner pointers are taken as absent.
  SVGPathStyleRecord p{};
  p.fill_on = 1;
  p.opacity = 1;
  p.visible = 1;
  p.fill_rule = p.clip_rule = 1;
  p.carried_value = 4;
  EXPECT_TRUE(PathStyleFromInterface(&p, &style));
  // fill_on is set but there is no fill record, so the model keeps its default fill.
  EXPECT_EQ(style.fill, svgPathStyle().fill);
  SVGFilterPrimitiveRecord f{3, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_TRUE(FilterPrimitiveFromInterface(&f, &prim));
  EXPECT_EQ(prim.type, 3);
  // Without a region record the subregion stays at its default width of 100.
  EXPECT_EQ(prim.subregion.width, 100);
  SVGScriptFunctionRecord js{Atom("o"), Atom("s"), nullptr, nullptr, nullptr};
  EXPECT_TRUE(JSFunctionFromInterface(&js, &fn));
  EXPECT_EQ(fn.name, "o");
  EXPECT_TRUE(fn.attributes.empty() && fn.properties.empty() && fn.calls.empty());
  // Unlike most conversions, this one reads the function's name and state without consuming them.
  // The test therefore releases the record's references as well as its own.
  EXPECT_EQ(Count(js.name), 2) << "name stays the caller's";
  EXPECT_EQ(Count(js.state), 2);
  Release(js.name);
  Release(js.state);
  SVGDocumentRecord d{};
  EXPECT_TRUE(SVGDocumentFromInterface(&d, &doc));
  EXPECT_TRUE(doc.extra_attributes.empty());
  SVGTextStyleRecord t{};
  EXPECT_TRUE(TextStyleFromInterface(&t, &text));
  EXPECT_EQ(text.line_height, "normal") << "null texts keep the default";
  SVGElementAttributesRecord e{};  // every atom null reads as empty
  EXPECT_TRUE(ElementAttributesFromInterface(&e, &attrs));
  EXPECT_TRUE(attrs.id.empty());

  // Dash counts: 2 reads two; 9 reads six and keeps 6; -3 reads none.
  float values[9] = {3, 1, 4, 1, 5, 9, 2, 6, 5};
  struct {
    int32_t count;
    int16_t kept;
  } dashes[] = {{2, 2}, {9, 6}, {-3, 0}};
  for (const auto& row : dashes) {
    SVGStrokeRecord s{};
    s.dash_count = row.count;
    s.dash_offset = 2.5f;
    s.dash_values = values;
    svgStrokeStyle out;
    ASSERT_TRUE(StrokeFromInterface(&s, &out)) << row.count;
    EXPECT_EQ(out.dash.count, row.kept) << row.count;
    // The offset is taken over even when no dash value is kept.
    EXPECT_EQ(out.dash.offset, 2.5f);
    // Slots beyond the kept count stay 0: with count 2 the array reads 3, 1, 0, 0, 0, 0.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out.dash.values[i], i < row.kept ? values[i] : 0.0f) << row.count;
  }
}

// ---- options, document, element attributes ----------------------------------

TEST_F(InterfaceTest, OptionsRoundTripWithNegativeFlags) {
  // The two -5 entries are option_4 and option_5, which are stored as 0 because a flag is set by
  // positive values.
  SVGOptionsRecord r{9, 1, 5, 8, -5, -5, 1, 2, 3, 4, 4};
  SVGWriterOptions o;
  ASSERT_TRUE(SVGOptionsFromInterface(&r, &o));
  EXPECT_EQ(o.option_4, 0);
  EXPECT_EQ(o.option_5, 0);
  EXPECT_EQ(o.style_placement, 4);
  SVGOptionsRecord back;
  // Filled with 0xff so that a field the conversion does not write stands out in the memcmp below.
  std::memset(&back, 0xff, sizeof back);
  ASSERT_TRUE(SVGOptionsToInterface(&back, o));
  SVGOptionsRecord want = r;
  want.option_4 = want.option_5 = 0;
  EXPECT_EQ(0, std::memcmp(&back, &want, sizeof back));
  SVGWriterOptions again;
  ASSERT_TRUE(SVGOptionsFromInterface(&back, &again));
  // Puts the fields into a vector in record order, so two option sets can be compared at once.
  auto fields = [](const SVGWriterOptions& w) {
    return std::vector<int32_t>{w.option_0, w.svg_fonts, w.decimal_places, w.option_3,
                                w.option_4, w.option_5,  w.font_embedding, w.font_location,
                                w.encoding, w.option_9,  w.style_placement};
  };
  EXPECT_EQ(fields(again), fields(o));
  EXPECT_EQ(fields(o), (std::vector<int32_t>{9, 1, 5, 8, 0, 0, 1, 2, 3, 4, 4}));
  const SVGWriterOptions def;
  // These defaults differ from the 1 and 3 in the record, so the matches above come from the
  // conversion and not from untouched fields.
  EXPECT_EQ(def.font_embedding, 7);
  EXPECT_EQ(def.encoding, 2);
}

// Covers the nested arrays of a document record, its flags, and the atoms of its root attributes.
TEST_F(InterfaceTest, DocumentWithUnitsAndRootAttributes) {
  int32_t units[5] = {0, 1, 2, 3, 4};
  int32_t vbUnits[2] = {5, 6};
  SVGAttributePairRecord pairs[2] = {{Atom("xmlns:a"), Atom("http://a")}, {Atom("b"), Atom("c")}};
  SVGAttributeListRecord attrs{pairs, 2};
  SVGDocumentRecord r{};
  r.x = 1, r.y = 2, r.width = 30, r.height = 40;
  r.size_units = {units, 5};
  r.view_box[2] = 100;
  r.view_box_units = {vbUnits, 2};
  r.xml_space = 1;
  // Negative on purpose: it has to read as false although the default is true.
  r.aspect_meet = -1;
  r.aspect_align = 5;
  r.zoom_and_pan = 0;
  r.new_background = 1;
  r.overflow = 3;
  r.default_unit = 5;
  r.root_attributes = &attrs;
  r.viewer_extensions = 1;
  SVGDocumentSettings s;
  // The entry already present shows that the conversion appends to the list and does not replace
  // it.
  s.size_units.push_back(42);
  ASSERT_TRUE(SVGDocumentFromInterface(&r, &s));
  EXPECT_EQ(s.size_units, (std::vector<int32_t>{42, 0, 1, 2, 3, 4})) << "appended, all five";
  EXPECT_EQ(s.view_box_units, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(s.view_box[2], 100);
  EXPECT_FALSE(s.aspect_meet);
  EXPECT_FALSE(s.zoom_and_pan);
  EXPECT_TRUE(s.new_background);
  EXPECT_EQ(s.overflow, 3);
  ASSERT_EQ(s.extra_attributes.size(), 2u);
  EXPECT_EQ(s.extra_attributes[0], (std::pair<std::string, std::string>{"xmlns:a", "http://a"}));
  EXPECT_EQ(s.viewer_extensions, 1);
  for (const auto& p : pairs) {
    // The names and values of the pairs are consumed, which leaves the test's own references.
    EXPECT_EQ(Count(p.name), 1);
    EXPECT_EQ(Count(p.value), 1);
  }
  const SVGDocumentSettings def;
  EXPECT_EQ(def.viewer_extensions, 2);
  EXPECT_TRUE(def.aspect_meet);
}

// Fills the atoms, the raw data and the attribute pairs together and checks that each atom is
// consumed exactly once.
TEST_F(InterfaceTest, ElementAttributesWithDataScriptsAndPairs) {
  const unsigned char bytes[3] = {1, 2, 3};
  SVGAttributePairRecord extra[2] = {{Atom("k1"), Atom("v1")}, {Atom("k2"), Atom("v2")}};
  SVGElementAttributesRecord r{};
  r.name = Atom("n");
  r.id = Atom("id1");
  r.href = Atom("#h");
  r.data = bytes;
  r.data_length = 3;
  r.data_type = Atom("image/png;base64,");
  // Each slot gets its own text, so a shifted index would show: slot 21 has to read "ev21".
  for (int i = 0; i < SVG_EVENT_SCRIPT_COUNT; ++i) r.event_scripts[i] = Atom(("ev" + std::to_string(i)).c_str());
  r.pause = 0;
  r.timeline = 5;
  r.extra_attributes = extra;
  r.extra_attribute_count = 2;
  const float m[6] = {1, 2, 3, 4, 5, 6};
  std::memcpy(r.transform, m, sizeof m);
  SVGElementAttributes a;
  ASSERT_TRUE(ElementAttributesFromInterface(&r, &a));
  EXPECT_EQ(a.name, "n");
  EXPECT_EQ(a.id, "id1");
  EXPECT_EQ(a.href, "#h");
  // The same address comes back: the bytes are not copied, so the caller's buffer has to outlive
  // the attributes.
  EXPECT_EQ(a.data, bytes);
  EXPECT_EQ(a.data_length, 3);
  EXPECT_EQ(a.data_type, "image/png;base64,");
  EXPECT_EQ(a.event_scripts[21], "ev21");
  EXPECT_EQ(a.pause, 0);
  EXPECT_EQ(a.timeline, 5);
  ASSERT_EQ(a.extra_attributes.size(), 2u);
  EXPECT_EQ(a.extra_attributes[1].second, "v2");
  // The sixth number of the array lands in the matrix's f member.
  EXPECT_EQ(a.transform.f, 6);
  for (SVGStringAtom atom : held_) EXPECT_EQ(Count(atom), 1) << Text(atom);

  // A count of 0 does not read the pointer.
  SVGElementAttributesRecord z{};
  // A non-null address that cannot be read, so following it would crash the test instead of
  // passing unnoticed.
  z.extra_attributes = reinterpret_cast<SVGAttributePairRecord*>(uintptr_t{16});
  SVGElementAttributes b;
  EXPECT_TRUE(ElementAttributesFromInterface(&z, &b));
  // The zero comes from the record and overwrites the default of 2.
  EXPECT_EQ(b.pause, 0);
  const SVGElementAttributes def;
  EXPECT_EQ(def.pause, 2);
  EXPECT_EQ(def.timeline, 1);
}

// ---- filter primitive, script function, animation ----------------------------

TEST_F(InterfaceTest, FilterScriptAndAnimations) {
  SVGFilterRegionRecord region{1, 2, 3, 4, 0};
  SVGFilterPrimitiveRecord f{9, Atom("p"), Atom("SourceGraphic"), Atom(""), Atom("blurred"), &region};
  // A derived primitive is passed where the base is expected; the shared fields are filled through
  // it.
  svgGaussianBlur blur;
  ASSERT_TRUE(FilterPrimitiveFromInterface(&f, &blur));
  EXPECT_EQ(blur.in, "SourceGraphic");
  EXPECT_EQ(blur.result, "blurred");
  EXPECT_EQ(blur.subregion.height, 4);
  EXPECT_EQ(blur.subregion.units, 0);
  EXPECT_EQ(Count(f.id), 1);

  SVGScriptSettingRecord attrs[1] = {{Atom("e1"), Atom("fill"), Atom("red")}};
  SVGScriptSettingRecord props[1] = {{Atom("e2"), Atom("opacity"), Atom("0.5")}};
  SVGScriptCallRecord calls[2] = {{Atom("o2"), Atom("s2")}, {Atom("o3"), Atom("s3")}};
  SVGScriptListRecord la{attrs, 1}, lp{props, 1}, lc{calls, 2};
  SVGScriptFunctionRecord js{Atom("obj"), Atom("over"), &la, &lp, &lc};
  svgJSStateFunction fn("", "");
  ASSERT_TRUE(JSFunctionFromInterface(&js, &fn));
  EXPECT_EQ(fn.state, "over");
  ASSERT_EQ(fn.attributes.size(), 1u);
  // The entries are held by pointer, so they are dereferenced to compare contents and not
  // addresses.
  EXPECT_EQ(*fn.attributes[0], svgJSAttrib("e1", "fill", "red"));
  EXPECT_EQ(*fn.properties[0], svgJSProp("e2", "opacity", "0.5"));
  ASSERT_EQ(fn.calls.size(), 2u);
  EXPECT_EQ(*fn.calls[1], svgJSFunc("o3", "s3"));
  EXPECT_EQ(Count(js.name), 2) << "name and state keep the caller's reference";
  EXPECT_EQ(Count(js.state), 2);
  // Atoms in the call list are consumed, in contrast to the two checks above.
  EXPECT_EQ(Count(calls[0].name), 1);
  Release(js.name);
  Release(js.state);

  // Each pair is a kind and a transform type. The middle one is all zero and still has to produce
  // an item, so that order and number match the input.
  SVGAnimationRecord items[3] = {{2, 3}, {0, 0}, {1, 7}};
  SVGAnimationListRecord list{items, 3};
  svgAnimation anim;
  ASSERT_TRUE(AnimationsFromInterface(&list, &anim));
  ASSERT_EQ(anim.items.size(), 3u);
  EXPECT_EQ(anim.items[0]->kind, 2);
  EXPECT_EQ(anim.items[0]->transform_type, 3);
  EXPECT_EQ(anim.items[2]->transform_type, 7);
  // The record has no calculation mode, so this is the model's default.
  EXPECT_EQ(anim.items[1]->values.calc_mode, 2);
  SVGAnimationListRecord empty{nullptr, 0};
  svgAnimation none;
  // An empty list is a valid input: the call succeeds and adds nothing, whereas a null list makes
  // it fail.
  EXPECT_TRUE(AnimationsFromInterface(&empty, &none));
  EXPECT_TRUE(none.items.empty());
}

// ---- text style ----------------------------------------------------------------

TEST_F(InterfaceTest, TextStyleWithEveryFieldOffItsDefaultRoundTrips) {
  SVGTextStyleRecord r{};
  char* texts[] = {const_cast<char*>("Serif"), const_cast<char*>("90"),  const_cast<char*>("0deg"),
                   const_cast<char*>("super"), const_cast<char*>("fp"),  const_cast<char*>("sp"),
                   const_cast<char*>("1.5"),   const_cast<char*>("2px"), const_cast<char*>("3px"),
                   const_cast<char*>("0")};
  r.font_family = texts[0];
  r.glyph_orientation_horizontal = texts[1];
  r.glyph_orientation_vertical = texts[2];
  r.baseline_shift = texts[3];
  r.fill_pattern_id = texts[4];
  r.stroke_pattern_id = texts[5];
  r.line_height = texts[6];
  r.letter_spacing = texts[7];
  r.word_spacing = texts[8];
  r.kerning = texts[9];
  // Every 4-byte value field gets a distinct non-default value; flags 5.
  r.font_size = 12;
  r.text_rendering = 3;
  const float m[6] = {1, 0, 0, 1, 3, 4};
  std::memcpy(r.transform, m, sizeof m);
  r.font = 0x1234;
  // Pointers to the fields let one loop fill them and a later one compare them. A new field has to
  // be added to its list here to be covered.
  int32_t* ints[] = {&r.text_value_a,
                     &r.text_value_b,
                     &r.text_anchor,
                     &r.dominant_baseline,
                     &r.alignment_baseline,
                     &r.writing_mode,
                     &r.direction,
                     &r.unicode_bidi,
                     &r.font_script,
                     &r.multi_lingual,
                     &r.text_align,
                     &r.text_align_last,
                     &r.kinsoku_shori,
                     &r.hyphenate,
                     &r.hyphenation_remain_count,
                     &r.hyphenation_push_count,
                     &r.consecutive_hyphens,
                     &r.baseline_direction};
  // Gives 10 to 27 over the 18 fields, so two swapped fields cannot cancel out.
  for (size_t i = 0; i < std::size(ints); ++i) *ints[i] = static_cast<int32_t>(10 + i);
  SVGFlag* flags[] = {&r.visible,  &r.locked,        &r.linked,         &r.wrapped,          &r.alternate_glyphs,
                      &r.as_mask,  &r.overflow_text, &r.overprint_fill, &r.overprint_stroke, &r.tsume,
                      &r.wari_chu, &r.moji_gumi,     &r.hanging_roman,  &r.kuri_kaeshi_moji, &r.underline,
                      &r.overline, &r.line_through};
  // 5 is a positive value other than 1, which shows that flags are reduced to 1 on the way back.
  for (SVGFlag* f : flags) *f = 5;
  // The one flag set to 0, so that the false case is covered too.
  r.visible = 0;
  float* floats[] = {&r.horizontal_scale,   &r.vertical_scale,         &r.text_indent,          &r.start_indent,
                     &r.end_indent,         &r.word_spacing_min,       &r.word_spacing_desired, &r.word_spacing_max,
                     &r.letter_spacing_min, &r.letter_spacing_desired, &r.letter_spacing_max,   &r.space_before,
                     &r.space_after};
  // Runs from 0.5 to 12.5 in steps of 1. Such halves are exact in a float, so the later comparison
  // can ask for equality.
  for (size_t i = 0; i < std::size(floats); ++i) *floats[i] = 0.5f + static_cast<float>(i);
  // A kind-3 fill with its stops, and a stroke with dashes.
  SVGGradientStopRecord stops[2] = {{Atom("a"), 0, 1, 0, 0, 1}, {Atom("b"), 1, 0, 0, 1, 1}};
  SVGStopListRecord sl{stops, 2}, ml{nullptr, 0};
  r.fill.kind = 3;
  r.fill.name = Atom("");
  r.fill.gradient.name = Atom("tg");
  r.fill.gradient.type = 2;
  r.fill.gradient.stops = &sl;
  r.fill.gradient.midpoint_stops = &ml;
  float dashes[2] = {4, 2};
  SVGStrokeRecord stroke{};
  stroke.paint.kind = 4;
  stroke.paint.name = Atom("");
  stroke.width = 2;
  stroke.dash_count = 2;
  stroke.dash_values = dashes;
  // The stroke is reached through a pointer while the fill is part of the record, so both ways of
  // nesting are exercised.
  r.stroke = &stroke;
  for (SVGStringAtom a : held_) Release(a);  // the records hold the only references now
  held_.clear();

  SVGTextStyle s;
  ASSERT_TRUE(TextStyleFromInterface(&r, &s));
  EXPECT_EQ(s.font_family, "Serif");
  EXPECT_EQ(s.font, 0x1234);
  EXPECT_FALSE(s.visible);
  EXPECT_TRUE(s.line_through);
  ASSERT_NE(s.fill.Gradient(), nullptr);
  EXPECT_EQ(s.fill.Gradient()->stops.size(), 2u);
  EXPECT_EQ(s.stroke.dash.count, 2);
  // With the test's references gone, the broker's count shows directly that the conversion
  // consumed each atom once.
  EXPECT_EQ(Kux::testing::LiveAtoms(), atomsBefore_) << "every atom read was released";

  SVGTextStyleRecord back{};
  ASSERT_TRUE(TextStyleToInterface(&back, s));
  EXPECT_EQ(back.visible, 0);
  EXPECT_EQ(back.line_through, 1) << "flags come back as 1";
  // Every plain field comes back as it went in (flags as 1).
  SVGTextStyleRecord want = r;
  // Rewrites the source flags to the form expected back: 5 becomes 1 and 0 stays 0.
  for (SVGFlag* f : flags) *f = *f > 0 ? 1 : 0;
  want = r;
  // Each pointer's distance from the start of `r` is applied to `back`, which finds the same field
  // in the other record without naming it.
  for (size_t i = 0; i < std::size(ints); ++i)
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&back) +
                                          (reinterpret_cast<char*>(ints[i]) - reinterpret_cast<char*>(&r))),
              *ints[i]);
  for (size_t i = 0; i < std::size(floats); ++i)
    EXPECT_EQ(*reinterpret_cast<float*>(reinterpret_cast<char*>(&back) +
                                        (reinterpret_cast<char*>(floats[i]) - reinterpret_cast<char*>(&r))),
              *floats[i]);
  for (SVGFlag* f : flags)
    EXPECT_EQ(*reinterpret_cast<SVGFlag*>(reinterpret_cast<char*>(&back) +
                                          (reinterpret_cast<char*>(f) - reinterpret_cast<char*>(&r))),
              *f);
  EXPECT_STREQ(back.kerning, "0");
  // The texts are copies, so freeing `back` does not touch the literals that `r` points to.
  EXPECT_NE(back.kerning, r.kerning);
  EXPECT_STREQ(back.glyph_orientation_vertical, "0deg");
  EXPECT_TRUE(std::equal(std::begin(m), std::end(m), back.transform));
  EXPECT_EQ(back.fill.kind, 3);
  ASSERT_NE(back.fill.gradient.stops, nullptr);
  EXPECT_EQ(back.fill.gradient.stops->count, 2);
  EXPECT_EQ(back.stroke->dash_count, 2);
  EXPECT_EQ(back.stroke->dash_values[1], 2);

  SVGTextStyle again;
  ASSERT_TRUE(TextStyleFromInterface(&back, &again));  // takes the handed-out atoms
  EXPECT_EQ(again.kerning, s.kerning);
  EXPECT_TRUE(again.fill == s.fill);
  EXPECT_TRUE(again.stroke == s.stroke);
  // Comes after the conversion above, which still reads the texts, stops and dashes that belong to
  // `back`.
  FreeInterfaceTextStyle(&back);
  // Sample defaults of the model; each one differs from the value the record carried.
  const SVGTextStyle def;
  EXPECT_EQ(def.glyph_orientation_horizontal, "auto");
  EXPECT_EQ(def.letter_spacing_max, 0.05f);
  EXPECT_EQ(def.consecutive_hyphens, 3);
}

TEST_F(InterfaceTest, AppendInterfaceArrayAppends) {
  int32_t v[3] = {7, 8, 9};
  SVGArrayRecord a{v, 3};
  // Starts with one entry to show that the new values go behind it.
  std::vector<int32_t> list{1};
  ASSERT_TRUE(AppendInterfaceArray(&a, &list));
  EXPECT_EQ(list, (std::vector<int32_t>{1, 7, 8, 9}));
  SVGArrayRecord neg{v, -1};
  // A negative count is treated as empty: the call still succeeds and the list keeps its four
  // entries.
  EXPECT_TRUE(AppendInterfaceArray(&neg, &list));
  EXPECT_EQ(list.size(), 4u);
  // Without a list to append to, the call reports failure.
  EXPECT_FALSE(AppendInterfaceArray(&a, nullptr));
}

}  // namespace
