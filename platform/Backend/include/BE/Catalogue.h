// Every interface and class ID of the Backend's data half.
#pragma once

#include "Kvx/GuidLiteral.h"

namespace BE {

using Kvx::detail::MakeGuid;

// Each value is a constant expression, so an interface class can copy it into its own static
// constexpr kIID, as IPropertyMap does, with no start-up order to respect. Because these are
// inline variables, every source file that includes the header shares one definition. The values
// are compiled into each user: after changing one, rebuild all code that asks for that interface,
// or old and new binaries no longer agree on it.
inline constexpr QDR::IID kIID_ISerializeable = MakeGuid("EE7A11B2-FC5F-4E22-BA2E-6C5D9340CDBD");
// One interface ID can be answered by quite different objects. The Backend answers this one with
// its preferences, and a marker answers it with its own typed values, so getting the face says
// nothing about which class is behind it.
inline constexpr QDR::IID kIID_IPropertyMap = MakeGuid("814DDA28-5B41-4F12-B67A-7450BFA3191E");
inline constexpr QDR::IID kIID_IXMLFileWriter = MakeGuid("85B98C96-459C-45D5-B532-DFDD3E94E246");
inline constexpr QDR::IID kIID_IXMLFileReader = MakeGuid("FBAB9A58-CF8E-4D98-866F-E9DEDB679CE9");
inline constexpr QDR::IID kIID_IXMLStringWriter = MakeGuid("4D0616E0-13A7-4231-9988-4ABB89173208");
inline constexpr QDR::IID kIID_IXMLStringReader = MakeGuid("2C1D61EA-B171-4B8D-8CFB-E8B278EB957F");
inline constexpr QDR::IID kIID_DataWriter = MakeGuid("7D994743-4DA1-42D2-9367-E37910BACC95");
inline constexpr QDR::IID kIID_DataReader = MakeGuid("B2ACCC6B-5054-4B7A-B5C0-E9103D7AB31E");
// The object behind this ID comes from GetBackend(), which is empty before Initialize and after
// the last Shutdown, so test the reference before asking it for another face.
inline constexpr QDR::IID kIID_IBackend = MakeGuid("CA29ECC0-58A5-4789-809B-97AB0B1363B1");

// Class IDs name something to create, while the interface IDs above name a face to ask an existing
// object for. This series shares all but the last byte: 01 to 05 here, then 10 to 15 (hexadecimal)
// at the end of the header. A new class needs an ending that neither run uses, such as 06, because
// two classes with one ID could not be told apart.
inline constexpr QDR::CLSID kPropertyMapClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A01");
inline constexpr QDR::CLSID kXMLFileWriterClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A02");
inline constexpr QDR::CLSID kXMLFileReaderClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A03");
inline constexpr QDR::CLSID kXMLStringWriterClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A04");
inline constexpr QDR::CLSID kXMLStringReaderClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A05");

// Media half: actions, sequences, clips, media, markers, components, audio.
inline constexpr QDR::IID kIID_IAction = MakeGuid("48E91BA2-C22A-4696-BC69-B1E0D14564BA");
// IComponentParam::CommitAutomation takes a reference of this kind and adds its keyframe actions
// to it, so a whole pass of written values can be handled as one action.
inline constexpr QDR::IID kIID_ICompoundAction = MakeGuid("D4EE8C89-A5B4-4765-938B-5AA27B7A23B2");
inline constexpr QDR::IID kIID_IActionExecutor = MakeGuid("EC17FE2F-5FA5-4FFB-8199-ACE0812B077E");
inline constexpr QDR::IID kIID_IExecutor = MakeGuid("A004A7AF-028E-4A5F-BFFF-838BECD93038");
inline constexpr QDR::IID kIID_IUndoHistory = MakeGuid("82F923DC-340B-41EC-8C22-78BD749A58C3");
inline constexpr QDR::IID kIID_IDataLock = MakeGuid("84C1E236-7D79-482F-8212-CD166DB049F5");
inline constexpr QDR::IID kIID_IDataLockClient = MakeGuid("61FD29B8-A062-4D3D-BEC4-F0EAF23902E0");

// A filter component is given its sequence through IVideoFilterComponent::CreateSetSequenceAction
// and hands it on to the filter it wraps.
inline constexpr QDR::IID kIID_ISequence = MakeGuid("F68DCD83-8805-11D5-AF2D-9BFA89D4DDD4");
inline constexpr QDR::IID kIID_ISequenceEditing = MakeGuid("277F0EEA-1177-44A2-8A8D-BDD3B4862B5D");
inline constexpr QDR::IID kIID_ITrackGroup = MakeGuid("48A7B705-AA91-4C93-A21E-C426C690EE8D");
inline constexpr QDR::IID kIID_IVideoTrackGroup = MakeGuid("E602A75B-E7E2-47D8-BCA9-A9BF7E72D2FC");
inline constexpr QDR::IID kIID_IAudioTrackGroup = MakeGuid("DA06C50F-1F71-4AF3-8866-C9A99D455826");
inline constexpr QDR::IID kIID_IVideoSegmentProvider = MakeGuid("DD0D9EEA-2665-4332-AF1B-8C9E56ECE56D");
inline constexpr QDR::IID kIID_IAudioGenerator = MakeGuid("E2520795-ED7E-45F4-B5A7-AB94C457E375");
inline constexpr QDR::IID kIID_ITrack = MakeGuid("097F6201-99AE-11D5-84F2-8CF14BDE7040");
inline constexpr QDR::IID kIID_ITrackItem = MakeGuid("6A15D902-8739-11D5-AF2D-9B7855AD8974");
// This is the way from a track item to its effects: ask the item for this face, then call
// GetComponentChain to reach the components in render order.
inline constexpr QDR::IID kIID_IComponentChainOwner = MakeGuid("C569D28F-1205-4CC8-A2E8-CCAC0BB59CED");
inline constexpr QDR::IID kIID_IClipTrackItem = MakeGuid("E8035A1F-A95C-40F6-AD36-065DDF89F4D2");
inline constexpr QDR::IID kIID_IChildClip = MakeGuid("19C8C453-B146-4A35-8AA0-50D7665B0FC0");
inline constexpr QDR::IID kIID_IClip = MakeGuid("825E1F26-623A-48B2-9977-E52A600B7F39");
inline constexpr QDR::IID kIID_IVideoClipOptions = MakeGuid("C8C4F0D8-B583-4F64-83AE-208E8D5BC09C");
inline constexpr QDR::IID kIID_ITrackItemSelection = MakeGuid("CF108118-6505-4FD8-A947-F3AB27BA8658");
inline constexpr QDR::IID kIID_ISourceFactory = MakeGuid("8CB557CD-DF46-4F00-9260-857E0FDC6572");

inline constexpr QDR::IID kIID_IMasterClip = MakeGuid("E97A18F4-C687-4628-BF6E-92C49A5EC2D2");
inline constexpr QDR::IID kIID_IMedia = MakeGuid("8ED44181-A8D6-4CDF-8398-C791A960B7F8");
inline constexpr QDR::IID kIID_IMediaInfo = MakeGuid("DBBB7429-3CAF-4BC7-92A3-3E01EE637E8A");
inline constexpr QDR::IID kIID_IMediaInfoXMP = MakeGuid("38621089-2BCC-422A-B69F-E902B1E57135");
inline constexpr QDR::IID kIID_IImporterInstance = MakeGuid("9F2D77D6-0E75-45B6-AF25-1C4FE3A0ABD8");
inline constexpr QDR::IID kIID_IVideoSource = MakeGuid("17ECF6DB-7086-4F09-95D2-F940D2814278");
// Interpretation of a media's streams, as the interpret-footage dialog reads it.
inline constexpr QDR::IID kIID_IVideoStreamInterpretation = MakeGuid("7F8451CE-D092-458E-B29B-E4E3E88B0916");
inline constexpr QDR::IID kIID_IFrameRateInterpretation = MakeGuid("228373CE-7619-4BB3-9BF3-15832B224C68");
inline constexpr QDR::IID kIID_IDeprecatedMedia = MakeGuid("26C283B3-478F-40F8-8526-72D8154B77E9");
inline constexpr QDR::IID kIID_IContent = MakeGuid("5C1E07A2-93D4-4B6E-A8F1-2D7B40C9E316");
inline constexpr QDR::IID kIID_IAudioSource = MakeGuid("3AD28411-4F7F-49DF-B13A-DA8C291EDDD5");

// A marker is one object with several faces: this one, IPropertyMap, IMarkerPropertyActions and
// IGlimmerCueMarker. Code holding any of them can ask for the others, and all of them speak of the
// same marker.
inline constexpr QDR::IID kIID_IMarker = MakeGuid("5CD5DC2B-1106-4AB0-9608-9423DA2E751D");
inline constexpr QDR::IID kIID_IMarkerPropertyActions = MakeGuid("8BC52EA7-8786-457A-9119-3270F8DC1387");
inline constexpr QDR::IID kIID_IGlimmerCueMarker = MakeGuid("B5D469B8-C2D8-4F7E-8E89-2326E1A2050B");
// Unlike the cue face above, this belongs to a separate object. GetCueData returns a copy, so
// edits made through this interface reach the marker only when passed back through
// CreateSetCueDataAction.
inline constexpr QDR::IID kIID_IGlimmerCueMarkerData = MakeGuid("06D19B91-1C5D-48E7-9F2A-BEEB06DD62EF");
inline constexpr QDR::IID kIID_IMarkers = MakeGuid("5C6CFA56-D0CE-478F-B721-0C99A21056BA");
inline constexpr QDR::IID kIID_IMarkerOwner = MakeGuid("9C2DBDB3-70DE-425E-A289-6A80A0D4CBD3");
// DVD markers have their own path beside the ordinary one: a sequence answers this ID,
// GetDVDMarkers gives the IDVDMarkers list, and the list holds IDVDMarker objects. Ordinary
// markers go from IMarkerOwner to IMarkers to IMarker, and the two lists take different marker
// types.
inline constexpr QDR::IID kIID_ISequenceDVDMarkers = MakeGuid("1A86EA83-25A2-490E-9280-FB7226F3F7B0");
inline constexpr QDR::IID kIID_IDVDMarkers = MakeGuid("96297710-CC13-4BB7-BB86-5BBB1008571F");
inline constexpr QDR::IID kIID_IDVDMarker = MakeGuid("62AF3E9C-D912-4162-8EA9-D13CBFC2DB7E");

inline constexpr QDR::IID kIID_IComponent = MakeGuid("F7C5BFDB-E45E-405F-9253-BE291093BA2D");
inline constexpr QDR::IID kIID_IComponentChain = MakeGuid("D61BFF8F-46A4-4B03-B0D7-459AABFB4530");
// This is asked of a component when its filter, sequence or clip track item is wanted; names,
// flags and parameters stay on IComponent.
inline constexpr QDR::IID kIID_IVideoFilterComponent = MakeGuid("8C53B108-ED7F-4173-862F-B83AB4FF42B7");
inline constexpr QDR::IID kIID_IComponentParam = MakeGuid("9A90493D-8728-45A5-8992-7076B68B6698");
// Component parameters answer this second ID with their IComponentParam face.
inline constexpr QDR::IID kIID_IComponentParamAlias = MakeGuid("EFD7C118-774B-4B42-BB40-DA7A0D016A1F");
// The factory is supplied through ComponentFactory::RegisterIntrinsicVideoFilterFactory, and
// registering an empty reference removes it, so the getter's result has to be tested before use.
inline constexpr QDR::IID kIID_IIntrinsicVideoFilterFactory = MakeGuid("AA74B18F-1E97-43FF-AE37-DA0A482C5A37");
inline constexpr QDR::IID kIID_IVideoFilter = MakeGuid("48734CCE-AA40-45BC-AB02-FD03F515A743");
inline constexpr QDR::IID kIID_IVideoTransition = MakeGuid("D016F6D4-46F3-45EF-8CF5-58B4FC592BF9");
inline constexpr QDR::IID kIID_ITransition = MakeGuid("30293DCD-3863-42EE-AF7E-0F581D64FB16");
inline constexpr QDR::IID kIID_IVideoFilterArbData = MakeGuid("20C7420C-13CB-44B5-AC2B-A6F18DA3BA1B");
inline constexpr QDR::IID kIID_IRenderContext = MakeGuid("C3698369-EA5D-44F0-8E77-66704395A0BA");
inline constexpr QDR::IID kIID_IPluginDependencyRegistry = MakeGuid("9FB0749C-ECAA-4B44-BEC0-438ECCAE53E9");
// The dependency registry's own identity, answered with its registry face.
inline constexpr QDR::IID kIID_PluginDependencyRegistry = MakeGuid("BCE4F01B-05B2-4DC3-907B-284BDD066830");
inline constexpr QDR::IID kIID_IPluginDependency = MakeGuid("92F4F8A5-7706-4782-8316-9CC93ECCD106");

// Projects are made by IBackend::CreateProject, which refuses a name already open with
// kResultProjectExists, rather than through a class ID of this header.
inline constexpr QDR::IID kIID_IProject = MakeGuid("1F296DBF-8D18-4C40-BC67-C4F8896B622F");
inline constexpr QDR::IID kIID_IProjectSettings = MakeGuid("BAE39472-420F-4924-8C6D-8374BF58F650");
inline constexpr QDR::IID kIID_IVideoSettings = MakeGuid("F1F421C9-CD21-48CF-B67C-8D5AFDBCC0F8");
inline constexpr QDR::IID kIID_IAudioSettings = MakeGuid("6C7024D2-5B90-41AA-8543-844977441712");
inline constexpr QDR::IID kIID_IProjectItem = MakeGuid("18E99350-5FAE-4400-89E8-D2E66B3E1026");
inline constexpr QDR::IID kIID_IProjectItemSelection = MakeGuid("64870819-BA34-4286-A48D-738F790557AA");
// This face and IMediaCacheSettings below are both handed out by the Backend, through
// GetFilePreparation and GetMediaCacheSettings.
inline constexpr QDR::IID kIID_IFilePreparation = MakeGuid("1D0038B4-45EC-4C3F-9F22-10A3806DCE91");
inline constexpr QDR::IID kIID_IMediaCacheSettings = MakeGuid("1E1C2313-A235-47A0-9941-9623BA43AB53");

inline constexpr QDR::IID kIID_IAudioRenderable = MakeGuid("F10BE0BB-91F7-42B6-B2D5-FBA22A12EEDA");
inline constexpr QDR::IID kIID_IAudioRenderableOptions = MakeGuid("5D0E82F6-0FD0-412F-9C26-3B93C48A4C83");
inline constexpr QDR::IID kIID_IAudioRenderableOffset = MakeGuid("B3290D4E-51FF-41B1-B951-3A14608F7843");
inline constexpr QDR::IID kIID_IChannelMap = MakeGuid("9B025488-C33E-4CB9-99F8-2B24EF4CB215");
inline constexpr QDR::IID kIID_IAudioInputBuffer = MakeGuid("D56BE5AE-FDFA-4C69-BC1E-F96B49461882");
inline constexpr QDR::IID kIID_IAudioMeter = MakeGuid("72EA4701-F615-11D5-ABC4-C186585E63E0");
// Meters answer this second ID with their IAudioMeter face.
inline constexpr QDR::IID kIID_IAudioMeterLevels = MakeGuid("7428F343-9612-4068-9FBC-DCFB052E88B8");
inline constexpr QDR::IID kIID_IAutomationWriter = MakeGuid("4C970A09-FC24-430E-8880-20DC71499EEC");
inline constexpr QDR::IID kIID_IVoiceOverRecorder = MakeGuid("96B65707-8981-4CF1-B245-25E82ACB16C5");
// The audio face of an audio track: its volume and automation writing.
inline constexpr QDR::IID kIID_IAudioTrack = MakeGuid("B7E3C2A4-51D8-4F6E-9A0B-6C2D8E4F1A73");

// The shared series resumes here at ending 10, leaving 06 to 0F unused between the two groups.
inline constexpr QDR::CLSID kCompoundActionClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A10");
inline constexpr QDR::CLSID kExecutorClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A11");
// This ID stands outside the shared series, so the next free ending cannot be found by counting
// the lines of this group: the executor has 11 and the project settings below have 12.
inline constexpr QDR::CLSID kSourceFactoryClassID = MakeGuid("5CC3ADF1-363F-4987-AA9F-D50918CFAE31");
inline constexpr QDR::CLSID kProjectSettingsClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A12");
inline constexpr QDR::CLSID kAudioSettingsClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A13");
inline constexpr QDR::CLSID kVideoSettingsClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A14");
inline constexpr QDR::CLSID kProjectItemSelectionClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A15");

} // namespace BE
