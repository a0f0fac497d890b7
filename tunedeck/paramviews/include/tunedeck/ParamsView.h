// The parameter views: the property-vault view turns a tree of exporter
// parameters into rows and keeps them in step with the parameters'
// changes; the media view binds it to one tab group and the export
// switches; ParamsView is the view of every tab but the video tab.
#pragma once

#include "tunedeck/ParamListView.h"
#include "tunedeck/WidgetPropertyItem.h"

namespace QVTUI {

class TUNEDECK_EXPORT PropertyVaultView : public ParamListView {
public:
    explicit PropertyVaultView(boost::shared_ptr<QVT::Transcoder> transcoder);
    ~PropertyVaultView() override;

    // Rows for the group's children, appended; 0xA0150226 for a parameter
    // that is no group.
    int32_t AddGroupParams(const QVT::ParamRef& group);
    // The parameter's row (and its children's for a group) after
    // `afterID`; 0.
    int32_t AddParam(const QVT::ParamRef& param, uint32_t afterID);
    // Three constant queries whose slots other code reaches; the media
    // view answers them.
    virtual bool VaultQuery1() = 0;
    virtual int32_t VaultQuery2() = 0;
    virtual bool VaultQuery3(QVT::ParamRef param) = 0;
    // The nearest earlier sibling of `param` under `group` that would be
    // shown (empty when none); `out` untouched when `param` is not there.
    virtual void FindPreviousVisibleSibling(Kvx::IExporterParam* param, Kvx::IExporterParam* group, QVT::ParamRef& out);
    void FindParamByID(uint32_t id, Kvx::IExporterParam* group, QVT::ParamRef& out);
    bool ItemNeedsRebuild(uint32_t id);
    void OnPropertyChanged(uint32_t id);
    void HandleMessage(const QDR::Message& message) override;

    const QVT::ParamRef& GetRoot() const { return mRoot; }

protected:
    bool IsListed(Kvx::IExporterParam* param);
    QVT::ParamRef mRoot;
};

class TUNEDECK_EXPORT MediaParamsView : public PropertyVaultView {
public:
    explicit MediaParamsView(boost::shared_ptr<QVT::Transcoder> transcoder);
    ~MediaParamsView() override;

    bool Build() override;
    void HandleMessage(const QDR::Message& message) override;
    // false, 0, and true for any parameter.
    bool VaultQuery1() override;
    int32_t VaultQuery2() override;
    bool VaultQuery3(QVT::ParamRef param) override;
    // 0 audio, 1 video, 2 none.
    virtual int32_t GetMediaKind() = 0;
    // Three further constant queries, answered by each tab's view.
    virtual bool MediaQuery1() = 0;
    virtual zereviz::UTF16String MediaQuery2() = 0;
    virtual bool MediaQuery3() = 0;
    virtual void Refresh();
    // Fills the rows from the encoder's group while its medium is exported;
    // neither clears nor lays out.
    void Rebuild();

    const zereviz::UTF16String& GetGroupIdentifier() const { return mGroupIdentifier; }
};

class TUNEDECK_EXPORT ParamsView : public MediaParamsView {
public:
    ParamsView(boost::shared_ptr<QVT::Transcoder> transcoder, QVT::ParamRef tabGroup,
               zereviz::UTF16String groupIdentifier);
    // By the root's display name: "Audio" 0, "Video" 1, else 2.
    int32_t GetMediaKind() override;
    // true, the localised "Video Codec", true.
    bool MediaQuery1() override;
    zereviz::UTF16String MediaQuery2() override;
    bool MediaQuery3() override;
};

} // namespace QVTUI

namespace QVT {
class ConstrainedGroupPropertyItem;
}

namespace QVTUI {

// The video tab's view: the frame width and height rows linked in one
// constrained row, and the frame size following a crop that changes the
// output size.
class TUNEDECK_EXPORT VideoParamsView : public MediaParamsView {
public:
    VideoParamsView(boost::shared_ptr<QVT::Transcoder> transcoder, QVT::ParamRef tabGroup,
                    zereviz::UTF16String groupIdentifier);
    ~VideoParamsView() override;

    bool Build() override;
    void Clear() override;
    // By the root's identifier: the audio tab group 0, the video tab group 1.
    int32_t GetMediaKind() override;
    // As the other tabs' view: true, the localised "Video Codec", true.
    bool MediaQuery1() override;
    zereviz::UTF16String MediaQuery2() override;
    bool MediaQuery3() override;
    void Refresh() override;
    void HandleMessage(const QDR::Message& message) override;

    void LinkFrameSize();
    void SyncFrameSizeToCrop();

    QVT::ConstrainedGroupPropertyItem* GetConstrainedItem() const { return mConstrained; }

private:
    QVT::ConstrainedGroupPropertyItem* mConstrained = nullptr;
};

} // namespace QVTUI
