// Makes a card folder at test time for the host's end-to-end tests: one DV25
// 625-line clip of ROOT/CONTENTS, its two AES3 channel files written by the
// MXF kit and its clip XML (the same tree the importer's own tests use).
// Usage: p2in_makecard ROOT CLIPNAME [START_TIMECODE [FRAMES]] (25 frames when
// not given).
#include <cstdlib>
#include <cstdio>

#include "P2InTestSupport.h"

int main(int argc, char** argv)
{
    const int frames = argc == 5 ? std::atoi(argv[4]) : 25;
    if (argc < 3 || argc > 5 || frames < 1) {
        std::fprintf(stderr, "usage: p2in_makecard ROOT CLIPNAME [START_TIMECODE [FRAMES]]\n");
        return 2;
    }
    // StartKit asserts in the gtest way; outside a test a failure is only
    // recorded, so the kit's own answer is checked again here.
    KitTest::StartKit();
    if (!P2In::StartMxfKit()) {
        std::fprintf(stderr, "p2in_makecard: the MXF kit did not start\n");
        return 1;
    }
    p2intest::Card card(argv[1]);
    const std::string name = argv[2];
    p2intest::ClipFacts facts{name, "GLOBAL-" + name, frames};
    if (argc >= 4)
        facts.startTimecode = argv[3];
    if (!card.AddClip(facts, "dv25_625", 2, 16)) {
        std::fprintf(stderr, "p2in_makecard: the clip could not be made\n");
        return 1;
    }
    std::printf("%s\n", card.Video(name).c_str());
    return 0;
}
