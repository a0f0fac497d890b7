/*
 * Drives the post encoder the way a host does: create it through the class factory, edit its
 * parameter tree, hand the container back with SetParamContainer, then Execute. The tests compare
 * the tree, the fixtures' call log and the commands' own properties, which the helpers reach
 * through the shared engine. Fixtures must be installed before Create, since that is when the
 * plug-ins load. Environment variables make the fixtures fail or answer in a chosen way, and
 * TearDown clears them so that they do not reach the next test.
 */
#include "EngineSupport.h"

#include <afterjobhost/PostEncoder.h>

#include <HoneybellSupport/SDKErrors.h>
#include <QDR/ClassFactory.h>
#include <QDR/Exceptions.h>
#include <writerhost/ExporterParams.h>
#include <writerhost/WriterHost.h>

#include <functional>
#include <map>

using namespace AfterJobHost;
using Kvx::IExporterParam;
using Kvx::IExporterParamContainer;
using QDR::InterfaceRef;

namespace {

// Keeps copies of the two message kinds it knows, in order of arrival, and ignores others. It is
// registered by address, so a test has to remove it before it goes out of scope.
struct Recorder : QDR::Listener {
    std::vector<PostEncoderEvent> events;
    std::vector<OperationProgressMessage> progress;
    void HandleMessage(const QDR::Message& message) override
    {
        // The type check is what makes the static_cast valid.
        if (PostEncoderEventMessage::Matches(message))
            events.push_back(static_cast<const PostEncoderEventMessage&>(message).GetEvent());
        if (OperationProgressMessage::Matches(message))
            progress.push_back(static_cast<const OperationProgressMessage&>(message));
    }
};

// Narrows one code unit at a time, which is enough for the ASCII identifiers and names shown in
// test traces.
std::string N(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class PostEncoderTest : public afterjob_test::PluginFolderTest {
protected:
    void SetUp() override
    {
        PluginFolderTest::SetUp();
        // The writer host starts before the module, and TearDown stops the two in the opposite
        // order.
        Zq::WriterHost::Initialize();
        Initialize();
        Zq::SDKErrors::SetSDKErrorString(u"");
    }
    void TearDown() override
    {
        // Dropped while the module is still up; if this is the last hold on the engine, the
        // plug-ins unload here.
        mEncoder = nullptr;
        for (const char* var : {"AFTERJOB_EXEC_1", "AFTERJOB_EXEC_2", "AFTERJOB_ERRTEXT_1", "AFTERJOB_FAIL_TYPE",
                                "AFTERJOB_CLICK_117", "AFTERJOB_CLICK_302"})
            ::unsetenv(var);
        Terminate();
        Zq::WriterHost::Shutdown();
        PluginFolderTest::TearDown();
    }

    // Returns the factory's code and keeps the encoder in mEncoder. An encoder is expected even
    // when the code is an error, which the failing data type test relies on.
    int32_t Create()
    {
        auto factory = QDR::CreateClassInstanceRef<IPostEncoderFactory>(kPostEncoderFactoryClassID);
        EXPECT_TRUE(factory);
        int32_t result = factory->CreatePostEncoder(mEncoder);
        EXPECT_TRUE(mEncoder);
        return result;
    }
    // Asks the encoder afresh at each call, because SetParamContainer rebuilds the tree and
    // parameters fetched earlier may belong to the old one.
    InterfaceRef<IExporterParamContainer> Container()
    {
        InterfaceRef<IExporterParamContainer> container;
        mEncoder->GetParamContainer(container);
        return container;
    }
    InterfaceRef<IExporterParam> MultiGroup() { return Container()->GetParams().front(); }
    // Reaches nested parameters too, such as "102" inside group "10". Both a leaf and a group are
    // called "20"; the stored container test depends on getting the leaf.
    InterfaceRef<IExporterParam> Find(const std::u16string& id)
    {
        InterfaceRef<IExporterParam> param;
        Container()->FindParam(param, id, true);
        return param;
    }
    // The group parameters named, enabled; every other one disabled.
    void Enable(std::initializer_list<const char16_t*> groups)
    {
        auto container = Container();
        for (const auto& child : MultiGroup()->GetChildParams()->GetParams()) {
            // Leaves are passed over, so naming "20" enables command 2's group and does not touch
            // the leaf with the same identifier.
            if (child->GetType() != IExporterParam::Type_group)
                continue;
            bool on = false;
            for (const char16_t* g : groups)
                on = on || child->GetIdentifier() == g;
            QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(child)->SetIsDisabled(!on);
        }
        // The edits count for a run only once the container is handed back. A failed ASSERT leaves
        // this helper, not the test that called it.
        ASSERT_EQ(mEncoder->SetParamContainer(container), 0);
    }
    // Gives the command's own property, with a reference the caller must release. The engine is
    // the one mEncoder already holds, so releasing it here does not unload the plug-ins; without a
    // live encoder it would. Both IDs must exist, as the pointers are used unchecked.
    Pelorin::IVProperty* Property(Pelorin::VUInt32 command, Pelorin::VUInt32 id)
    {
        Pelorin::CVTranscoderEngine* engine = nullptr;
        Pelorin::GetEngine(&engine, nullptr);
        Pelorin::IVPostEncodeCmd* cmd = nullptr;
        engine->GetCommandByID(command, &cmd);
        engine->Release();
        Pelorin::IVPropertyVault* vault = nullptr;
        cmd->GetPropertyVault(&vault);
        cmd->Release();
        Pelorin::IVProperty* property = nullptr;
        vault->GetPropertyInfoByID(id, &property);
        vault->Release();
        return property;
    }
    // Trades the general property for the typed interface. QueryInterface gives a reference of its
    // own, so the first one is released here and the caller releases the result.
    template <class Face>
    Face* Typed(Pelorin::VUInt32 command, Pelorin::VUInt32 id)
    {
        Pelorin::IVProperty* p = Property(command, id);
        void* out = nullptr;
        p->QueryInterface(Face::kIID, &out);
        p->Release();
        return static_cast<Face*>(out);
    }
    std::vector<std::string> RunCalls()
    {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match only at the start of the line, so each
        // test is a prefix test. "unload 1" therefore does not match "load" and needs its own
        // check. What stays is what a run or a click caused.
        for (const std::string& line : Calls())
            if (line.rfind("load", 0) != 0 && line.rfind("entry", 0) != 0 && line.rfind("SetChange", 0) != 0 &&
                line.rfind("unload", 0) != 0)
                out.push_back(line);
        return out;
    }

    // Holds the engine, and through it the plug-ins, from Create until it is cleared.
    InterfaceRef<IPostEncoder> mEncoder;
};

// T has to fit the kind of parameter: bool, int, double or std::u16string in these tests.
template <class T>
T Value(const InterfaceRef<IExporterParam>& p)
{
    Kvx::ParamValue<T> v;
    p->GetValue(&v);
    return v.GetValue();
}

} // namespace

TEST_F(PostEncoderTest, NoPluginsGivesAnEmptyMultiGroup)
{
    EXPECT_EQ(Create(), 0);
    auto container = Container();
    ASSERT_EQ(container->GetParamCount(), 1u);
    auto multi = MultiGroup();
    EXPECT_EQ(multi->GetType(), IExporterParam::Type_multiGroup);
    EXPECT_EQ(multi->GetIdentifier(), u"AfterJobHostMultiGroup");
    EXPECT_EQ(multi->GetName(), u"Others");
    ASSERT_TRUE(multi->GetChildParams());
    EXPECT_EQ(multi->GetChildParams()->GetParamCount(), 0u);
    // A run with no commands counts as a success.
    EXPECT_EQ(mEncoder->Execute(), 0u);
    EXPECT_EQ(Zq::SDKErrors::GetSDKErrorString(), u"");
    // Starts non-null, so the null below proves that a refused query clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(mEncoder->QueryInterface(Kvx::kIID_IExporterParam, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
}

TEST_F(PostEncoderTest, ContainerMirrorsTheCommandsSettings)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    struct Row {
        const char16_t* id;
        int32_t type;
        const char16_t* parent;
        const char16_t* name;
        bool hidden, disabled, multiLine, password, dontSerialize;
    };
    const char16_t* multi = u"AfterJobHostMultiGroup";
    // The type numbers pair with the values read further down: 1 is bool, 2 int, 3 double and 6
    // string, while 8 is a command's group and 7 the button. Command groups start disabled.
    // Identifiers are decimal IDs, and 4294967295, the largest 32-bit unsigned value, would come
    // out negative if one were formatted as signed.
    const Row rows[] = {
        {u"20", 1, multi, u"Early", false, false, false, false, false},
        {u"10", 8, multi, u"Command 1", false, true, false, false, false},
        {u"101", 1, u"10", u"Enabled", false, false, false, false, false},
        {u"102", 2, u"10", u"Retries", false, false, false, false, false},
        {u"103", 2, u"10", u"Small", false, false, false, false, false},
        {u"106", 2, u"10", u"Mode", false, false, false, false, false},
        {u"107", 2, u"10", u"Rate", false, false, false, false, false},
        {u"108", 2, u"10", u"Size", false, false, false, false, false},
        {u"109", 3, u"10", u"Gain", false, false, false, false, false},
        {u"110", 3, u"10", u"Level", false, false, false, false, false},
        {u"111", 6, u"10", u"Server", false, false, false, false, false},
        {u"112", 6, u"10", u"Password", false, false, false, true, true},
        {u"113", 6, u"10", u"Notes", false, false, true, false, false},
        {u"114", 6, u"10", u"Token", false, true, false, true, true},
        {u"115", 1, u"10", u"Hidden", true, false, false, false, false},
        {u"117", 7, u"10", u"Test", false, false, false, false, false},
        {u"7", 1, u"10", u"Seven", false, false, false, false, false},
        {u"4294967295", 2, u"10", u"Max", false, false, false, false, false},
        {u"340", 1, multi, u"Shared A", false, false, false, false, false},
        {u"341", 2, multi, u"Shared B", false, false, false, false, false},
        {u"342", 6, multi, u"Shared C", false, false, false, false, false},
        {u"50", 8, multi, u"Command 5", false, true, false, false, false},
        {u"20", 8, multi, u"Command 2", false, true, false, false, false},
        {u"30", 8, multi, u"Command 3", false, true, false, false, false},
    };
    // A multimap, because "20" names both the leaf Early and the group of command 2; the row's
    // type picks the right one.
    std::multimap<std::u16string, InterfaceRef<IExporterParam>> all;
    // Goes depth first and records descendants only, not the multi group itself. It is a
    // std::function so that the lambda can call itself.
    std::function<void(const InterfaceRef<IExporterParam>&)> walk = [&](const InterfaceRef<IExporterParam>& p) {
        if (auto kids = p->GetChildParams())
            for (const auto& c : kids->GetParams()) {
                all.emplace(c->GetIdentifier(), c);
                walk(c);
            }
    };
    walk(MultiGroup());
    for (const Row& row : rows) {
        SCOPED_TRACE(N(row.id) + " " + N(row.name));
        InterfaceRef<IExporterParam> p;
        for (auto [it, end] = all.equal_range(row.id); it != end; ++it)
            if (it->second->GetType() == row.type)
                p = it->second;
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetParentParam()->GetIdentifier(), row.parent);
        EXPECT_EQ(p->GetName(), row.name);
        EXPECT_EQ(p->IsHidden(), row.hidden);
        EXPECT_EQ(p->IsDisabled(), row.disabled);
        EXPECT_EQ(p->IsMultiLine(), row.multiLine);
        EXPECT_EQ(p->IsPassword(), row.password);
        EXPECT_EQ(p->GetDontSerializeValue(), row.dontSerialize);
    }
    // The leaves 340 to 342 of group 34 hang directly under the multi group, so "34" has no
    // parameter of its own.
    for (const char16_t* absent : {u"34", u"116", u"501"})
        EXPECT_EQ(all.count(absent), 0u) << N(absent);
    // A command without visible settings still gets a group, since that group is what enables it.
    EXPECT_EQ(all.find(u"50")->second->GetChildParams()->GetParamCount(), 0u);

    auto retries = Find(u"102");
    EXPECT_EQ(Value<int>(retries), 12);
    Kvx::ParamValue<int> low, high;
    retries->GetMinMax(&low, &high);
    EXPECT_EQ(low.GetValue(), 10);
    EXPECT_EQ(high.GetValue(), 20);
    auto small = Find(u"103");
    EXPECT_EQ(Value<int>(small), 2);
    // high still holds 20 from Retries, so the 0 below shows that the call overwrote it.
    small->GetMinMax(&low, &high);
    EXPECT_EQ(high.GetValue(), 0); // no range for 8 bits
    auto rate = Find(u"107");
    // A list parameter holds the index of the choice, not the number behind it: the value is 1,
    // and index 2 is the entry named "1000".
    EXPECT_EQ(Value<int>(rate), 1);
    EXPECT_EQ(rate->GetAuxType(), u"enumLong");
    ASSERT_EQ(rate->GetConstrainedValueCount(), 3u);
    EXPECT_EQ(rate->GetConstrainedValueName(2), u"1000");
    EXPECT_FALSE(rate->IsConstrainedListOptional());
    EXPECT_EQ(Find(u"106")->GetAuxType(), u"enum");
    EXPECT_EQ(Find(u"106")->GetConstrainedValueName(1), u"Passive");
    EXPECT_EQ(Find(u"108")->GetAuxType(), u"exEnum");
    EXPECT_EQ(Find(u"108")->GetConstrainedValueName(1), u"Large");
    EXPECT_DOUBLE_EQ(Value<double>(Find(u"109")), 1.5);
    EXPECT_EQ(Value<std::u16string>(Find(u"111")), u"ftp.example");
    EXPECT_EQ(Find(u"111")->GetDescription(), u"Host name");
    EXPECT_TRUE(Value<bool>(Find(u"101")));
}

