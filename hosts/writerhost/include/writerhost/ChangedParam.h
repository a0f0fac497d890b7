// Changed-parameter records: a tree of entries, mirroring the parameter
// tree, naming the parameters and groups that changed while a plug-in or
// a view edited them.
#pragma once

#include <vector>

#include "Kvx/ExporterParam.h"
#include "writerhost/Catalogue.h"

namespace Zq {

class IChangedParam : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IChangedParam;
    using List = std::vector<QDR::InterfaceRef<IChangedParam>>;

    // Group change = request and the parameter is a group or multi-group.
    virtual void SetParam(QDR::InterfaceRef<Kvx::IExporterParam> param, bool groupChange) = 0; // 4
    virtual void GetParam(QDR::InterfaceRef<Kvx::IExporterParam>& out) = 0;                    // 5
    virtual List& GetChildren() = 0;                                                           // 6
    virtual void GetParent(QDR::InterfaceRef<IChangedParam>& out) = 0;                         // 7
    virtual void SetParent(QDR::InterfaceRef<IChangedParam> parent) = 0;                       // 8
    virtual int32_t GetInstanceID() = 0;                                                       // 9
    virtual bool IsGroupChange() = 0;                                                          // 10
    virtual void GetSelfReference(QDR::InterfaceRef<IChangedParam>& out) = 0;                  // 11
};

using ChangedParamList = IChangedParam::List;

namespace ChangedParamUtils {

// Records that `paramIdentifier` (empty: the whole group) changed in the
// group `groupIdentifier` of `container`, adding entries for the groups on
// the way, and counts the change. `param` is not used: both are looked up
// by identifier.
void AddChangedParamToList(ChangedParamList& record, const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                           const QDR::InterfaceRef<Kvx::IExporterParam>& param,
                           const zereviz::UTF16String& groupIdentifier, const zereviz::UTF16String& paramIdentifier,
                           bool groupChange, int& changeCount);

} // namespace ChangedParamUtils
} // namespace Zq
