// Scripts built from hostile client texts stay well-formed, compile and,
// run against a stub document, set exactly the given values.
#include "golden_support.h"
#include "writer_test_support.h"

#include <duktape.h>

#include <unistd.h>

namespace {

// The stub records every setAttribute and setProperty as [kind, id, name, value].
const char* kStub =
    "var log = [];"
    "function element(id) { return {"
    "  setAttribute: function (n, v) { log.push(['a', id, n, v]); },"
    "  getStyle: function () { return { setProperty: function (n, v) { log.push(['p', id, n, v]); } }; } }; }"
    "var doc = { getNodeType: function () { return 9; }, getElementById: element };"
    "var event = { getTarget: function () { return doc; } };";

// One entry of the stub's log; the fields stand in the order of the entry's indexes, 0 for the
// kind up to 3 for the value.
struct Setting {
  std::string kind, id, name, value;
};

// Reads item i of the array at stack index entry as a string. Building the result from pointer and
// length keeps every byte, and the pop after the copy leaves the stack as it was, so calls can
// follow one another.
std::string Get(duk_context* ctx, duk_idx_t entry, int i) {
  duk_get_prop_index(ctx, entry, duk_uarridx_t(i));
  duk_size_t n = 0;
  const char* s = duk_safe_to_lstring(ctx, -1, &n);
  std::string r(s, n);
  duk_pop(ctx);
  return r;
}

}  // namespace

TEST_F(WriterTest, HostileScriptTextsRunAsData) {
  // Each part would break out of a different layer: the quote and parenthesis end a string literal
  // and its call, the backslash and line breaks upset the literal, and ]]> ends the CDATA section.
  const std::string hostile = "x\");alert(1);(\"\\ \n\r\t]]>end \xC3\xA9'";
  const std::vector<Setting> expected = {
      {"a", "el-1.x", "fill", hostile},
      {"p", "el-1.x", "stroke\"", hostile + "2"},
      {"p", "second", "opacity", "0.5"},
  };
  SVGWriter& w = NewWriter();
  w.WriteJSProlog();
  svgJSStateFunction f("my-button", "state.1");
  f.calls.emplace_back(new svgJSFunc("other.fn", "st-2"));
  f.attributes.emplace_back(new svgJSAttrib(expected[0].id, expected[0].name, expected[0].value));
  f.properties.emplace_back(new svgJSProp(expected[1].id, expected[1].name, expected[1].value));
  svgJSStateFunction g("other.fn", "st-2");
  g.properties.emplace_back(new svgJSProp(expected[2].id, expected[2].name, expected[2].value));
  // f calls the function that g defines, so g's setting reaches the log although the test invokes
  // f alone.
  ASSERT_EQ(w.WriteJSFunction(g), 0);
  ASSERT_EQ(w.WriteJSFunction(f), 0);
  w.WriteJSEpilog();
  const std::string out = Take();

  if (golden::HaveXmllint()) {
    const auto file =
        std::filesystem::temp_directory_path() / ("svgwriter-script-" + std::to_string(getpid()) + ".svg");
    // The output is a bare script element, so a root is put around it. The temporary stream closes
    // at the end of this statement, which puts the whole text on disk before the linter reads it.
    std::ofstream(file, std::ios::binary) << "<svg xmlns=\"http://www.w3.org/2000/svg\">" << out << "</svg>";
    std::string log;
    EXPECT_EQ(golden::Lint(file, "--noout", &log), 0) << log << out;
    std::filesystem::remove(file);
  }

  const size_t open = out.find("<![CDATA[");
  const size_t close = out.find("]]></script>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  // find gives the first ]]> in the output; were one left inside the hostile value, it would come
  // before the closing tag's.
  ASSERT_EQ(out.find("]]>"), close) << "the script's own text ends its section";
  // 9 is the length of the opening <![CDATA[ marker.
  const std::string script = out.substr(open + 9, close - open - 9);

  duk_context* ctx = duk_create_heap_default();
  ASSERT_NE(ctx, nullptr);
  // The stub goes first because the script needs its doc and log. In the called name "-" has
  // become _x2D_ and "." _x2E_, with "_" joining the two parts.
  const std::string program = std::string(kStub) + script + "\nmy_x2D_button_state_x2E_1(event);";
  // A protected evaluation leaves either the result or the error on the stack, so the message can
  // read it at -1 and one pop clears it.
  ASSERT_EQ(duk_peval_lstring(ctx, program.data(), program.size()), 0) << duk_safe_to_string(ctx, -1) << "\n" << script;
  duk_pop(ctx);
  duk_get_global_string(ctx, "log");
  ASSERT_EQ(duk_get_length(ctx, -1), expected.size() + 0);
  // The call comes first, then the attribute, then the property.
  const std::vector<Setting> order = {expected[2], expected[0], expected[1]};
  for (size_t i = 0; i < order.size(); ++i) {
    duk_get_prop_index(ctx, -1, duk_uarridx_t(i));
    // An absolute index keeps naming this entry while Get pushes values above it.
    const duk_idx_t entry = duk_get_top_index(ctx);
    EXPECT_EQ(Get(ctx, entry, 0), order[i].kind) << i;
    EXPECT_EQ(Get(ctx, entry, 1), order[i].id) << i;
    EXPECT_EQ(Get(ctx, entry, 2), order[i].name) << i;
    EXPECT_EQ(Get(ctx, entry, 3), order[i].value) << i;
    duk_pop(ctx);
  }
  duk_destroy_heap(ctx);
}
