// The parameter container and the two process-wide factories that build
// parameter trees.
#pragma once

#include "writerhost/ExporterParams.h"

namespace Zq {

// A new, empty container (version 1).
QDR::InterfaceRef<Kvx::IExporterParamContainer> CreateExporterParamContainer();

// The process-wide factories, as the class factory hands them out.
QDR::InterfaceRef<Kvx::IExporterParamContainerFactory> GetExporterParamContainerFactory();
QDR::InterfaceRef<Kvx::IExporterParamFactory> GetExporterParamFactory();

// Removes every item that is not a group, at every level, leaving the
// group skeleton. The container must be one of WriterHost's (else
// QDR::NullInterfaceException).
void PruneExporterParamContainerToGroups(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container);

namespace detail {
// Creators registered with the class factory.
void CreateContainerInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
void CreateContainerFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
void CreateParamFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
} // namespace detail

} // namespace Zq