TEST_F(PostEncoderTest, ExecuteRunsEnabledCommandsInOrder)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    Enable({u"10", u"20"});
    Recorder recorder;
    mEncoder->AddListener(&recorder);
    mEncoder->SetOutputFiles({u"/out/a.mp4", u"/out/b.mp4", u"/out/c.mp4"});
    ClearCalls();
    EXPECT_EQ(mEncoder->Execute(), 0u);
    // Command 1 is given each output file after its QueryFileHandling, whereas command 2 is given
    // none after its own. A command is cleaned up before the next one starts.
    EXPECT_EQ(RunCalls(),
              (std::vector<std::string>{"QueryFileHandling 1", "AddOutputFile 1 1 /out/a.mp4",
                                        "AddOutputFile 1 1 /out/b.mp4", "AddOutputFile 1 1 /out/c.mp4", "Execute 1",
                                        "CleanUp 1", "QueryFileHandling 2", "Execute 2", "CleanUp 2"}));
    EXPECT_EQ(Zq::SDKErrors::GetSDKErrorString(), u"");
    EXPECT_TRUE(recorder.progress.empty()); // posted, not yet delivered
    // Progress is posted to the UI thread, so the recorder sees nothing until the queue is
    // flushed.
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
    ASSERT_EQ(recorder.progress.size(), 1u);
    EXPECT_EQ(recorder.progress[0].GetText(), u"Uploading to FTP server...");
    EXPECT_EQ(recorder.progress[0].GetProgress(), 0.0f);
    EXPECT_FALSE(recorder.progress[0].GetFlag());
    // The recorder lives on the stack while the encoder outlives this test body, so it must be
    // taken off the list.
    mEncoder->RemoveListener(&recorder);
}

