// What the stand-in's Text module records of a host text item: every
// appended unit with a copy of the paragraph and character attributes in
// force when it arrived, so tests can read the text as the host got it.
#pragma once

#include "QRILoaderLibrary_v3/QRIModules.h"

#include <string>
#include <vector>

namespace QRI {

struct TextAttributesState {
    bool hasOptions = false;
    int32_t options[2] = {0, 0};
    int32_t mode = -1; // -1: never set
    bool vertical = false;
    uint8_t verticalFlag = 0;
    int32_t opacity = -1;
    std::string blendMode;
};

struct ParagraphAttributesState {
    std::string alignment; // "left", "center", "right", "justify"; empty until set
    int32_t startIndent = 0;
    int32_t endIndent = 0;
    int32_t firstLineIndent = 0;
    int32_t spaceBefore = 0;
    int32_t spaceAfter = 0;
};

struct CharacterAttributesState {
    std::u16string fontName;
    bool fauxBold = false;
    bool fauxItalic = false;
    bool hasColour = false;
    ColourBytes colour;
    int32_t fontSize = 0;
    int32_t tracking = 0;
    bool autoKern = false;
    std::string script; // "normal", "superscript", "subscript"; empty until set
    bool crossStreamBaseline = false;
    bool underline = false;
    bool strikethrough = false;
    int32_t baselineShift = 0;
    int32_t caps = -1; // -1: never set
    std::u16string language;
    int32_t lineSpacing = -1; // -1: never set
};

struct TextUnitRecord {
    char16_t unit = 0;
    ParagraphAttributesState paragraph;
    CharacterAttributesState character;
};

struct TextItemRecord {
    Handle parent = 0;
    TextAttributesState attributes; // as they were at CreateText
    std::vector<TextUnitRecord> units;
    int32_t width = -1; // -1: never set
    int32_t height = -1;
    Matrix matrix;
    bool hasMatrix = false;
    std::u16string Text() const;
};

} // namespace QRI
