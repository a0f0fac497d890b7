#include "afterjobhost/Services.h"

#include <qelcore/Localizer.h>

#include <cstring>
#include <mutex>

namespace Pelorin {

namespace {

VUInt32 Length(const VUnicode* text)
{
    VUInt32 n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}

VUnicode* CopyText(const VUnicode* text)
{
    if (text == nullptr)
        return nullptr;
    VUInt32 n = Length(text);
    auto* copy = new VUnicode[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(VUnicode));
    return copy;
}

// Length without the terminator; the text with it when a buffer is given.
void ReadText(const VUnicode* text, VUnicode* buffer, VUInt32* length)
{
    VUInt32 n = Length(text);
    if (length != nullptr)
        *length = n;
    if (buffer != nullptr) {
        if (n > 0)
            std::memcpy(buffer, text, n * sizeof(VUnicode));
        buffer[n] = 0;
    }
}

} // namespace

// ---- localised strings -------------------------------------------------

VResult CQVTZStringService::LoadDictionary(const VUnicode*) { return AfterJobHost::kDictionaryNotLoaded; }

VResult CQVTZStringService::GetString(const char* key, VUnicode* buffer, VUInt32* length)
{
    if (length == nullptr)
        return AfterJobHost::kNullPointer;
    std::u16string text = zereviz::config::Localizer::Get().Localize(key != nullptr ? key : "");
    *length = static_cast<VUInt32>(text.size() + 1);
    if (buffer != nullptr)
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(VUnicode));
    return AfterJobHost::kOK;
}

std::u16string& CQVTZStringService::Localize(std::u16string& result, const char* key)
{
    result = zereviz::config::Localizer::Get().Localize(key != nullptr ? key : "");
    return result;
}

VUInt32 CQVTZStringService::AddRef()
{
    QDR::CriticalSectionLock lock(mLock);
    return ++mRefs;
}

VUInt32 CQVTZStringService::Release()
{
    VUInt32 left;
    {
        QDR::CriticalSectionLock lock(mLock);
        left = --mRefs;
    }
    if (left == 0)
        delete this;
    return left;
}

// ---- error manager -----------------------------------------------------

CVErrorManager::CVErrorManager(IVServicesManager* services) : mServices(services)
{
    if (mServices != nullptr) {
        mServices->AddRef();
        void* strings = nullptr;
        if (mServices->AcquireService(kVStringServiceName, 0, &strings) == 0)
            mStrings = static_cast<QVTZStringService*>(strings);
    }
}

CVErrorManager::~CVErrorManager()
{
    if (mServices != nullptr) {
        if (mStrings != nullptr) {
            void* strings = mStrings;
            mServices->ReleaseService(kVStringServiceName, 0, &strings);
        }
        mServices->Release();
    }
}

VResult CVErrorManager::QueryInterface(const _VGUID&, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return AfterJobHost::kNoInterface;
}

// The object lives until the module stops, whatever its callers count.
VUInt32 CVErrorManager::AddRef() { return 0; }
VUInt32 CVErrorManager::Release() { return 0; }
VResult CVErrorManager::IgnoreError(VResult) { return 0; }

VResult CVErrorManager::SetError(VResult code, VUInt32, VUInt32, const VUnicode* text)
{
    QDR::CriticalSectionLock lock(mLock);
    mLastCode = code;
    if (text != nullptr)
        mLastText = std::make_unique<std::u16string>(text);
    else
        mLastText.reset();
    return 0;
}

VResult CVErrorManager::GetLastError() { return mLastCode; }

VResult CVErrorManager::GetErrorString(VResult code, VUInt32* length, VUnicode* buffer)
{
    if (code == mLastCode && mLastText) {
        ReadText(mLastText->c_str(), buffer, length);
        return 0;
    }
    if (mStrings == nullptr)
        return 0;
    std::u16string text;
    mStrings->Localize(text, AfterJobHost::FindResultKey(code));
    ReadText(text.c_str(), buffer, length);
    return 0;
}

VUInt32 CVErrorManager::GetErrorSeverity(VResult) { return 1; }

namespace {
std::mutex gErrorManagerMutex;
CVErrorManager* gErrorManager = nullptr;
} // namespace

CVErrorManager* GetProcessErrorManager(bool create)
{
    std::lock_guard lock(gErrorManagerMutex);
    if (gErrorManager == nullptr && create) {
        if (CVServicesManager* services = GetProcessServicesManager())
            gErrorManager = new CVErrorManager(services);
    }
    return gErrorManager;
}

void DestroyProcessErrorManager()
{
    CVErrorManager* manager;
    {
        std::lock_guard lock(gErrorManagerMutex);
        manager = gErrorManager;
        gErrorManager = nullptr;
    }
    delete manager;
}

// ---- log files ---------------------------------------------------------

bool CVLogFileWriter::Open(const VUnicode* path)
{
    auto port = std::make_unique<CFilePort>();
    if (port->Open(path, CFilePort::kAccessWrite) != 0)
        return false;
    mStream = std::make_unique<CWriteStream>(port.get(), 1, 4096, 0, 0);
    mPort = std::move(port);
    return true;
}

