// The cue-points pane of the export-settings dialog: the output's cue
// points with their name, time and type, and the name/value parameters of
// the selected one. It keeps a copy of the engine editor's cue points for
// display and changes the editor only through undoable commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "QDR/Listener.h"
#include "qelmediatypes/Timecode.h"
#include "qelui/controls/HotText.h"
#include "qelui/controls/MultiColumnTree.h"
#include "transcodecore/CuePoint.h"
#include "tunedeck/CuePointCommands.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

class CuePointsView : public qelui::ui::UI_SubView, public QDR::Listener {
public:
    // Which cell of a row reported a change.
    enum CuePointUpdateType : int32_t { kCuePointName = 0, kCuePointTime = 1, kCuePointType = 2 };
    enum ParamUpdateType : int32_t { kParamName = 0, kParamValue = 1 };

    CuePointsView(const paintrig::Supplier* drawSupplier, boost::shared_ptr<QVT::Transcoder> transcoder);
    ~CuePointsView() override;
    const char* UI_GetClassName() const override { return "CuePointsView"; }

    // A new reference to the editor taken at construction.
    TranscodeCore::ICuePointEditorRef GetEditor() const { return mEditor; }
    // The bottom of the cue-point block, for the dialog's splitter.
    float GetTopSectionHeight() const { return mTopSectionHeight; }

    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;
    void HandleMessage(const QDR::Message& message) override;

    // "P_Plus_Sm" + "_R" (rollover without pressed) or "_N", + "_D" under
    // icon type 1.
    static std::string ButtonImageName(const std::string& base, uint32_t stateFlags, int32_t iconType);

    // What the view shows, for its owner and tests.
    const TranscodeCore::CuePointList& GetCuePoints() const { return mCuePoints; }
    int32_t GetSelectedIndex() const { return mSelected; }
    bool NeedsSort() const { return mNeedsSort; }
    const QDR::Timecode& GetPreviewTimecode() const { return mPreviewTimecode; }

    // ---- handlers bound to the controls ----
    void OnAddCuePoint(qelui::controls::UI_ButtonChangedMessage* message);
    void OnRemoveCuePoint(qelui::controls::UI_ButtonChangedMessage* message);
    void OnAddParam(qelui::controls::UI_ButtonChangedMessage* message);
    void OnRemoveParam(qelui::controls::UI_ButtonChangedMessage* message);
    void OnImport(qelui::controls::UI_ButtonChangedMessage* message);
    void OnSave(qelui::controls::UI_ButtonChangedMessage* message);
    void OnCuePointCellChanged(int32_t row, CuePointUpdateType kind, qelui::ui::MessageT<qelui::ui::UI_Node>* message);
    void OnParamCellChanged(long index, ParamUpdateType kind, qelui::ui::MessageT<qelui::ui::UI_Node>* message);

private:
    using RowPtr = qelui::controls::UI_MultiColumnTreeRowPtr;
    using RowList = qelui::controls::UI_MultiColumnTreeRowList;

    void SetColumnWidths(const qelui::ui::Rect& rect);
    void RebuildLists();
    void RebuildParamList();
    void FillCuePointRow(const RowPtr& row);
    void FillParamRow(const RowPtr& row);
    void FillAllCuePointRows();
    void FillAllParamRows();
    void UpdateAddButton();
    void OnCuePointSelection(const RowList& rows);
    void OnParamSelection(const RowList& rows);
    void SupplyFileImage(const qelui::controls::UI_PictureSupplyMessage* message);
    void SupplyEditImage(bool plus, const qelui::controls::UI_PictureSupplyMessage* message);
    void SortCuePoints();
    void PostCommand(const QVT::CommandRef& command);
    qelmediatypes::TickTime Offset() const { return mTranscoder->GetCurrentTime(); }
    bool AskDelete(const char* text);
    int32_t ColumnIndex(qelui::controls::UI_MultiColumnTree& list, int32_t identifier) const;

    qelui::controls::UI_MultiColumnTree* mCuePointList = nullptr;
    qelui::controls::UI_MultiColumnTree* mParamList = nullptr;
    qelui::controls::UI_PictureButton* mImportButton = nullptr;
    qelui::controls::UI_PictureButton* mSaveButton = nullptr;
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    TranscodeCore::CuePointList mCuePoints;
    int32_t mSelected = -1;
    TranscodeCore::ICuePointEditorRef mEditor;
    QDR::Timecode mPreviewTimecode;
    qelui::controls::UI_PictureButton* mAddButton = nullptr;
    qelui::controls::UI_PictureButton* mRemoveButton = nullptr;
    qelui::controls::UI_PictureButton* mAddParamButton = nullptr;
    qelui::controls::UI_PictureButton* mRemoveParamButton = nullptr;
    float mTopSectionHeight = 0;
    bool mNeedsSort = false;

    const paintrig::Supplier* mDrawSupplier;
    QDR::StationID mStation;
    // Column identifiers handed back by the header rows.
    int32_t mNameColumn = -1, mTimeColumn = -1, mTypeColumn = -1;
    int32_t mParamNameColumn = -1, mParamValueColumn = -1;
};

} // namespace QVTUI
