/*
 * Turns the outline calls of the text engine into paths of one host shape. SetMatrix and SetStyle
 * prepare the state, BeginPath opens the shape context, the move, line and curve calls fill a path
 * builder, ClosePath adds it to the shape and EndPath fills the whole. The line style, the fill
 * and the path builder belong to the recorder, which gives them back to the host when they are
 * replaced and when it is destroyed.
 */
#include "StrokeRecorder.h"

#include "Twips.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "PixmoorReader/HostModules.h"
#include "TXKFeatures.h"

namespace PixmoorReader {

QRIStrokeRecorder::QRIStrokeRecorder(QRI::Handle shape, HostColorConversion toHostColor)
    : shape_(shape), toHostColor_(std::move(toHostColor))
{
}

QRIStrokeRecorder::~QRIStrokeRecorder()
{
    QRI::QRIShapeModule* shapes = Host().shape;
    if (pathStyle_ != 0)
        shapes->ReleaseLineStyle(pathStyle_);
    if (fillStyle_ != nullptr)
        shapes->ReleaseFill(fillStyle_);
    // A path never closed was never added; the host object still goes.
    ReleasePath();
}

QRI::Point QRIStrokeRecorder::ToTwips(const TXK::Point<TXK::Real>& p) const
{
    const TXK::Point<TXK::Real> t = matrix_.TransformPoint(p);
    return QRI::Point{RoundHalfAway(t.x), RoundHalfAway(t.y)};
}

void QRIStrokeRecorder::ReleasePath()
{
    if (path_ != nullptr)
        Host().shape->ReleasePathBuilder(path_);
    path_ = nullptr;
}

void QRIStrokeRecorder::SetStyle(const TXK::OutlinePaintRecord& record)
{
    style_ = record;
    QRI::QRIShapeModule* shapes = Host().shape;
    if (pathStyle_ != 0)
        shapes->ReleaseLineStyle(pathStyle_);
    if (fillStyle_ != nullptr)
        shapes->ReleaseFill(fillStyle_);
    pathStyle_ = shapes->NewLineStyle();
    fillStyle_ = shapes->NewFill();
    if (!style_.fill || fillStyle_ == nullptr)
        return;
    // Opaque black is the colour kept when the paint has none or no conversion was given.
    QRI::ColourBytes rgba{0, 0, 0, 255};
    const TXK::Color* color = style_.fillPaint.Get() != nullptr ? style_.fillPaint->GetColor() : nullptr;
    if (color != nullptr && toHostColor_)
        toHostColor_(*color, rgba);
    fillStyle_->SetColourBytes(rgba);
}

void QRIStrokeRecorder::BeginPath()
{
    // Sets shapeContext_, which ClosePath and EndPath hand to the host, so it has to run before
    // them.
    Host().shape->NewShape(&shapeContext_, shape_, 0);
    NewSubpath();
}

void QRIStrokeRecorder::NewSubpath()
{
    // An unfinished path is replaced; the host object it held goes first.
    ReleasePath();
    path_ = Host().shape->NewPathBuilder();
}

void QRIStrokeRecorder::MoveTo(const TXK::Point<TXK::Real>& p)
{
    // ClosePath drops the builder, so a further contour may start with a bare move.
    if (path_ == nullptr)
        NewSubpath();
    current_ = ToTwips(p);
    if (path_ != nullptr)
        path_->MoveTo(current_);
}

void QRIStrokeRecorder::LineTo(const TXK::Point<TXK::Real>& p)
{
    // Every contour starts with a move; a stray line has nowhere to go.
    if (path_ == nullptr)
        return;
    current_ = ToTwips(p);
    path_->LineTo(current_);
}

void QRIStrokeRecorder::CurveTo(const TXK::Point<TXK::Real>& p1, const TXK::Point<TXK::Real>& p2,
                                const TXK::Point<TXK::Real>& p3)
{
    if (path_ == nullptr)
        return;
    const QRI::Point c1 = ToTwips(p1), c2 = ToTwips(p2), end = ToTwips(p3);
    // The host's curve takes its start point explicitly. current_ must still hold the previous end
    // here and moves on only afterwards.
    path_->CubicTo(current_, c1, c2, end);
    current_ = end;
}

void QRIStrokeRecorder::ClosePath()
{
    if (path_ == nullptr)
        return;
    path_->Close();
    Host().shape->AddPath(shapeContext_, path_, pathStyle_);
    // The shape keeps the subpath; the path object is done with.
    ReleasePath();
}

// Runs after the contours have been added, so one fill covers them all.
void QRIStrokeRecorder::EndPath() { Host().shape->SetFill(shapeContext_, fillStyle_, 1); }

void QRIStrokeRecorder::SetMatrix(const TXK::Matrix& m)
{
    // Starts from the plain scale by 20 on each call, so matrices replace each other and do not
    // pile up. With an m that doubles, a coordinate of 3 becomes 120.
    TXK::Matrix twips(20, 0, 0, 20, 0, 0);
    twips.PreConcat(m);
    matrix_ = twips;
}

void QRIStrokeRecorder::SetLineWidth(TXK::Real) { Host().utils->ReportUnsupported("QRIGraphicsPort::SetLineWidth"); }

void QRIStrokeRecorder::Stroke() { Host().utils->ReportUnsupported("QRIGraphicsPort::Stroke"); }

} // namespace PixmoorReader
