// The outline player of text imported as outlines: every path the text
// engine plays becomes a host path of one shape, in twips, filled with the
// paint the engine gives.
#pragma once

#include <functional>

#include "QRILoaderLibrary_v3/QRIModules.h"
#include "TXKVirtualStrike.h"

namespace PixmoorReader {

// Converts an engine colour into host bytes; the bytes come in holding the
// colour to keep where the conversion has none (the converter's ToHostColor).
using HostColorConversion = std::function<void(const TXK::Color& color, QRI::ColourBytes& rgba)>;

class QRIStrokeRecorder : public TXK::VirtualStrikeOutlinePlayer {
public:
    QRIStrokeRecorder(QRI::Handle shape, HostColorConversion toHostColor);
    ~QRIStrokeRecorder() override;
    QRIStrokeRecorder(const QRIStrokeRecorder&) = delete;
    QRIStrokeRecorder& operator=(const QRIStrokeRecorder&) = delete;

    bool Query1() const override { return false; }
    bool Query2(std::int32_t) const override { return true; }
    void SetStyle(const TXK::OutlinePaintRecord& record) override;
    void BeginPath() override;
    void MoveTo(const TXK::Point<TXK::Real>& p) override;
    void LineTo(const TXK::Point<TXK::Real>& p) override;
    void CurveTo(const TXK::Point<TXK::Real>& p1, const TXK::Point<TXK::Real>& p2,
                 const TXK::Point<TXK::Real>& p3) override;
    void NewSubpath() override;
    void ClosePath() override;
    void SetLineWidth(TXK::Real width) override;
    void Stroke() override;
    void SetMatrix(const TXK::Matrix& m) override;
    void EndPath() override;
    // The outlines arrive through the operations above; the strike visits
    // carry nothing the recorder keeps.
    void VisitGlyph(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitSegment(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitLine(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitFrame(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitRowColumn(TXK::VirtualStrike&, std::int32_t) override {}
    void VisitGroup(TXK::VirtualStrike&, std::int32_t) override {}

    // Glyph space to twips.
    const TXK::Matrix& CurrentMatrix() const { return matrix_; }

private:
    QRI::Point ToTwips(const TXK::Point<TXK::Real>& p) const;
    void ReleasePath();

    TXK::OutlinePaintRecord style_;
    TXK::Matrix matrix_{20, 0, 0, 20, 0, 0};
    QRI::Handle shapeContext_ = 0;
    QRI::Handle shape_;
    QRI::Handle pathStyle_ = 0;
    QRI::QRIFill* fillStyle_ = nullptr;
    QRI::QRIPathBuilder* path_ = nullptr;
    QRI::Point current_{};
    HostColorConversion toHostColor_;
};

} // namespace PixmoorReader
