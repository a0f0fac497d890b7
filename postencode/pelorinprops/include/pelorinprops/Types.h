// The fixed types of the property API: result codes, interface IDs, data
// types, the flags word and the callback types. Every "unsigned long" of the
// API is VUInt32 (32 bits), texts are UTF-16 code units (VUnicode).
#pragma once

#include "qvtfoundation/Types.h"

namespace Pelorin {

class IVProperty;
class CModifiedPropIterator;

// ---- result codes ----
inline constexpr VResult kVOK = 0;
inline constexpr VResult kVNoInterface = 0x400D0001;
inline constexpr VResult kVPropertyInvalidDataSize = 0x400E0002;
inline constexpr VResult kVPropertyDataInvalid = 0x400E0004;
inline constexpr VResult kVPropertyNotFound = 0x400E0005;
inline constexpr VResult kVPropertyIDNotMatch = 0x400E0007;
inline constexpr VResult kVPropertyChangeVeto = 0x400E0008;
inline constexpr VResult kVPropertyAlreadyRegistered = 0x400E0009;
inline constexpr VResult kVPropertyNotRegistered = 0x400E000A;
inline constexpr VResult kVMemoryNotAvailable = 0xC0010001;
inline constexpr VResult kVUnknownMemoryError = 0xC0010005;
inline constexpr VResult kVInvalidArgumentPointerNULL = 0xC0080001;
inline constexpr VResult kVInvalidArgumentIndex = 0xC0080002;
inline constexpr VResult kVInvalidArgument = 0xC0080003;
inline constexpr VResult kVAPIFailure = 0xC00B0002;
inline constexpr VResult kVErrorUnknown = 0xFFFFFFFF;

// ---- interface IDs ----
inline constexpr _VGUID IID_IVUnknown = {0x32849172, 0x11D6, 0x4014, {0x9F, 0x64, 0xDA, 0xD7, 0x74, 0x9C, 0x18, 0x1D}};
inline constexpr _VGUID IID_IVProperty = {0xFE48C752, 0x7D1D, 0x4ED0, {0x84, 0xEE, 0xAA, 0x18, 0xB9, 0xDB, 0x82, 0x6E}};
inline constexpr _VGUID IID_IVPropertySerializer = {
    0x908DD836, 0xC30C, 0x4F3E, {0xAD, 0xD4, 0x45, 0xE9, 0xC0, 0x7B, 0x70, 0xD5}};
inline constexpr _VGUID IID_IVPropertyAdvanced = {
    0xD9110577, 0x9720, 0x4298, {0x8F, 0xEC, 0x89, 0xCD, 0xE3, 0xFD, 0xC4, 0x69}};
inline constexpr _VGUID IID_IVPropertyVault = {
    0x720EA5BC, 0xF7D2, 0x4AD4, {0x8C, 0x7E, 0xC4, 0x99, 0xEE, 0x68, 0x16, 0x3F}};
inline constexpr _VGUID IID_IVPropertyMediator = {
    0x1840D3B7, 0xD852, 0x4C26, {0xB4, 0xC0, 0x1E, 0x0F, 0xB5, 0xCE, 0x90, 0xEF}};
inline constexpr _VGUID IID_IVOptionalProperty = {
    0xAE25BF7A, 0xFACB, 0x45A2, {0xAD, 0x7F, 0x03, 0xEB, 0x5F, 0x37, 0xFE, 0x5A}};
inline constexpr _VGUID IID_IVBoolProperty = {
    0xBA504199, 0x1DC4, 0x457F, {0xBF, 0xF2, 0xFD, 0x07, 0xA8, 0xA5, 0x73, 0x16}};
inline constexpr _VGUID IID_IVLongProperty = {
    0x94CE1625, 0x3240, 0x4863, {0x84, 0x7A, 0x22, 0xED, 0x90, 0x58, 0xAE, 0xAB}};
inline constexpr _VGUID IID_IVEnumLongProperty = {
    0xE0EA88D5, 0x4327, 0x44B7, {0xA9, 0x60, 0x9A, 0x05, 0xCF, 0x1E, 0x44, 0xA1}};
inline constexpr _VGUID IID_IVEnumProperty = {
    0x0569B9CC, 0x8547, 0x4795, {0x86, 0x99, 0x1A, 0xBC, 0x5F, 0x13, 0x54, 0x7B}};
inline constexpr _VGUID IID_IVExEnumProperty = {
    0x45DEDCEB, 0x8C7E, 0x4777, {0xB3, 0xCC, 0x65, 0x8E, 0x58, 0x02, 0x79, 0xFF}};
inline constexpr _VGUID IID_IVFloatProperty = {
    0x890A8A6C, 0xFCC1, 0x4313, {0x92, 0xCC, 0x0C, 0x5E, 0x50, 0xA0, 0x2B, 0x3B}};
inline constexpr _VGUID IID_IVRatioProperty = {
    0x3587E005, 0x6B1E, 0x4DA5, {0xBF, 0xBF, 0xCC, 0x66, 0xF2, 0x1D, 0xFB, 0x14}};
inline constexpr _VGUID IID_IVWStringProperty = {
    0x2CE5B5BF, 0xD8F5, 0x4E77, {0x9F, 0x88, 0x7B, 0xAF, 0x02, 0x4F, 0xB7, 0xA3}};
inline constexpr _VGUID IID_IVGroupProperty = {
    0x6689F4A0, 0x7621, 0x4258, {0xB4, 0xBD, 0xC0, 0xD7, 0x81, 0x77, 0x58, 0x54}};
inline constexpr _VGUID IID_IVCmdButtonProperty = {
    0x25B37180, 0x89BD, 0x4FAD, {0xAD, 0xF2, 0x00, 0x18, 0x16, 0x0D, 0x1C, 0x1B}};

// ---- data types (values fixed; 24 is known to the host only) ----
enum VDataType : VUInt32 {
    kVDataBool = 0,
    kVDataUInt8 = 1,
    kVDataUInt16 = 2,
    kVDataUInt32 = 3,
    kVDataInt64 = 4,
    kVDataStringEnum = 7,
    kVDataFloat = 8,
    kVDataDouble = 9,
    kVDataGroup = 11,
    kVDataInt32 = 14,
    kVDataLongEnum = 15,
    kVDataWString = 16,
    kVDataRatio = 26,
    kVDataExEnum = 27,
    kVDataEnumID64 = 28,
};
static_assert(sizeof(VDataType) == 4);

// ---- flags word ----
inline constexpr VUInt32 kVPropFlagShown = 0x1;    // set by every constructor
inline constexpr VUInt32 kVPropFlagDisabled = 0x4; // read by the host only
inline constexpr VUInt32 kVPropFlagModified = 0x8; // every store of current data

// The mediator's passes: 2 proposes a change, 1 cancels it, 0 commits it.
enum enumPropChangeStatus : VUInt32 {
    kVPropChangeCommitted = 0,
    kVPropChangeCancelled = 1,
    kVPropChangeValidate = 2,
};

// The click procedure's result, passed to the host unchanged; the library
// gives no value a name.
enum enumButtonClickStatus : VUInt32 {};

// The group property's data: attribute then state, little-endian, 8 bytes.
struct grPropData {
    VUInt32 attribute;
    VUInt32 state;
};
static_assert(sizeof(grPropData) == 8);

extern "C" {
// A dependency of a property ID; 0 lets the change go on.
typedef VUInt32 (*VPropDependencyCallback)(IVProperty* before, IVProperty* after, CModifiedPropIterator* modified,
                                           void* context, enumPropChangeStatus status);
// The plug-in's notification: in phase 0 a result of 0 vetoes the change.
typedef unsigned char (*VPropNotifyCallback)(IVProperty* before, IVProperty* after, CModifiedPropIterator* modified,
                                             void* context, VUInt32 phase);
// Hands the plug-in a text for the setting's window.
typedef VUInt32 (*VWindowStringCallback)(const VUnicode* text, void* context);
// A button's click procedure, and the host's status callback.
typedef VUInt32 (*VButtonClickProc)(void* context);
typedef void (*VButtonStatusCallback)(enumButtonClickStatus status, void* context);
// Called by the services manager after every acquisition.
typedef VUInt32 (*VServiceHook)(const char* name, VUInt32 version, void** service);
}

} // namespace Pelorin
