// The typed exporter parameters behind Kvx::IExporterParam: creation by
// type, the class registrations, and the face containers use to place a
// parameter in the tree.
#pragma once

#include <cstdint>
#include <vector>

#include "Kvx/ExporterParam.h"
#include "QDR/Params.h"
#include "writerhost/Catalogue.h"

namespace Zq {

using ParamPoint = QDR::ParamPoint<CPoint>;

// What containers set when they add, read or clone a parameter.
class IExporterParamPrivate : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IExporterParamPrivate;
    virtual void SetOrdinalValue(uint32_t ordinal) = 0;                                        // 4
    virtual void SetParentParam(QDR::InterfaceRef<Kvx::IExporterParam> parent) = 0;            // 5
    virtual void SetChildParams(QDR::InterfaceRef<Kvx::IExporterParamContainer> children) = 0; // 6
};

// A new parameter of a parameter type (1 to 11 but 9), or empty for a type
// that no parameter class serves.
QDR::InterfaceRef<Kvx::IExporterParam> CreateExporterParamOfType(int32_t type);

// Registers the six parameter classes and the container class with the
// class factory.
void RegisterExporterParamClasses();

// The class IDs a stored parameter tree may hold: readers of files with
// parameter containers allow these.
std::vector<QDR::CLSID> GetExporterParamClassIDs();

} // namespace Zq
