// The card importer's hold on the MXF kit: the process-wide dictionary
// loaded at start-up, the identification every written file carries, and
// the two OP-Atom operational patterns.
#pragma once

#include <string>

#include "MXF_SDK/MXF_SDK.h"

namespace P2In {

using MxfDictionaryRef = MXF::SDK::Templates::SharedPtr<MXF::SDK::MetaMetadata::Dictionary>;
using OpAtomBuilderRef = MXF::SDK::Templates::SharedPtr<MXF::SDK::OPBuilders::OPAtomBuilder>;

// Loads "mxf_file.bin" from the registered "dictionaries" folder into a new
// dictionary and makes it the process-wide one; true when one is held
// afterwards. A load failure leaves as the kit's BaseException, and the
// process-wide dictionary stays as it was.
bool StartMxfKit();
// The same from a folder as given: "mxf_file.bin" is appended to it as it
// stands (the registry's folders end with a separator).
bool StartMxfKitIn(const std::u16string& folder);
// Drops the module's reference; holders keep theirs.
void StopMxfKit();
// A new reference to the process-wide dictionary (possibly empty).
MxfDictionaryRef AcquireMxfDictionary();
// An OP-Atom builder with the writer identification and the current date.
OpAtomBuilderRef CreateOpAtomBuilder(const MxfDictionaryRef& dictionary);

// The company name written into new files (a setting; "Tollan" unless set).
std::u16string MxfCompanyName();
void SetMxfCompanyName(const std::u16string& name);

// Built once at load.
const MXF::SDK::Types::UUID& MxfProductUID();
// The operational pattern of a file: "...10.02.00.00" alone, "...10.03.00.00"
// when the multi-file flag is given.
const MXF::SDK::Types::UniversalLabel& OpAtomLabel(bool multiFile);

} // namespace P2In
