// The Interpret Footage dialog: how the encoder reads the sources of some
// item groups (frame rate with pulldown removal, pixel aspect ratio, field
// order, alpha). It makes a master clip per group, reads what each clip
// reports (the group's own overrides winning), sums the clips up for the
// controls, and on OK gives every group one new set of overrides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BE/Media.h"
#include "batch/BatchModel.h"
#include "qeleve/UI_Eve.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/PixelAspectRatio.h"
#include "qelui/controls/Controls.h"

namespace QVT::Frontend::Dialog {

// -1 presence unknown, 0 progressive, 1 upper first, 2 lower first,
// 3 unknown dominance, 4 any.
using FieldOrder = int32_t;

// What one clip reports.
struct ClipInterpretation {
    bool movingVideo = false;
    bool frameRateChangeable = false;
    bool frameRateOverridden = false;
    qelmediatypes::FrameRate fileFrameRate;
    qelmediatypes::FrameRate frameRateInEffect;
    bool pixelAspectOverridden = false;
    qelmediatypes::PixelAspectRatio filePixelAspect;
    qelmediatypes::PixelAspectRatio overridingPixelAspect;
    bool fieldOrderOverridden = false;
    FieldOrder fileFieldOrder = 0;
    FieldOrder overridingFieldOrder = 0;
    bool pulldownRemoved = false;
    bool pulldownRemovable = false;
};

// The clips taken together, as the controls show them.
struct InterpretationSummary {
    uint32_t movingVideoCount = 0;
    bool allRatesChangeable = true;
    bool someClipWithoutPulldown = false;
    bool pulldownSeen = false;
    bool commonPulldownRemoved = false;
    bool pulldownAgrees = false;
    bool noClipWithPulldown = true;
    uint32_t overriddenRateCount = 0;
    uint32_t fileRateCount = 0;
    bool fileRatesAgree = false;
    bool fileRateSeen = false;
    qelmediatypes::FrameRate commonFileRate;
    bool overrideRatesAgree = false;
    bool overrideRateSeen = false;
    qelmediatypes::FrameRate commonOverrideRate;
    bool pixelAspectAgrees = false;
    bool pixelAspectSeen = false;
    bool commonPixelAspectOverridden = false;
    qelmediatypes::PixelAspectRatio commonFilePixelAspect = qelmediatypes::kPixelAspectRatio_Unknown;
    qelmediatypes::PixelAspectRatio commonOverridingPixelAspect = qelmediatypes::kPixelAspectRatio_Unknown;
    bool fieldOrderAgrees = false;
    bool fieldOrderSeen = false;
    bool commonFieldOrderOverridden = false;
    FieldOrder commonFileFieldOrder = 3;
    FieldOrder commonOverridingFieldOrder = 3;
};

// The clips with video, and of those the ones whose alpha is ignored or
// inverted.
struct AlphaCounts {
    uint32_t video = 0;
    uint32_t ignore = 0;
    uint32_t invert = 0;
};

class InterpretFootageDialog : public qeleve::UI_Eve {
public:
    // Makes a master clip for every group that has media information.
    // A null group or a group without a media creator raises
    // QDR::NullInterfaceException.
    InterpretFootageDialog(std::string name, paintrig::Ref<paintrig::Supplier> supplier, qelui::ui::UI_NodeRef parent,
                           const std::vector<QVTBatch::IBatchItemGroupRef>& groups);
    ~InterpretFootageDialog() override;

    // Binds the controls and fills the dialog once the engine built it.
    void SetupView() override;
    void SetupPostCloseCallback() override;
    // The library's layout script of that name, ended by a zero byte.
    std::shared_ptr<char[]> GetLayoutStream(const std::string& name) override;

    // Reads every clip's interpretation and sums them up.
    void GatherClipInterpretations();
    AlphaCounts CountAlpha();
    // The OK button: checks the rate, asks about proxies when a rate
    // override comes or goes, gives every group its new settings and
    // closes. A refused rate or a cancelled question keeps the dialog open.
    void Apply();

    size_t GetClipCount() const { return mClips.size(); }
    const std::vector<FieldOrder>& GetFallbackFieldOrders() const { return mFallbackFieldOrders; }
    const std::vector<ClipInterpretation>& GetClipRecords() const { return mRecords; }
    const InterpretationSummary& GetSummary() const { return mSummary; }

    static zereviz::UTF16String FieldOrderName(FieldOrder order);
    static zereviz::UTF16String PixelAspectRatioName(const qelmediatypes::PixelAspectRatio& ratio);
    // Four decimals; "n/a" for the zero rate.
    static zereviz::UTF16String FrameRateText(const qelmediatypes::FrameRate& rate);

private:
    struct Clip {
        BE::IMasterClipRef clip;
        QVTBatch::IBatchItemGroupRef group;
    };

    void InitFrameRateSection();
    void InitPixelAspectSection();
    void InitFieldOrderSection();
    void InitAlphaSection();
    void UpdateFileFrameRateText();
    void UpdateDuration();

    qelui::ui::NodeRef<qelui::ui::UI_Dialog> mDialogView;
    std::vector<QVTBatch::IBatchItemGroupRef> mGroups;
    std::vector<Clip> mClips;
    std::vector<FieldOrder> mFallbackFieldOrders;
    std::vector<ClipInterpretation> mRecords;
    InterpretationSummary mSummary;
    std::vector<qelmediatypes::PixelAspectRatio> mPixelAspectChoices;
    std::vector<FieldOrder> mFieldOrderChoices;
    bool mRememberedPulldown = false;
    // Set by an Apply that wrote the settings; an OK without it stays open.
    bool mApplied = false;

    qelui::ui::NodeRef<qelui::controls::UI_RadioButton> mUseFrameRateRadio;
    qelui::ui::NodeRef<qelui::controls::UI_RadioButton> mAssumeFrameRateRadio;
    qelui::ui::NodeRef<qelui::controls::UI_RadioButton> mUsePixelAspectRadio;
    qelui::ui::NodeRef<qelui::controls::UI_RadioButton> mConformToRadio;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mConformToPopup;
    qelui::ui::NodeRef<qelui::controls::UI_RadioButton> mUseFieldTypeRadio;
    qelui::ui::NodeRef<qelui::controls::UI_RadioButton> mConformFieldTypeToRadio;
    qelui::ui::NodeRef<qelui::controls::UI_Popup> mConformFieldTypeToPopup;
    qelui::ui::NodeRef<qelui::controls::UI_NumberEdit> mAssumeFrameRateEdit;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mRemovePulldownCheckbox;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mIgnoreAlphaCheckbox;
    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mInvertAlphaCheckbox;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mUseFrameRateText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mDurationText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mUsePixelAspectText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mUseFieldTypeText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mAssumeFPSText;
};

// Runs the dialog modally over the parent for the groups (at least one);
// the settings are written when it returns after OK.
void DisplayInterpretFootageDialog(qelui::ui::UI_NodeRef parent,
                                   const std::vector<QVTBatch::IBatchItemGroupRef>& groups);

} // namespace QVT::Frontend::Dialog
