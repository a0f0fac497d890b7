// The HarfBuzz side of the txklib shaping benchmarks: a text shaped line by
// line with "liga" and "kern", as the engine's side shapes it.
#pragma once

#include <benchmark/benchmark.h>
#include <hb.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// Shapes the whole text once per iteration, in pieces of lineLength UTF-16 units. lineLength must
// be above 0, or the inner loop would never advance.
inline void ShapeLinesWithHarfBuzz(benchmark::State& state, const std::string& fontPath, const std::u16string& text,
                                   std::size_t lineLength) {
  hb_blob_t* blob = hb_blob_create_from_file(fontPath.c_str());
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  const hb_feature_t features[] = {{HB_TAG('l', 'i', 'g', 'a'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
                                   {HB_TAG('k', 'e', 'r', 'n'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
  // One buffer serves all lines, so its allocation isn't repeated for each.
  hb_buffer_t* buffer = hb_buffer_create();
  for ([[maybe_unused]] auto _ : state) {
    for (std::size_t at = 0; at < text.size(); at += lineLength) {
      hb_buffer_clear_contents(buffer);
      // The pointer starts at the line itself, so HarfBuzz sees no context from its neighbours.
      // 200 units at length 80 give pieces of 80, 80 and 40.
      hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()) + at,
                          int(std::min(lineLength, text.size() - at)), 0, -1);
      // Clearing the buffer also drops direction, script and language, so they are guessed anew
      // for each line.
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, features, 2);
      benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(text.size()));
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}
