// The per-call context behind a timeline callback ID: the sequence a host
// calls a plug-in for (held weakly), a cutlist provider, the calling
// context and an importer track index, and the marker callback handler. The timeline callbacks of the legacy
// piSuites record resolve their ID to this object and answer from it.
#pragma once

#include <cstdint>

#include "BE/Sequence.h"
#include "Kvx/Interfaces.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/Catalogue.h"
#include "plugloader/MarkerCallbackHandler.h"
#include "qelmediatypes/FrameRate.h"

namespace Zq {

class ITimelineSuiteObject : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_TimelineSuiteObject;
};

class TimelineSuiteObject final
    : public QDR::ObjectImpl<TimelineSuiteObject, ITimelineSuiteObject, QDR::IWeakReferenceCapable> {
public:
    using TimelineSuiteCallingContext = int32_t;

    TimelineSuiteObject() = default;
    ~TimelineSuiteObject() override = default;

    void SetCallingContext(TimelineSuiteCallingContext context) { mCallingContext = context; }
    TimelineSuiteCallingContext GetCallingContext() const { return mCallingContext; }
    void SetImporterTrackIndex(unsigned int index) { mImporterTrackIndex = index; }
    unsigned int GetImporterTrackIndex() const { return mImporterTrackIndex; }
    qelmediatypes::FrameRate GetFrameRate() const { return mFrameRate; }

    // Keeps the sequence weakly and takes its frame rate; an empty sequence
    // clears it (the rate stays). Throws QDR::NullInterfaceException for a
    // sequence that is not weak-reference capable.
    void SetSequence(const QDR::InterfaceRef<BE::ISequence>& sequence);
    // The sequence while it lives, else empty.
    QDR::InterfaceRef<BE::ISequence> GetSequence() const;
    void SetCutlistProvider(QDR::InterfaceRef<Kvx::IRenderableCutlistProvider> provider, qelmediatypes::FrameRate rate);
    // The stored provider; without one, the sequence's video renderable
    // when it is a cutlist provider (not stored).
    QDR::InterfaceRef<Kvx::IRenderableCutlistProvider> GetCutlistProvider() const;
    // A new marker callback handler for the owner replaces the previous one.
    void SetMarkerOwner(const QDR::InterfaceRef<BE::IMarkerOwner>& owner);
    // The handler; the first call without one makes it for the sequence.
    // Empty while there is neither a handler nor a sequence.
    MarkerCallbackHandlerRef GetMarkerCallbackHandler();

private:
    TimelineSuiteCallingContext mCallingContext = 0;
    unsigned int mImporterTrackIndex = 0xFFFFFFFFu;
    QDR::WeakReference mSequence;
    QDR::InterfaceRef<Kvx::IRenderableCutlistProvider> mCutlistProvider;
    MarkerCallbackHandlerRef mMarkerCallbackHandler;
    qelmediatypes::FrameRate mFrameRate;
};

} // namespace Zq
