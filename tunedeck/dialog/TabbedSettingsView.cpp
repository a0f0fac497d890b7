// The parameter tabs of the settings side.
#include <algorithm>

#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "tunedeck/ParamsView.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

using qelui::ui::NodeRef;
using qelui::ui::UI_NodeRef;
using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {
// All bits set: without host callbacks no category is held back.
constexpr uint32_t kAllCategories = 0xFFFFFFFF;
constexpr uint32_t kFiltersCategory = 0x100, kAudienceCategory = 0x20, kVideoCategory = 0x8, kAudioCategory = 0x4,
                   kPostEncodeCategory = 0x200;
// The exporter whose settings show only video and audio.
constexpr uint32_t kMediaOnlyFileType = 0x46345652;
// 12 is 0x8 | 0x4, the video and audio categories.
constexpr uint32_t kMediaOnlyMask = 12;

bool Usable(const QVT::TargetRef& group) { return group && !group->IsHidden(); }
} // namespace

TabbedSettingsView::TabbedSettingsView(boost::shared_ptr<QVT::Transcoder> transcoder,
                                       const paintrig::Supplier* supplier)
    : QVTTabView(false), mTranscoder(std::move(transcoder)), mSupplier(supplier)
{
    UI_SetIdentifier("TabbedSettingsView");
}

TabbedSettingsView::~TabbedSettingsView()
{
    mGroupViews.clear();
    mFiltersView = nullptr;
    mVideoView = nullptr;
    mAudioView = nullptr;
    mAudienceView = nullptr;
    mPostEncodeView = nullptr;
    mTranscoder.reset();
}

// Expects a ParamListView, as the cast result is used unchecked. The list is initialized before it
// joins the tabs and expanded afterwards; position -1 appends, so tabs stand in the order of these
// calls.
void TabbedSettingsView::AddView(const UI_NodeRef& view, const UTF16String& title, int32_t identifier)
{
    auto* list = dynamic_cast<ParamListView*>(view.get());
    list->Initialize();
    // A repeated identifier gets no tab from the tab view.
    if (std::find(mTabIdentifiers.begin(), mTabIdentifiers.end(), identifier) == mTabIdentifiers.end())
        mTabIdentifiers.push_back(identifier);
    AddTab(view, title, identifier, -1);
    list->SetAllExpanded(true);
}

