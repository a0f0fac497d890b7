// The stand-in's Text module: text items over the host document and the
// three attribute objects of numbered operations.
#pragma once

#include "QRILoaderLibrary_v3/HostStandIn.h"

namespace QRI {

class HostTextModule final : public QRITextModule {
public:
    explicit HostTextModule(HostStandIn* host) : host_(host) {}
    QRITextAttributes* NewTextAttributes() override;
    int32_t DisposeTextAttributes(QRITextAttributes* attributes) override;
    QRIParagraphAttributes* NewParagraphAttributes() override;
    int32_t DisposeParagraphAttributes(QRIParagraphAttributes* attributes) override;
    QRICharacterAttributes* NewCharacterAttributes() override;
    int32_t DisposeCharacterAttributes(QRICharacterAttributes* attributes) override;
    int32_t CreateText(Handle* out, Handle parent, QRITextAttributes* attributes) override;
    int32_t AppendText(Handle text, const char16_t* units, int32_t count, int32_t reserved,
                       QRIParagraphAttributes* paragraph, QRICharacterAttributes* character) override;
    int32_t SetTextWidth(Handle text, int32_t twips) override;
    int32_t SetTextHeight(Handle text, int32_t twips) override;
    int32_t SetTextMatrix(Handle text, const Matrix* matrix) override;
    int32_t GetTextInfo(Handle text, int32_t* value) override;

private:
    TextItemRecord* Item(Handle text);
    // Records the operation, then sets the item's width or height.
    int32_t SetSize(int operation, int32_t TextItemRecord::*field, Handle text, int32_t twips);
    HostStandIn* host_;
};

} // namespace QRI