TEST_F(PostEncoderTest, CommandsKeepSettingsAndLogsThroughTheHost)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    Enable({u"10"});
    const auto log = mHome / "run.log";
    ::setenv("AFTERJOB_RUN_LOG", log.c_str(), 1);
    EXPECT_EQ(mEncoder->Execute(), 0u);
    ::unsetenv("AFTERJOB_RUN_LOG");
    Pelorin::VUInt32 size = 0;
    // The three bytes of "ran" fill the buffer and leave no room for a terminator, so the string
    // below is built from size.
    char buffer[3] = {};
    ASSERT_EQ(Pelorin::LoadPrefsBlockByKey(1, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer, size), "ran");
    // The length is given because the text contains zero bytes: "> run" with CR and LF is 7
    // characters of two bytes, low byte first, which makes 14.
    EXPECT_EQ(afterjob_test::ReadFile(log), std::string(">\0 \0r\0u\0n\0\r\0\n\0", 14));
}

TEST_F(PostEncoderTest, EveryFailureIsReported)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    Enable({u"10", u"20"});
    const std::u16string ftp = u"FTP of encoded files failed as QVT could not connect to the remote server. "
                               u"Please check the settings and try again later.";
    // Whatever fails, the run gives the same result code, and the text tells the failures apart.
    // It comes from the first failure: with C00C0002 and then C0160001 the read error stays. An
    // exception thrown by a command is turned into "Unknown Error!".
    const struct {
        const char* first;
        const char* second;
        uint32_t result;
        std::u16string text;
    } cases[] = {
        {"", "", 0, u""},
        {"C0160001", "", 0xA0070213, ftp},
        {"", "C0160001", 0xA0070213, ftp},
        {"C00C0002", "C0160001", 0xA0070213, u"File IO Read Error!"},
        {"throw", "", 0xA0070213, u"Unknown Error!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second);
        ::setenv("AFTERJOB_EXEC_1", c.first, 1);
        ::setenv("AFTERJOB_EXEC_2", c.second, 1);
        // Set again for each case, so the text checked below comes from this run alone.
        Zq::SDKErrors::SetSDKErrorString(u"");
        ClearCalls();
        EXPECT_EQ(mEncoder->Execute(), c.result);
        EXPECT_EQ(Zq::SDKErrors::GetSDKErrorString(), c.text);
        const auto calls = RunCalls();
        // A failure of command 1 must not keep command 2 from running, and both are cleaned up in
        // each case.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "Execute 2"), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "CleanUp 1"), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), "CleanUp 2"), calls.end());
    }
}

