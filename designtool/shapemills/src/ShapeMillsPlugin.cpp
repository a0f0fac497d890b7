#include "ShapeMillsPlugin.h"

#include "ArtConversion.h"

namespace shapemills {

namespace {

constexpr int32_t kStringList = 16000;
const char kPluginName[] = "Shape Mills v2";
const char kSuiteName[] = "LW Art Converter Suite";
Plugin* sCurrentPlugin = nullptr;

} // namespace

ShapeMillsPlugin::ShapeMillsPlugin(LWPluginRef self) : Plugin(self, kPluginName) {}

LWErr ShapeMillsPlugin::Start(LWMessageData* message)
{
    if (LWErr err = Plugin::Start(message))
        return err;

    LWLiveEffectData shapeMills{Self(), "Tollan Shape Mills", u"Tollan Shape Mills", 1, 0, 0x800, 1};
    if (LWErr err = sLiveEffect->AddLiveEffect(&shapeMills, &mShapeMillsEffect))
        return err;
    if (LWErr err = sStyleConverter->RegisterEffect(mShapeMillsEffect, 0x5800, 2, 0))
        return err;

    char16_t title[256];
    ReadString(Self(), kStringList, 3, title, 256);
    LWLiveEffectData outlineType{Self(), "Tollan Outline Type", title, 1, 0, 0xFFFF, 1};
    if (LWErr err = sLiveEffect->AddLiveEffect(&outlineType, &mOutlineTypeEffect))
        return err;

    if (sRuntime->HasMenus()) {
        char16_t category[256];
        char16_t itemTitle[256];
        ReadString(Self(), kStringList, 2, category, 256);
        ReadString(Self(), kStringList, 1, itemTitle, 256);
        LWMenuData menu{category, itemTitle, 0xF0000000u};
        if (LWErr err =
                sLiveEffect->AddLiveEffectMenuItem(mOutlineTypeEffect, "Outline Object", &menu, nullptr, nullptr))
            return err;
    }

    LWSuiteRef suite = nullptr;
    return sSuites->AddSuite(nullptr, Self(), kSuiteName, 1, 1, &mProcs, &suite);
}

LWErr ShapeMillsPlugin::Stop(LWMessageData*) { return kLWNoErr; }

void ShapeMillsPlugin::SetCurrentPlugin(Plugin* plugin) { sCurrentPlugin = plugin; }

Plugin* CurrentPlugin() { return sCurrentPlugin; }

LWErr ShapeMillsPlugin::FillExportedSuites()
{
    mProcs.ConvertArtToPaths = &ExportedConvertArtToPaths;
    mProcs.DuplicateArtAsPaths = &ExportedDuplicateArtAsPaths;
    mProcs.ConvertArtToPathsWithOptions = &ExportedConvertArtToPathsWithOptions;
    return kLWNoErr;
}

LWErr ShapeMillsPlugin::ClearExportedSuites()
{
    mProcs = LWArtConverterSuite{};
    return kLWNoErr;
}

LWErr ShapeMillsPlugin::LiveEffectEditParameters(LWMessageData* message)
{
    // The effects have no options dialog.
    sLiveEffect->EditParameters(reinterpret_cast<LWLiveEffectMessage*>(message)->parameters);
    return kLWNoErr;
}

LWErr ShapeMillsPlugin::LiveEffectGoLive(LWMessageData* message)
{
    auto* live = reinterpret_cast<LWLiveEffectMessage*>(message);
    return GoLive(live->effect == mOutlineTypeEffect, live->art);
}

LWErr ShapeMillsPlugin::LiveEffectInterpolateParameters(LWMessageData*) { return kLWNoErr; }
LWErr ShapeMillsPlugin::LiveEffectGetConversionParameters(LWMessageData*) { return kLWNoErr; }
LWErr ShapeMillsPlugin::LiveEffectConvertColorSpace(LWMessageData*) { return kLWNoErr; }

} // namespace shapemills