CVLogFileWriter::~CVLogFileWriter()
{
    if (mStream)
        mStream->Flush();
    if (mPort)
        mPort->Close();
}

VResult CVLogFileWriter::QueryInterface(const _VGUID& id, void** out)
{
    if (out == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    if (id == IID_IVLogFileWriter || id == IID_IVUnknown) {
        *out = static_cast<IVLogFileWriter*>(this);
        AddRef();
        return 0;
    }
    *out = nullptr;
    return AfterJobHost::kNoInterface;
}

VUInt32 CVLogFileWriter::AddRef()
{
    QDR::CriticalSectionLock lock(mLock);
    return ++mRefs;
}

VUInt32 CVLogFileWriter::Release()
{
    VUInt32 left;
    {
        QDR::CriticalSectionLock lock(mLock);
        left = --mRefs;
    }
    if (left == 0)
        delete this;
    return left;
}

// Code units as they lie in memory: little-endian, no byte-order mark.
VResult CVLogFileWriter::PutUnits(const VUnicode* text, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (mStream->PutShort(static_cast<std::int16_t>(text[i])) != 0)
            return AfterJobHost::kFileIOWriteError;
    return 0;
}

VResult CVLogFileWriter::WriteLine(const VUnicode* text, VUInt32 level, const VUnicode* prefix)
{
    if (text == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    QDR::CriticalSectionLock lock(mLock);
    if (!mStream)
        return AfterJobHost::kFileIOOpenError;
    if ((level & mMask) == 0)
        return 0;
    static constexpr VUnicode kTab = u'\t';
    static constexpr VUnicode kEnd[2] = {u'\r', u'\n'};
    for (VUInt32 i = 0; i < mIndent; ++i)
        if (VResult r = PutUnits(&kTab, 1))
            return r;
    if (prefix != nullptr)
        if (VResult r = PutUnits(prefix, Length(prefix)))
            return r;
    if (VResult r = PutUnits(text, Length(text)))
        return r;
    return PutUnits(kEnd, 2);
}

VResult CVLogFileWriter::WriteNewLines(VUInt32 count)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!mStream)
        return AfterJobHost::kFileIOOpenError;
    static constexpr VUnicode kEnd[2] = {u'\r', u'\n'};
    for (VUInt32 i = 0; i < count; ++i)
        if (VResult r = PutUnits(kEnd, 2))
            return r;
    return 0;
}

VResult CVLogFileWriter::WriteIndents(VUInt32 count)
{
    QDR::CriticalSectionLock lock(mLock);
    if (!mStream)
        return AfterJobHost::kFileIOOpenError;
    static constexpr VUnicode kTab = u'\t';
    for (VUInt32 i = 0; i < count; ++i)
        if (VResult r = PutUnits(&kTab, 1))
            return r;
    return 0;
}

VResult CVLogFileWriter::SetIndent(VUInt32 depth)
{
    QDR::CriticalSectionLock lock(mLock);
    mIndent = depth;
    return 0;
}

VResult CVLogFileWriter::GetIndent(VUInt32* out)
{
    if (out == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    *out = mIndent;
    return 0;
}

VResult CVLogFileWriter::SetLevelMask(VUInt32 mask)
{
    QDR::CriticalSectionLock lock(mLock);
    mMask = mask;
    return 0;
}

VResult CVLogFileWriter::GetLevelMask(VUInt32* out)
{
    if (out == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    *out = mMask;
    return 0;
}

IVLogFileWriter* CreateLogFile(const VUnicode* path)
{
    if (path == nullptr)
        return nullptr;
    try {
        auto* writer = new CVLogFileWriter();
        if (!writer->Open(path)) {
            delete writer;
            return nullptr;
        }
        writer->AddRef();
        return writer;
    } catch (...) {
        return nullptr;
    }
}

// ---- named text pair ---------------------------------------------------

VCustomData::VCustomData() = default;

VCustomData::~VCustomData()
{
    delete[] mName;
    delete[] mData;
}

VCustomData::VCustomData(const VCustomData& other) : mName(CopyText(other.mName)), mData(CopyText(other.mData)) {}

VCustomData& VCustomData::operator=(const VCustomData& other)
{
    if (this != &other) {
        SetName(other.mName);
        SetData(other.mData);
    }
    return *this;
}

void VCustomData::SetName(const VUnicode* text)
{
    VUnicode* copy = CopyText(text);
    delete[] mName;
    mName = copy;
}

void VCustomData::SetData(const VUnicode* text)
{
    VUnicode* copy = CopyText(text);
    delete[] mData;
    mData = copy;
}

void VCustomData::GetName(VUnicode* buffer, VUInt32* length) const { ReadText(mName, buffer, length); }
void VCustomData::GetData(VUnicode* buffer, VUInt32* length) const { ReadText(mData, buffer, length); }

} // namespace Pelorin
