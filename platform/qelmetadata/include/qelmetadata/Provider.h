// Metadata providers: the object through which a metadata view reads and
// changes one XMP object.
#pragma once

#include <cstddef>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "TollanXMP/TollanXMP.h"
#include "qelmetadata/Metadata.h"

namespace qelmetadata {

enum class PathStatus { Exists, Editable, Internal, Changed };

class MetaDataProvider {
public:
    virtual ~MetaDataProvider() = default;
    // Whether the path has the status in this provider's metadata.
    virtual bool QueryPathStatus(const Path& path, PathStatus status) const;
    // The raw object (the toolkit's handle, not counted); null when none.
    virtual XMPMetaRef MetaDataAccess() const = 0;
    // Called before the view's changes are applied.
    virtual void PrepareChanges(const std::vector<Path>& paths) = 0;
    // The view changed these paths in the object.
    virtual void DoWriteChanges(const std::vector<Path>& paths);
    // Called after the changes were applied.
    virtual void ChangesWritten() = 0;

protected:
    std::vector<Path> mChanged;
};

// A provider over one XMP object that it holds.
class TypicalProviderImpl : public MetaDataProvider {
public:
    XMPMetaRef MetaDataAccess() const override;

protected:
    TypicalProviderImpl() = default;
    explicit TypicalProviderImpl(const TXMPMeta<std::string>& object);
    std::vector<TXMPMeta<std::string>> mObject; // empty or one
};

// A provider over the object parsed from a packet's bytes.
class BufferProviderImpl : public TypicalProviderImpl {
public:
    // Parses the bytes (raising XMP_Error when they do not parse); a null
    // pointer gives a provider without an object.
    BufferProviderImpl(const char* bytes, std::size_t length);
    void PrepareChanges(const std::vector<Path>& paths) override;
    void ChangesWritten() override;
};

// Read access to a provider's object for as long as it is open.
class MetaDataReadAccess {
public:
    explicit MetaDataReadAccess(const boost::shared_ptr<MetaDataProvider>& provider);
    XMPMetaRef operator*() const { return mObject; }
    XMPMetaRef Get() const { return mObject; }

private:
    boost::shared_ptr<MetaDataProvider> mProvider;
    XMPMetaRef mObject;
};

} // namespace qelmetadata