// Adds the tabs allowed by the category mask, the exporter and the parameter groups, then selects
// one: the host's category if its tab was built, otherwise the tab remembered from the last click.
void TabbedSettingsView::BuildTabs()
{
    const boost::shared_ptr<QVT::AbstractTuneDeckCallbacks> callbacks =
        mTranscoder ? mTranscoder->GetCallbacks() : nullptr;
    const uint32_t hostMask = callbacks ? callbacks->GetActiveCategories() : kAllCategories;
    uint32_t mask = hostMask;
    const Zq::IExporterModuleRef module = mTranscoder->GetExporterModule();
    if (!module)
        throw QDR::NullInterfaceException();
    // For this exporter the fixed mask replaces the host's. The selected category is still worked
    // out from the host's mask, so it can name a tab that is not built; initial then stays -1.
    if (module->GetFileType() == kMediaOnlyFileType)
        mask = kMediaOnlyMask;
    // Without host callbacks there is no selected category.
    const uint32_t selected = callbacks ? callbacks->GetSelectedActiveCategory(hostMask) : 0;
    int32_t initial = -1;
    // Throws when there is no encoder. The video test further down calls it unconditionally, so
    // the tabs cannot be built without one.
    auto encoder = [&]() -> TranscodeCore::IEncoder& {
        const TranscodeCore::IEncoderRef e = mTranscoder->GetEncoder();
        if (!e)
            throw QDR::NullInterfaceException();
        return *e;
    };

    if (const QVT::TargetRef filters = mTranscoder->FindParamGroup(u"FiltersParamsMultiGroup");
        Usable(filters) && encoder().DoesVideo() && (mask & kFiltersCategory)) {
        mFiltersView = NodeRef<ParamsView>(new ParamsView(mTranscoder, filters, filters->GetIdentifier()));
        AddView(mFiltersView, filters->GetName(), kFiltersTab);
        if (selected == kFiltersCategory)
            initial = kFiltersTab;
    }
    if (const QVT::TargetRef audience = mTranscoder->FindParamGroup(u"KSTVAudienceTabGroup");
        Usable(audience) && (mask & kAudienceCategory)) {
        mAudienceView = NodeRef<ParamsView>(new ParamsView(mTranscoder, audience, u"KSTVAudienceTabGroup"));
        AddView(mAudienceView, audience->GetName(), kAudienceTab);
        if (selected == kAudienceCategory)
            initial = kAudienceTab;
    }
    if (encoder().DoesVideo() && (mask & kVideoCategory)) {
        QVT::TargetRef group = mTranscoder->FindParamGroup(u"KSTVVideoTabGroup");
        // With video export switched off the tab still appears, but its view gets a null group.
        // The audio tab below works the same way.
        if (!mTranscoder->GetExportVideo())
            group = nullptr;
        mVideoView = NodeRef<VideoParamsView>(new VideoParamsView(mTranscoder, group, u"KSTVVideoTabGroup"));
        AddView(mVideoView, Localize("$$$/QVTTuneDeck/VideoPaneTitle=Video"), kVideoTab);
        if (selected == kVideoCategory)
            initial = kVideoTab;
    }
    if (encoder().DoesAudio() && (mask & kAudioCategory)) {
        QVT::TargetRef group = mTranscoder->FindParamGroup(u"KSTVAudioTabGroup");
        if (!mTranscoder->GetExportAudio())
            group = nullptr;
        mAudioView = NodeRef<ParamsView>(new ParamsView(mTranscoder, group, u"KSTVAudioTabGroup"));
        AddView(mAudioView, Localize("$$$/QVTTuneDeck/AudioPaneTitle=Audio"), kAudioTab);
        if (selected == kAudioCategory)
            initial = kAudioTab;
    }
    // Walks the groups by index until a null one ends the list. Groups that are hidden or have a
    // fixed tab are skipped, but the index keeps counting and serves as the tab identifier: if 0
    // and 1 are skipped, the next group gets identifier 2.
    for (uint32_t i = 0;; ++i) {
        const QVT::TargetRef group = mTranscoder->GetParamGroup(i);
        if (!group)
            break;
        const UTF16String id = group->GetIdentifier();
        if (id == u"KSTVAudienceTabGroup" || id == u"KSTVAudioTabGroup" || id == u"KSTVVideoTabGroup" ||
            group->IsHidden())
            continue;
        auto view = NodeRef<ParamsView>(new ParamsView(mTranscoder, group, id));
        AddView(view, group->GetName(), int32_t(i));
        mGroupViews.push_back(view);
    }
    if (const QVT::TargetRef post = mTranscoder->FindParamGroup(u"AfterJobHostMultiGroup");
        post && (mask & kPostEncodeCategory)) {
        mPostEncodeView = NodeRef<ParamsView>(new ParamsView(mTranscoder, post, post->GetIdentifier()));
        AddView(mPostEncodeView, Localize("$$$/QVTTuneDeck/PostProcessorPaneTitle=FTP"), kPostEncodeTab);
        if (selected == kPostEncodeCategory)
            initial = kPostEncodeTab;
    }
    // No tab matched the host's category. A remembered -1 counts as nothing stored and becomes 0,
    // the identifier of the group at index 0. If no tab has the resulting identifier,
    // SelectTabById does nothing and the first tab added stays in front.
    if (initial == -1) {
        int32_t remembered = -1;
        QVT::foundation::CPreferences::GetInstance().GetIntValue(kSelectedTabKey, remembered);
        initial = remembered == -1 ? 0 : remembered;
    }
    SelectTabById(initial);
}

// Runs after a click on a tab, not after SelectTabById, so the choice BuildTabs makes does not
// overwrite what the user picked last.
void TabbedSettingsView::OnTabSelected(int32_t identifier)
{
    QVT::foundation::CPreferences::GetInstance().SetIntValue(kSelectedTabKey, identifier);
}

} // namespace QVTUI
