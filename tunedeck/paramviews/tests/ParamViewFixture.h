// The parameter rows' tests: an encoder double that records the change
// reports and answers them from a script, a model over it registered as
// the dialog's model, parameters made with WriterHost's factories, and a
// recorder of every message on the model's station with its payload.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "../../tests/WindowFixture.h"
#include "../../tests/support/ModelDoubles.h"
#include "transcodecore/StandardFilters.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/WidgetPropertyItem.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace tdtest {

// One scripted answer to a change report.
struct ReportAnswer {
    bool changed = false;
    bool refreshAll = false;
};

// The encoder's standard filters, as a test sets them.
class CropFilters : public QDR::ObjectImpl<CropFilters, TranscodeCore::IStandardFilters> {
public:
    void SetCropState(bool on) override { state = on; }
    bool GetCropState() override { return state; }
    void SetCropType(int32_t t) override { type = t; }
    int32_t GetCropType() override { return type; }
    void SetCropRect(const TranscodeCore::FilterRect& r) override { rect = r; }
    TranscodeCore::FilterRect GetCropRect() override { return rect; }
    bool state = false;
    int32_t type = 0;
    TranscodeCore::FilterRect rect;
};

// A source of 720 x 480 with pixel aspect 0.9.
class CropSequence : public FakeSequence {
public:
    CropSequence() : FakeSequence(Seconds(3)) {}
    BE::FrameRect GetFrameRect() override { return {0, 0, 720, 480}; }
    // At 9/10 the 720 stored pixels are as wide as 720 * 0.9 = 648 square ones, so a calculation
    // that leaves the aspect out gives a different number.
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return {9, 10}; }
};

// Every call is written to `calls` as text in the order it came. Tests queue replies in `answers`
// and `records` beforehand, and each call takes one from the front.
class ParamEncoder : public DoubleEncoder {
public:
    using DoubleEncoder::DoubleEncoder;
    // The standard filters are answered by a separate object with its own reference count. Tests
    // reach the same object through `filters`, to set values beforehand or read what was stored.
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (iid == TranscodeCore::IStandardFilters::kIID)
            return filters->QueryInterface(iid, out);
        return DoubleEncoder::QueryInterface(iid, out);
    }
    QDR::InterfaceRef<CropFilters> filters = QDR::MakeObject<CropFilters>();
    void ExportParamChanged(const UTF16String& group, const UTF16String& identifier, bool& changed,
                            bool& refreshAll) override
    {
        calls.push_back("Report(" + Narrow(group) + "," + Narrow(identifier) + ")");
        // With no answer queued both references keep whatever the caller put in them; they are not
        // reset to false.
        if (!answers.empty()) {
            changed = answers.front().changed;
            refreshAll = answers.front().refreshAll;
            answers.pop_front();
        }
    }
    QDR::Result ParamButton(const UTF16String& group, const UTF16String& identifier, bool& changed) override
    {
        calls.push_back("Button(" + Narrow(group) + "," + Narrow(identifier) + ")");
        // Button presses have no script: the reply is always "nothing changed" and success.
        changed = false;
        return 0;
    }
    Zq::ChangedParamList GetChangedParams(const UTF16String& group) override
    {
        calls.push_back("Changed(" + Narrow(group) + ")");
        // The records are handed out in the order queued, whichever group asks; the group's name
        // only goes into `calls`. Once they run out the list is empty.
        if (records.empty())
            return {};
        Zq::ChangedParamList list = records.front();
        records.pop_front();
        return list;
    }
    // Turns each UTF-16 unit into one char, so the text is right for ASCII identifiers only.
    static std::string Narrow(const UTF16String& text) { return std::string(text.begin(), text.end()); }

    std::deque<ReportAnswer> answers;
    std::deque<Zq::ChangedParamList> records;
    std::vector<std::string> calls;
};

class ParamEncoderFactory : public DoubleEncoderFactory {
public:
    TranscodeCore::IEncoderRef CreateEncoder(BE::ISequenceRef, QDR::InterfaceRef<QDR::QDRUnknown>,
                                             Zq::IExporterModuleRef module, UTF16String, uint32_t&) override
    {
        // Without a module no encoder is made, and `encoder` goes on naming the previous one.
        if (!module)
            return {};
        encoder = QDR::MakeObject<ParamEncoder>(module);
        return TranscodeCore::IEncoderRef(encoder.Get());
    }
    // The newest encoder. Each successful CreateEncoder replaces it, so parameters a test took
    // from an earlier encoder do not belong to this one.
    QDR::InterfaceRef<ParamEncoder> encoder;
};

