// Metadata providers over one XMP object.
#include <algorithm>

#include "qelmetadata/Provider.h"

namespace qelmetadata {

// Answers from three sources: the path itself for Internal, the held object for Editable and
// Exists, and mChanged for Changed. A provider without an object reports Exists and Editable as
// false, but can still answer the other two.
bool MetaDataProvider::QueryPathStatus(const Path& path, PathStatus status) const
{
    switch (status) {
    case PathStatus::Internal: return path.Internal;
    case PathStatus::Editable: return !path.Internal && MetaDataAccess() != nullptr;
    case PathStatus::Changed: return std::find(mChanged.begin(), mChanged.end(), path) != mChanged.end();
    case PathStatus::Exists: {
        XMPMetaRef ref = MetaDataAccess();
        if (!ref)
            return false;
        // Wrapping the raw handle attaches to the same object rather than cloning it, so the
        // lookup sees the view's current edits.
        TXMPMeta<std::string> object(ref);
        try {
            return object.DoesPropertyExist(path.Namespace.c_str(), path.PathDescription.c_str());
        } catch (const XMP_Error&) {
            return false;
        }
    }
    }
    return false;
}

void MetaDataProvider::DoWriteChanges(const std::vector<Path>& paths)
{
    // The view has already changed the object; the hooks tell an owner.
    PrepareChanges(paths);
    // Path equality compares namespace and description, so a path written twice is recorded once.
    for (const Path& p : paths)
        if (std::find(mChanged.begin(), mChanged.end(), p) == mChanged.end())
            mChanged.push_back(p);
    ChangesWritten();
}

TypicalProviderImpl::TypicalProviderImpl(const TXMPMeta<std::string>& object) : mObject{object} {}

XMPMetaRef TypicalProviderImpl::MetaDataAccess() const
{
    return mObject.empty() ? nullptr : mObject.front().GetInternalRef();
}

BufferProviderImpl::BufferProviderImpl(const char* bytes, std::size_t length)
{
    if (!bytes)
        return;
    // XMP_StringLen holds 32 bits; without this test a length of 0x100000001 would be cut to 1 and
    // only one byte parsed.
    if (length > 0xFFFFFFFFu)
        throw XMP_Error(kXMPErr_BadParam, "packet too large");
    TXMPMeta<std::string> object;
    object.ParseFromBuffer(bytes, XMP_StringLen(length));
    mObject.push_back(object);
}

void BufferProviderImpl::PrepareChanges(const std::vector<Path>&) {}
void BufferProviderImpl::ChangesWritten() {}

// The handle is fetched once, here; the shared pointer beside it keeps the provider alive while
// that uncounted handle is in use.
MetaDataReadAccess::MetaDataReadAccess(const boost::shared_ptr<MetaDataProvider>& provider)
    : mProvider(provider), mObject(provider ? provider->MetaDataAccess() : nullptr)
{
}

} // namespace qelmetadata
