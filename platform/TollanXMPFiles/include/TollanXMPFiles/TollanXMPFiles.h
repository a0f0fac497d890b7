// The XMP toolkit's file client class: TXMPFiles opens a file of a format it
// has a handler for, gives its XMP, and writes a new packet at close.
#pragma once

#include "TollanXMP/TollanXMP.h"
#include "TollanXMPFiles/Catalogue.h"
#include "TollanXMPFiles/XMPFilesCore.h"

template <class tStringObj>
class TXMPFiles {
public:
    // Counted start and stop; nothing depends on them.
    static bool Initialize(XMP_OptionBits options = 0) { return TollanXMPFiles::core::Initialize(options); }
    static void Terminate() { TollanXMPFiles::core::Terminate(); }

    static XMP_FileFormat CheckFileFormat(XMP_StringPtr path) { return TollanXMPFiles::core::CheckFileFormat(path); }

    TXMPFiles() : mRef(TollanXMPFiles::core::NewFiles()) {}
    TXMPFiles(XMP_StringPtr path, XMP_FileFormat format = kXMP_UnknownFile, XMP_OptionBits flags = 0) : TXMPFiles()
    {
        OpenFile(path, format, flags);
    }
    // Destroyed without CloseFile: nothing is written.
    ~TXMPFiles() { TollanXMPFiles::core::DeleteFiles(mRef); }
    TXMPFiles(const TXMPFiles&) = delete;
    TXMPFiles& operator=(const TXMPFiles&) = delete;

    // False for a format without a handler (or content that does not match
    // the given format); XMP_Error for a missing or unreadable file, an
    // update that cannot be had, or a damaged file.
    bool OpenFile(XMP_StringPtr path, XMP_FileFormat format = kXMP_UnknownFile, XMP_OptionBits flags = 0)
    {
        return TollanXMPFiles::core::OpenFile(mRef, path, format, flags);
    }
    bool OpenFile(const tStringObj& path, XMP_FileFormat format = kXMP_UnknownFile, XMP_OptionBits flags = 0)
    {
        return OpenFile(path.c_str(), format, flags);
    }
    // Writes what was put, then closes.
    void CloseFile(XMP_OptionBits flags = 0) { TollanXMPFiles::core::CloseFile(mRef, flags); }

    bool GetFileInfo(tStringObj* path = nullptr, XMP_OptionBits* flags = nullptr,
                     XMP_FileFormat* format = nullptr) const
    {
        std::string text;
        const bool open = TollanXMPFiles::core::GetFileInfo(mRef, &text, flags, format);
        TollanXMP::detail::Assign(path, text);
        return open;
    }

    // False when the file holds no XMP. After PutXMP, the packet the file
    // will hold.
    bool GetXMP(TXMPMeta<tStringObj>* object = nullptr, tStringObj* packet = nullptr, XMP_PacketInfo* info = nullptr)
    {
        std::string text;
        const bool found = TollanXMPFiles::core::GetXMP(mRef, object ? object->GetInternalRef() : nullptr,
                                                        packet ? &text : nullptr, info);
        if (found)
            TollanXMP::detail::Assign(packet, text);
        return found;
    }
    bool CanPutXMP(const TXMPMeta<tStringObj>& object)
    {
        (void)object;
        return TollanXMPFiles::core::CanPutXMP(mRef);
    }
    void PutXMP(const TXMPMeta<tStringObj>& object) { TollanXMPFiles::core::PutXMP(mRef, object.GetInternalRef()); }

private:
    XMPFilesRef mRef;
};