TEST_F(PostEncoderTest, ALeafNamedLikeAGroupRunsNoCommand)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    Enable({u"10"}); // the early leaf "20" stays; command 2's group is disabled
    ClearCalls();
    EXPECT_EQ(mEncoder->Execute(), 0u);
    // The leaf "20" is not disabled, so matching by identifier alone would switch command 2 on and
    // its calls would show up here. No files were set, hence no AddOutputFile.
    EXPECT_EQ(RunCalls(), (std::vector<std::string>{"QueryFileHandling 1", "Execute 1", "CleanUp 1"}));
    auto* encoder = static_cast<PostEncoder*>(mEncoder.Get_NoThrow());
    // One flag per command in engine order; only the first of the five is on.
    EXPECT_EQ(encoder->GetEnabledFlags(), (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(PostEncoderTest, StoredContainerReachesEachCommandsProperties)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    auto container = Container();
    // The argument's type selects the ParamValue type, so 2 is stored as int and true as bool, and
    // text has to be passed as std::u16string.
    auto set = [&](const char16_t* id, auto value) {
        auto p = Find(id);
        ASSERT_TRUE(p) << N(id);
        Kvx::ParamValue<decltype(value)> v(value);
        QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(p)->SetValue(&v);
    };
    set(u"107", 2);
    set(u"341", 8);
    set(u"20", true);
    set(u"112", std::u16string(u""));
    set(u"111", std::u16string(u"ftp.other"));
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(Find(u"10"))->SetIsDisabled(false);
    EXPECT_EQ(mEncoder->SetParamContainer(container), 0);

    // Parameter 107 was set to index 2, and the property answers with the number of that entry,
    // 1000.
    auto* rate = Typed<Pelorin::IVEnumLongProperty>(1, 107);
    Pelorin::VUInt32 value = 0;
    rate->GetCurSelLongValue(&value);
    rate->Release();
    EXPECT_EQ(value, 1000u);
    // 341 sits under the multi group in the tree, yet its value has to arrive in command 1's
    // vault.
    auto* shared = Typed<Pelorin::IVLongProperty>(1, 341);
    shared->GetCurValue(&value);
    shared->Release();
    EXPECT_EQ(value, 8u);
    auto* early = Typed<Pelorin::IVBoolProperty>(1, 20);
    unsigned char on = 0;
    early->GetCurValue(&on);
    early->Release();
    EXPECT_EQ(on, 1);
    auto* password = Typed<Pelorin::IVWStringProperty>(1, 112);
    Pelorin::VUnicode text[32] = {};
    // Goes in as the room in text, so it has to match the array size.
    Pelorin::VUInt32 length = 32;
    password->GetCurString(text, &length);
    password->Release();
    EXPECT_EQ(std::u16string(text), u"secret");
    auto* encoder = static_cast<PostEncoder*>(mEncoder.Get_NoThrow());
    EXPECT_EQ(encoder->GetEnabledFlags()[0], true);
    // The tree has been rebuilt by now, so this checks that the enabled state and the new values
    // were carried over.
    EXPECT_FALSE(Find(u"10")->IsDisabled());
    EXPECT_EQ(Value<std::u16string>(Find(u"111")), u"ftp.other");
    EXPECT_TRUE(Find(u"107")->IsConstrainedListOptional() == false); // rebuilt fresh

    // A container read back without a group's children is taken as well.
    EXPECT_EQ(mEncoder->SetParamContainer(InterfaceRef<IExporterParamContainer>()), 0);
}

TEST_F(PostEncoderTest, ParamChangedFollowsTheMediator)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    auto enabled = Find(u"101");
    Kvx::ParamValue<bool> off(false);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(enabled)->SetValue(&off);
    EXPECT_EQ(mEncoder->ParamChanged(u"101"), 0);
    // Retries starts at 12, as the mirror test shows. Switching Enabled off makes the command move
    // it to 10, and the tree has to follow.
    EXPECT_EQ(Value<int>(Find(u"102")), 10);
    Zq::ChangedParamList* changed = mEncoder->GetChangedParams();
    ASSERT_FALSE(changed->empty());
    // Entries can have children, so the search goes down the whole list; "102" may be reported
    // beneath another entry.
    std::function<bool(const Zq::ChangedParamList&)> has = [&](const Zq::ChangedParamList& list) {
        for (const auto& entry : list) {
            InterfaceRef<IExporterParam> p;
            entry->GetParam(p);
            if (p && p->GetIdentifier() == u"102")
                return true;
            if (has(entry->GetChildren()))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(*changed));

    // A leaf of group 34 belongs to the first command.
    Kvx::ParamValue<int> nine(9);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(Find(u"341"))->SetValue(&nine);
    EXPECT_EQ(mEncoder->ParamChanged(u"341"), 0);
    auto* shared = Typed<Pelorin::IVLongProperty>(1, 341);
    Pelorin::VUInt32 value = 0;
    shared->GetCurValue(&value);
    shared->Release();
    EXPECT_EQ(value, 9u);

    // An identifier without a parameter is accepted, and it leaves the changed list empty, so
    // changes from an earlier call do not linger.
    EXPECT_EQ(mEncoder->ParamChanged(u"999"), 0);
    EXPECT_TRUE(mEncoder->GetChangedParams()->empty());
}

TEST_F(PostEncoderTest, ButtonClickAnnouncesItsStatus)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    // Leaves the last command's vault as the current one.
    ASSERT_EQ(mEncoder->SetParamContainer(Container()), 0);
    Recorder recorder;
    // Button events go out on a named station, unlike progress, which reaches listeners added to
    // the encoder itself.
    QDR::StationUtils::AddListener(QDR::StationID(kEventStationName), &recorder);
    // Read as hex, bit 0x10 gives kind 1 and bit 0x20 gives kind 3, which wins when both are set,
    // as in 30. Other bits do not count: 110 still gives 1, while 40 and 0F give 0.
    const struct {
        const char* status;
        int32_t kind;
    } cases[] = {{"10", 1}, {"20", 3}, {"30", 3}, {"110", 1}, {"40", 0}, {"0F", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ::setenv("AFTERJOB_CLICK_117", c.status, 1);
        recorder.events.clear();
        ClearCalls();
        EXPECT_EQ(mEncoder->ButtonClicked(u"117"), 0);
        EXPECT_EQ(RunCalls(), std::vector<std::string>{"Click 117"});
        // The event is already here without a flush, so it is sent during the click and not
        // posted.
        ASSERT_EQ(recorder.events.size(), 1u);
        EXPECT_EQ(recorder.events[0].kind, c.kind);
        EXPECT_EQ(recorder.events[0].title, u"Tollan Reelmill");
        EXPECT_EQ(recorder.events[0].text, u"Unknown Error!"); // no command recorded a failure
        EXPECT_FALSE(recorder.events[0].flag);
    }
    ClearCalls();
    recorder.events.clear();
    EXPECT_EQ(mEncoder->ButtonClicked(u""), 0);
    // A button nobody owns is no error, but it reaches no command and announces nothing.
    EXPECT_EQ(mEncoder->ButtonClicked(u"999"), 0);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(RunCalls().empty());
    // The station is not tied to this test, so the stack-based recorder has to leave it.
    QDR::StationUtils::RemoveListener(QDR::StationID(kEventStationName), &recorder);
}

TEST_F(PostEncoderTest, FailingDataTypeQueryIsAnsweredNotThrown)
{
    InstallFixtures();
    ::setenv("AFTERJOB_FAIL_TYPE", "1", 1);
    // The cast is needed because the code has its top bit set and the method returns a signed
    // value.
    EXPECT_EQ(Create(), int32_t(0xC00B0002));
    ASSERT_TRUE(mEncoder);
    // Setting a container queries the data types again and so meets the same failure, which must
    // come back as a code.
    EXPECT_EQ(mEncoder->SetParamContainer(InterfaceRef<IExporterParamContainer>()), int32_t(0xC00B0002));
}

TEST_F(PostEncoderTest, FailingDataTypeQueryDuringARunIsAFailedRun)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    // Done before the failure is switched on, as SetParamContainer would otherwise fail itself and
    // the run would never be reached.
    Enable({u"10", u"50"});
    ::setenv("AFTERJOB_FAIL_TYPE", "1", 1);
    ClearCalls();
    EXPECT_EQ(mEncoder->Execute(), 0xA0070213u);
    EXPECT_EQ(Zq::SDKErrors::GetSDKErrorString(), u"API Failure!");
    // Command 1 runs to its end before the failure. Command 5 is enabled as well but logs nothing,
    // and the run as a whole counts as failed.
    EXPECT_EQ(RunCalls(), (std::vector<std::string>{"QueryFileHandling 1", "Execute 1", "CleanUp 1"}));
}