// A changed-parameter record as an exporter answers it.
class ChangedRecord : public QDR::ObjectImpl<ChangedRecord, Zq::IChangedParam> {
public:
    // `children` allows nested records, but the nested ones get no link back: GetParent gives null
    // and SetParent drops its argument.
    ChangedRecord(ParamRef param, bool whole, Zq::ChangedParamList children = {})
        : param(std::move(param)), whole(whole), children(std::move(children))
    {
    }
    void SetParam(ParamRef p, bool g) override
    {
        param = std::move(p);
        whole = g;
    }
    void GetParam(ParamRef& out) override { out = param; }
    Zq::ChangedParamList& GetChildren() override { return children; }
    void GetParent(QDR::InterfaceRef<Zq::IChangedParam>& out) override { out = nullptr; }
    void SetParent(QDR::InterfaceRef<Zq::IChangedParam>) override {}
    int32_t GetInstanceID() override { return 0; }
    bool IsGroupChange() override { return whole; }
    void GetSelfReference(QDR::InterfaceRef<Zq::IChangedParam>& out) override { out = this; }

    ParamRef param;
    bool whole;
    Zq::ChangedParamList children;
};
// Returns the interface type that ChangedParamList holds, so calls can be nested or put straight
// into a list for `records`.
inline QDR::InterfaceRef<Zq::IChangedParam> Record(const ParamRef& param, bool whole = false,
                                                   const Zq::ChangedParamList& children = {})
{
    return QDR::InterfaceRef<Zq::IChangedParam>(QDR::MakeObject<ChangedRecord>(param, whole, children).Get());
}

// Messages by name with their payloads, but the model's SelectNewPreset ("PropertyChanged 7", "CodecChanged 1").
class PayloadRecorder : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& message) override
    {
        // The model's own answer to SettingsChanged (the custom preset).
        if (QVT::SelectNewPreset::Matches(message))
            return;
        // Matches has to come before the cast, since it is what shows that the message really has
        // the payload type. Messages without a branch of their own are recorded by name alone.
        if (QVT::PropertyChanged::Matches(message))
            messages.push_back("PropertyChanged " +
                               std::to_string(static_cast<const QVT::PropertyChanged&>(message).GetParamID()));
        else if (QVT::CodecChanged::Matches(message))
            messages.push_back("CodecChanged " +
                               std::to_string(static_cast<const QVT::CodecChanged&>(message).GetValue()));
        else if (QVT::GroupPropertyCheckedStateChanged::Matches(message))
            messages.push_back(
                std::string("GroupChecked ") +
                (static_cast<const QVT::GroupPropertyCheckedStateChanged&>(message).IsChecked() ? "1" : "0"));
        else if (QVT::DisclosureStateChanged::Matches(message))
            messages.push_back("DisclosureStateChanged");
        else if (QVT::PreviewSettingsUpdated::Matches(message))
            messages.push_back("PreviewSettingsUpdated");
        else
            messages.push_back(MessageName(message));
    }
    std::vector<std::string> messages;
};

// What a test parameter is made with.
struct ParamSpec {
    int32_t type = Kvx::IExporterParam::Type_int;
    UTF16String identifier = u"P";
    bool optional = false;
    bool slider = false;
    bool filePath = false;
    bool hidden = false;
    bool disabled = false;
    // Constrained list values of the type; empty: none.
    std::vector<double> list;
    bool listOptional = false;

    // The setters return the spec they were called on. A chain that starts at Spec(...) therefore
    // refers to a temporary: pass it on within the same expression, as
    // MakeParam(Spec(type).Id(u"A")) does, or copy it into a ParamSpec.
    ParamSpec& Id(UTF16String id)
    {
        identifier = std::move(id);
        return *this;
    }
    ParamSpec& Optional()
    {
        optional = true;
        return *this;
    }
    ParamSpec& Slider()
    {
        slider = true;
        return *this;
    }
    ParamSpec& File()
    {
        filePath = true;
        return *this;
    }
    ParamSpec& Hidden(bool on = true)
    {
        hidden = on;
        return *this;
    }
    ParamSpec& Disabled(bool on = true)
    {
        disabled = on;
        return *this;
    }
    ParamSpec& List(std::vector<double> values, bool allowsOwn = false)
    {
        list = std::move(values);
        listOptional = allowsOwn;
        return *this;
    }
};
inline ParamSpec Spec(int32_t type)
{
    ParamSpec spec;
    spec.type = type;
    return spec;
}

class ParamViewTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The base fixture's registration is dropped before the new one is made, so the two are
        // not held at once. The model has to be made after the new registration, as its encoders
        // must come from mParamFactory for Encoder() to work.
        mRegistration.reset();
        mParamFactory = QDR::MakeObject<ParamEncoderFactory>();
        mParamFactory->modules = {Zq::IExporterModuleRef(mMP4.Get()), Zq::IExporterModuleRef(mMOV.Get())};
        mFactory = QDR::InterfaceRef<DoubleEncoderFactory>(mParamFactory.Get());
        mRegistration = std::make_unique<FactoryRegistration>(mFactory);
        Make();
        mModel->InitializeFormats({});
        mModel->AddMedia({}, BE::ISequenceRef(QDR::MakeObject<CropSequence>().Get()), 0);
        mWindow = std::make_unique<Window>();
        QVT::QVTDialog::RegisterWindow(this, mModel, mWindow->window.get());
        // The recorder listens only from here on, after the formats and the media went in.
        // Messages already posted by then can still reach it, so tests call TakeMessages before
        // the step they check.
        QDR::StationUtils::AddListener(mModel->GetStationID(), &mMessages);
        QVT::SetReportFlag(true);
        // From the encoder's first parameter, the target "0", to that one's first child, the video
        // group. It is looked up once and does not follow a later change of encoder.
        mVideoGroup = Encoder().exportParams->GetParams().front()->GetChildParams()->GetParams().front();
        // The parent link is separate from membership in the child container and is set by hand.
        // It completes the chain from a test parameter through the video group to the target, the
        // group named in reports such as Report(0,G10).
        Edit(mVideoGroup)->SetParentParam(Target());
    }
    void TearDown() override
    {
        // The rows were made on the window and the model's station, so they go first, newest to
        // oldest, while both still exist.
        for (auto it = mRows.rbegin(); it != mRows.rend(); ++it)
            (*it)->Release();
        mRows.clear();
        // Delivers what is still posted while the recorder and the model are there to receive it;
        // only then is the listener removed.
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mMessages);
        QVT::QVTDialog::DropWindowRegistration(this);
        mWindow.reset();
        ModelTest::TearDown();
    }

    // Valid only once the model has made an encoder, which SetUp sees to; before that the
    // reference is empty.
    ParamEncoder& Encoder() { return *mParamFactory->encoder; }
    // The target multi-group of the encoder ("0").
    ParamRef Target() { return Encoder().exportParams->GetParams().front(); }

    // A parameter added to `group` (the target's video group by default).
    ParamRef MakeParam(const ParamSpec& spec, const ParamRef& group = {})
    {
        ParamRef param = Zq::CreateExporterParamOfType(spec.type);
        auto editor = Edit(param);
        editor->SetIdentifier(spec.identifier);
        editor->SetName(spec.identifier);
        editor->SetIsOptionalParam(spec.optional);
        editor->SetIsSlider(spec.slider);
        editor->SetIsFilePathString(spec.filePath);
        editor->SetIsHidden(spec.hidden);
        editor->SetIsDisabled(spec.disabled);
        // Entries are named by position: List({5, 10}) gives v0 with value 5 and v1 with value 10.
        for (size_t i = 0; i < spec.list.size(); ++i)
            AddListValue(param, spec.type, spec.list[i], u"v" + QVT::IntToUTF16String(int32_t(i)));
        editor->SetConstrainedListIsOptional(spec.listOptional);
        const ParamRef& parent = group ? group : mVideoGroup;
        // The parent needs a child container already. A group made with this method gets one
        // through SetChildParams before anything is added to it.
        parent->GetChildParams()->AddParam(param);
        editor->SetParentParam(parent);
        return param;
    }
    // The holder's value type has to suit the parameter's type, hence one branch for each kind of
    // value. Types without their own branch are taken as 32-bit integers, and the cast cuts off
    // fractions: 2.7 becomes 2.
    static void AddListValue(const ParamRef& param, int32_t type, double value, const UTF16String& name)
    {
        auto editor = Edit(param);
        switch (type) {
        case Kvx::IExporterParam::Type_float: {
            Kvx::ParamValue<double> v(value);
            editor->AddConstrainedValuePair(&v, name);
            break;
        }
        case Kvx::IExporterParam::Type_ticksRate: {
            Kvx::ParamValue<int64_t> v{int64_t(value)};
            editor->AddConstrainedValuePair(&v, name);
            break;
        }
        case Kvx::IExporterParam::Type_string: {
            // For text the name is also the value, and the number is ignored: List({0, 1}) offers
            // "v0" and "v1".
            Kvx::ParamValue<UTF16String> v(name);
            editor->AddConstrainedValuePair(&v, name);
            break;
        }
        case Kvx::IExporterParam::Type_bool:
        case Kvx::IExporterParam::Type_button: {
            Kvx::ParamValue<bool> v(value != 0);
            editor->AddConstrainedValuePair(&v, name);
            break;
        }
        default: {
            Kvx::ParamValue<int32_t> v{int32_t(value)};
            editor->AddConstrainedValuePair(&v, name);
            break;
        }
        }
    }
    template <class T>
    static void Set(const ParamRef& param, const T& value)
    {
        // T selects the holder, so it must be the parameter's value type. Name it where the
        // literal's type would differ: a plain 1 gives an int32_t holder, which does not suit a
        // float parameter that needs 1.0.
        Kvx::ParamValue<T> holder(value);
        Edit(param)->SetValue(&holder);
    }
    template <class T>
    static T Get(const ParamRef& param)
    {
        Kvx::ParamValue<T> holder;
        param->GetValue(&holder);
        return holder.GetValue();
    }
    static void SetRange(const ParamRef& param, int32_t low, int32_t high)
    {
        Kvx::ParamValue<int32_t> a(low), b(high);
        Edit(param)->SetMinMax(&a, &b);
    }

    // The row for the parameter, released at the end of the test.
    QVT::WidgetPropertyItem* Row(const ParamRef& param, QVT::ItemRect rect = {0, 0, 300, 20})
    {
        // Stays null when the factory makes no row for the parameter, and null is then returned. A
        // row that was made is owned by mRows, so callers must not release it.
        QVT::WidgetPropertyItem* row = nullptr;
        QVT::CreateWidgetPropertyItem(&row, param.Get_NoThrow(), mWindow->window.get(), rect, mModel->GetStationID(),
                                      mModel);
        if (row)
            mRows.push_back(row);
        return row;
    }
    // The user's edit as the widget reports it.
    static void Changed(QVT::WidgetPropertyItem* row) { row->GetChangeHandler()->OnWidgetChanged(row->GetWidget()); }

    std::vector<std::string> TakeMessages()
    {
        // Posted messages arrive only when flushed, so without this the list would lack them. The
        // swap empties the recorder, and the next call returns only what came since.
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        std::vector<std::string> out;
        out.swap(mMessages.messages);
        return out;
    }
    // Does not flush, unlike TakeMessages: reports that hang on a posted message appear only after
    // that has been delivered. It reads the newest encoder's calls.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> out;
        out.swap(Encoder().calls);
        return out;
    }

    // The same object as the base's mFactory, kept under its own type to reach `encoder`.
    QDR::InterfaceRef<ParamEncoderFactory> mParamFactory;
    std::unique_ptr<Window> mWindow;
    PayloadRecorder mMessages;
    ParamRef mVideoGroup;
    std::vector<QVT::WidgetPropertyItem*> mRows;
};

// The widget's face of kind T (a reference held while the test runs).
template <class T>
T* Face(QVT::IVUnknown* widget)
{
    // Null comes back for a null widget as well as for one without the interface.
    void* face = nullptr;
    if (!widget || widget->QueryInterface(T::kIID, &face) != 0)
        return nullptr;
    // QueryInterface added a reference, which is given back at once. The pointer returned is
    // borrowed: it must not be released, and it lasts only as long as the widget is kept alive,
    // for example by its row.
    static_cast<T*>(face)->Release();
    return static_cast<T*>(face);
}

} // namespace tdtest
