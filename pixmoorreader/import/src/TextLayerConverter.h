// The text of a layered image's text layers: the image's one text-engine
// document, parsed once per imported document, and the conversion of one
// of its text objects into an editable host text item or into a host shape
// of glyph outlines.
#pragma once

#include "Twips.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "PixmoorReader/GXLUtils.h"
#include "QRILoaderLibrary_v3/QRIModules.h"

#include "TXKColor.h"
#include "TXKGroupCharacterStrike.h"
#include "TXKResource.h"
#include "TXKTypes.h"

namespace TXK {
class Document;
class DocumentResources;
class RenderedText;
class TextFrame;
class TextObject;
class VirtualFile;
} // namespace TXK

namespace PixmoorReader {

class ImportDocument;

// An owned, zero-terminated UTF-16 text and its length in code units.
class WideTextBuffer {
public:
    WideTextBuffer() = default;
    ~WideTextBuffer();
    WideTextBuffer(const WideTextBuffer&) = delete;
    WideTextBuffer& operator=(const WideTextBuffer&) = delete;

    // Replaces the text; a null text empties the buffer.
    void Assign(const char16_t* text);
    // Null while empty.
    const char16_t* Text() const { return units_; }
    size_t Length() const { return length_; }

private:
    char16_t* units_ = nullptr;
    size_t length_ = 0;
};

// The host's language code of the text engine's language number.
void LanguageCodeFor(int32_t language, WideTextBuffer* out);

// What the conversion asks of a text object's rendering: its frames'
// bounds by kind and its baselines. The engine answers them; tests give
// fixed geometry where the rendering has composed nothing.
class TextRenderingQueries {
public:
    virtual ~TextRenderingQueries() = default;
    virtual TXK::Rectangle<TXK::Real> FrameBounds(const TXK::RenderedText& rendered,
                                                  const TXK::ConstAutoResource<TXK::TextFrame>& frame,
                                                  int32_t kind) = 0;
    virtual void Baselines(const TXK::RenderedText& rendered, const TXK::ConstAutoResource<TXK::TextFrame>& frame,
                           TXK::BaselineRanges* out) = 0;
};

class TextLayerConverter {
public:
    TextLayerConverter();
    ~TextLayerConverter();
    TextLayerConverter(const TextLayerConverter&) = delete;
    TextLayerConverter& operator=(const TextLayerConverter&) = delete;

    // Parses the image's text document once; true when a document is held.
    bool LoadDocument(GXLImage image, ImportDocument* owner);
    // The document read from an engine file against the global resources
    // (LoadDocument's last steps; the raw stream's file there).
    bool ReadDocument(TXK::VirtualFile& file, TXK::DocumentResources* globalResources);

    int32_t ConvertToText(QRI::Handle parent, QRI::Handle* itemOut, int64_t textIndex, int32_t opacity,
                          const char* blendModeName);
    int32_t ConvertToShapes(QRI::Handle parent, QRI::Handle* itemOut, int64_t textIndex, bool* madeShapes,
                            int32_t opacity, const char* blendModeName);
    bool CanConvertToOutlines(int64_t textIndex);
    // The text object's box in twips; (0, 0, 0, 0) for an index outside the
    // document or a text with nothing composed.
    void GetTextBounds(int64_t textIndex, QRI::Bounds* rectOut);
    // Red, green and blue from the colour; alpha 255. A type without a
    // conversion keeps the caller's bytes.
    void ToHostColor(const TXK::Color& color, QRI::ColourBytes* rgba);

    TXK::Document* Document() const { return document_.get(); }
    // Null restores the engine's answers.
    void SetRenderingQueriesForTesting(TextRenderingQueries* queries);

private:
    int32_t BuildTextItem(QRI::Handle parent, QRI::Handle* itemOut, TXK::TextObject& object, int32_t opacity,
                          const char* blendModeName);
    TXK::TextObject* TextObjectAt(int64_t textIndex) const;

    std::unique_ptr<TXK::Document> document_;
    GXLStream rawStream_;
    ImportDocument* owner_ = nullptr;
    TextRenderingQueries* rendering_;
};

} // namespace PixmoorReader