TEST_F(PostEncoderTest, LastReleaseUnloadsThePlugins)
{
    InstallFixtures();
    ASSERT_EQ(Create(), 0);
    ClearCalls();
    // The encoder holds the last engine reference, so dropping it is enough to unload both
    // plug-ins.
    mEncoder = nullptr;
    EXPECT_EQ(Calls(), (std::vector<std::string>{"unload 1", "unload 2"}));
    ClearCalls();
    ASSERT_EQ(Create(), 0);
    // A new encoder starts a new engine, which loads from the first plug-in again.
    EXPECT_EQ(Calls().front(), "load 1");
}

TEST(PostEncoderMessages, TypeIDsAndCopies)
{
    OperationProgressMessage a(u"x", 0.5f, true), b(u"y", 0.0f, false);
    // The ID belongs to the message type and not to the instance, so different contents still
    // match.
    EXPECT_EQ(a.GetMessageID(), b.GetMessageID());
    PostEncoderEvent event;
    event.kind = 3;
    event.title = u"T";
    event.text = u"text";
    auto* message = new PostEncoderEventMessage(event);
    // Changed after the message was built, to show that the message keeps its own copy of the
    // event.
    event.text = u"changed";
    QDR::Message* clone = message->Clone();
    // The original goes before the clone is read, so the clone cannot lean on its data.
    delete message;
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(PostEncoderEventMessage::Matches(*clone));
    const auto& kept = static_cast<PostEncoderEventMessage*>(clone)->GetEvent();
    EXPECT_EQ(kept.kind, 3);
    EXPECT_EQ(kept.title, u"T");
    EXPECT_EQ(kept.text, u"text");
    EXPECT_FALSE(kept.flag);
    delete clone;
    // Matches can tell the two kinds apart only while their IDs differ.
    EXPECT_NE(PostEncoderEventMessage::MessageID(), OperationProgressMessage::MessageID());
}

TEST_F(PostEncoderTest, ModuleStartsAndTheFactoryObject)
{
    // SetUp has already started the module. The Terminate that follows undoes only this second
    // start, so the factory below can still be created.
    Initialize(); // a second start
    Terminate();
    auto factory = QDR::CreateClassInstanceRef<IPostEncoderFactory>(kPostEncoderFactoryClassID);
    ASSERT_TRUE(factory);
    EXPECT_TRUE(IsFactoryBuilt());
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->QueryInterface(Kvx::kIID_IExporterParam, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    // The factory object lives only as long as somebody holds it; the next request builds it
    // again.
    factory = nullptr;
    EXPECT_FALSE(IsFactoryBuilt());
    factory = QDR::CreateClassInstanceRef<IPostEncoderFactory>(kPostEncoderFactoryClassID);
    EXPECT_TRUE(IsFactoryBuilt());
    // An encoder can also be made directly from its own class ID, without going through the
    // factory.
    auto encoder = QDR::CreateClassInstanceRef<IPostEncoder>(kPostEncoderClassID);
    EXPECT_TRUE(encoder);
}
