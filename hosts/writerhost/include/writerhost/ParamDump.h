// A plain-text listing of a parameter container: one line per parameter,
// choices on lines of their own, groups indented one tab deeper.
#pragma once

#include "Kvx/ExporterParam.h"
#include "qelcore/String.h"

namespace Zq {

// The header line, then the container.
void LogExporterParamContainer(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                               zereviz::UTF16OutputStream& out, int32_t level);
void DumpExporterParamContainer(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                                zereviz::UTF16OutputStream& out, int32_t level);
void DumpExporterParam(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                       zereviz::UTF16OutputStream& out, int32_t level,
                       const QDR::InterfaceRef<Kvx::IExporterParam>& param);

} // namespace Zq
