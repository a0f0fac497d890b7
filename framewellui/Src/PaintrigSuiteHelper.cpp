/*
 * Publishes the toolkit's four drawing-suite tables by name and version, and acquires or releases
 * them for a client. Registration goes through a replaceable callable, while acquiring and
 * releasing bypass it and use the caller's HBBasicSuite. The three operations share one name order
 * and one version, and error codes from the kernel or the basic suite are raised as
 * PAINTRIG_Exception.
 */
#include "framewellui/FramewellUI.h"

#include "Kernel/SuiteKernel.h"
#include "qelui/paintrig/PaintrigSuites.h"

namespace tollansdk {
namespace {

// Position ties a name to its table: index 2 is the surface suite here, in RegisterSuites' array
// and in outSuites, so reorder them together.
constexpr const char* kSuiteNames[4] = {kPaintrigDrawSuite, kPaintrigSupplierSuite, kPaintrigSurfaceSuite,
                                        kPaintrigPathSuite};

} // namespace

PaintrigSuiteHelper::PaintrigSuiteHelper()
    : mRegister(std::make_shared<RegisterFunction>([](const char* name, int32_t version, const void* table) {
          if (HBErr e = Frw::Kernel::AddSuite(nullptr, nullptr, name, version, 1, table, nullptr))
              throw PAINTRIG_Exception(e);
      }))
{
}

PaintrigSuiteHelper::~PaintrigSuiteHelper() = default;

void PaintrigSuiteHelper::SetRegisterFunction(std::shared_ptr<RegisterFunction> function)
{
    mRegister = std::move(function);
}

void PaintrigSuiteHelper::RegisterSuites()
{
    // A null pointer given to SetRegisterFunction turns registration into a silent no-op.
    if (!mRegister)
        return;
    // One set of tables: the toolkit's, registered by address.
    const void* tables[4] = {&paintrig::GetDrawSuite(), &paintrig::GetSupplierSuite(), &paintrig::GetSurfaceSuite(),
                             &paintrig::GetPathSuite()};
    for (int i = 0; i < 4; ++i)
        (*mRegister)(kSuiteNames[i], kPaintrigSuiteVersion1, tables[i]);
}

void PaintrigSuiteHelper::AcquireSuites(HBBasicSuite* basic, const void* (*outSuites)[4])
{
    if (!basic || !outSuites)
        throw PAINTRIG_Exception(Frw::Kernel::kErrParameter);
    for (int i = 0; i < 4; ++i)
        if (HBErr e = basic->AcquireSuite(kSuiteNames[i], kPaintrigSuiteVersion1, &(*outSuites)[i]))
            throw PAINTRIG_Exception(e);
}

void PaintrigSuiteHelper::ReleaseSuites(HBBasicSuite* basic)
{
    if (!basic)
        throw PAINTRIG_Exception(Frw::Kernel::kErrParameter);
    for (const char* name : kSuiteNames)
        if (HBErr e = basic->ReleaseSuite(name, kPaintrigSuiteVersion1))
            throw PAINTRIG_Exception(e);
}

} // namespace tollansdk
