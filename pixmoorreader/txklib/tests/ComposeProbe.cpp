// Composes paragraphs of test boxes read from standard input and prints the
// lines, for the script that checks the composer's breaks against every
// break sequence.
//
// Input, one paragraph after another:
//   P <width> <justified 0|1> <single path 0|1> <box count>
//   <width> <space> <penalty>        (one line per box)
// Output per paragraph:
//   R <found 0|1> <cost>
//   L <first box> <last box> <left> <right> <slack> <glyph> <letter> <word> <justify>
#include <cstdio>
#include <vector>

#include "ComposerTestBoxes.h"

int main() {
  char tag = 0;
  double width = 0;
  int justified = 0;
  int singlePath = 0;
  int count = 0;
  while (std::scanf(" %c %lf %d %d %d", &tag, &width, &justified, &singlePath, &count) == 5 && tag == 'P') {
    composertest::CellFrame frame(static_cast<float>(width), 100000);
    TXK::Composer composer;
    composertest::Paragraph paragraph;
    for (int i = 0; i < count; ++i) {
      double w = 0, space = 0, penalty = 0;
      if (std::scanf("%lf %lf %lf", &w, &space, &penalty) != 3) return 2;
      paragraph.Add(static_cast<float>(w), static_cast<float>(space), static_cast<float>(penalty));
    }
    frame.Begin(composer, paragraph);
    // The paragraphs are short: the search's dominance rule is tried on
    // them too, so the script checks it.
    composer.SetDominanceRule(true, 0);
    if (justified) {
      composer.SetAlignments(3, 0, 3);
      composer.SetSpacingTriples(TXK::ComposerRange{1, 1}, TXK::ComposerRange{0, 0}, TXK::ComposerRange{0.75f, 1.5f});
    } else {
      composer.SetAlignments(0, 0, 0);
    }
    TXK::Array<TXK::ComposedSegment> lines;
    float best = TXK::kNeverBreak;
    float limit = TXK::kNeverBreak;
    TXK::AlwaysContinueCallback callback;
    const bool found =
        composer.TakeBestBreaks(singlePath != 0, TXK::ComposerLineAdjustments(), lines, best, limit, callback);
    std::printf("R %d %.9g\n", found ? 1 : 0, found ? best : 0.0f);
    for (std::int32_t i = 0; found && i < lines.Length(); ++i) {
      const TXK::ComposedSegment& line = lines[i];
      int first = -1, last = -1;
      for (std::size_t k = 0; k < paragraph.boxes.size(); ++k) {
        if (line.Length() && line[0].Get() == paragraph.boxes[k]) first = static_cast<int>(k);
        if (line.Length() && line[line.Length() - 1].Get() == paragraph.boxes[k]) last = static_cast<int>(k);
      }
      std::printf("L %d %d %d %d %d %.7g %.7g %.7g %d\n", first, last, line.startValues[0], line.startValues[1],
                  line.startValues[2], line.adjustments.glyphScaling, line.adjustments.letterSpacing,
                  line.adjustments.wordSpacing, line.valueB);
    }
    std::fflush(stdout);
  }
  return 0;
}
