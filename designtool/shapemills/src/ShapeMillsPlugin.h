// ShapeMills on the frame: two live effects, the menu item and the
// published "LW Art Converter Suite".
#pragma once

#include "Plugin.h"

namespace shapemills {

class ShapeMillsPlugin : public Plugin {
public:
    explicit ShapeMillsPlugin(LWPluginRef self);

    LWErr Start(LWMessageData* message) override;
    LWErr Stop(LWMessageData* message) override;
    void SetCurrentPlugin(Plugin* plugin) override;
    LWErr FillExportedSuites() override;
    LWErr ClearExportedSuites() override;
    LWErr LiveEffectEditParameters(LWMessageData* message) override;
    LWErr LiveEffectGoLive(LWMessageData* message) override;
    LWErr LiveEffectInterpolateParameters(LWMessageData* message) override;
    LWErr LiveEffectGetConversionParameters(LWMessageData* message) override;
    LWErr LiveEffectConvertColorSpace(LWMessageData* message) override;

    LWLiveEffectHandle ShapeMillsEffect() const { return mShapeMillsEffect; }
    LWLiveEffectHandle OutlineTypeEffect() const { return mOutlineTypeEffect; }

private:
    LWLiveEffectHandle mShapeMillsEffect = nullptr;
    LWLiveEffectHandle mOutlineTypeEffect = nullptr;
    LWArtConverterSuite mProcs{};
};

// The process-wide current plug-in (null between "Unload" and "Reload").
Plugin* CurrentPlugin();

} // namespace shapemills
