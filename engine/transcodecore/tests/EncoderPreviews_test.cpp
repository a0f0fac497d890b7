// The encoder's previews and filter parameters: the preview's frames
// through a scripted renderer and through the real one, its scaled copy
// of the session's frame, the filter parameter tree and its read-back, the
// output-preview rebuilds of the crop overrides and of the targets.
#include "EncoderTestSupport.h"

#include "FrameKit/FrameKit.h"
#include "transcodecore/EncoderPreview.h"
#include "transcodecore/FiltersParams.h"

using namespace enctest;

namespace {

using qelmediatypes::PixelAspectRatio;

// What the scripted renderer was given, and how it answers.
struct RendererScript {
    enum Mode { AtOnce, Later, Refused };
    Mode mode = AtOnce;
    std::vector<std::string> calls;
    BE::FrameRect rect;
    PixelAspectRatio par;
    int32_t fieldProcessing = -1, quality = -1, priority = -1, wait = -1;
    qelmediatypes::FieldType field = -1;
    std::vector<qelmediatypes::PixelFormat> formats;
    Zq::IRenderFrameClientRef client;
    void* context = nullptr;
    FK::VideoFrameRef frame;
};
RendererScript& TheRenderer()
{
    static RendererScript script;
    return script;
}

struct ScriptedRenderer : QDR::ObjectImpl<ScriptedRenderer, Zq::IFrameRenderer> {
    QDR::Result RequestFrame(TickTime, const qelmediatypes::FrameRate&, Zq::ObjectRef source,
                             const std::vector<qelmediatypes::PixelFormat>& formats, int32_t priority, int32_t wait,
                             void* context, FK::VideoFrameRef& outFrame, bool& outDeferred) override
    {
        auto& s = TheRenderer();
        s.calls.push_back(QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(source.Get_NoThrow()) ? "request segments"
                                                                                                  : "request other");
        s.formats = formats;
        s.priority = priority;
        s.wait = wait;
        outDeferred = false;
        switch (s.mode) {
        case RendererScript::AtOnce: outFrame = s.frame; return 0;
        case RendererScript::Later:
            s.context = context;
            outDeferred = true;
            return 0;
        case RendererScript::Refused: return -1;
        }
        return -1;
    }
    void BeginRequest() override { TheRenderer().calls.push_back("begin"); }
    void SetRenderQuality(int32_t q) override
    {
        TheRenderer().calls.push_back("quality");
        TheRenderer().quality = q;
    }
    void SetClient(Zq::IRenderFrameClientRef c) override
    {
        TheRenderer().calls.push_back("client");
        TheRenderer().client = c;
    }
    void Reserved8() override {}
    void Reserved9() override {}
    void Reserved10() override {}
    void Reserved11() override {}
    void Reserved12() override {}
    void SetFieldProcessing(int32_t mode) override
    {
        TheRenderer().calls.push_back("field processing");
        TheRenderer().fieldProcessing = mode;
    }
    void Reserved14() override {}
    void SetFrameRect(const BE::FrameRect& rect, PixelAspectRatio par) override
    {
        TheRenderer().calls.push_back("rect");
        TheRenderer().rect = rect;
        TheRenderer().par = par;
    }
    void Reserved16() override {}
    void SetFieldType(qelmediatypes::FieldType field) override
    {
        TheRenderer().calls.push_back("field type");
        TheRenderer().field = field;
    }
    void Reserved18() override {}
    void Reserved19() override {}
    void SetOptionA(int32_t) override {}
    void Reserved21() override {}
    void SetOptionB(int32_t) override {}
    int32_t GetFieldProcessing() override { return 0; }
    qelmediatypes::FieldType GetFieldType() override { return 0; }
    int32_t GetOptionA() override { return 0; }
    int32_t GetOptionB() override { return 0; }
};
void CreateScriptedRenderer(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(new ScriptedRenderer);
}

FK::VideoFrameRef NewFrame(int32_t width, int32_t height, PixelAspectRatio par = {})
{
    FK::VideoFrameRef frame;
    EXPECT_GE(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, width, height, par, true, true), 0);
    return frame;
}

// The callback's calls, and whether each ran on the test's (the UI) thread.
struct Delivered {
    std::vector<std::pair<TickTime, Kvx::FrameRect>> frames;
    bool onUIThread = true;
    std::thread::id ui = std::this_thread::get_id();
    PreviewFrameCallback Callback()
    {
        return [this](TickTime t, const FK::VideoFrameRef& f) {
            onUIThread = onUIThread && std::this_thread::get_id() == ui;
            frames.emplace_back(t, f ? f->GetBounds() : Kvx::FrameRect{});
        };
    }
};

// The engine's start keeps VisionRender running; its classes are registered
// only at its first start, so a test that replaced the frame renderer puts
// the real one back by stopping and starting it as often as it was started.
void RestartVisionRender()
{
    const int held = Zq::VisionRender::GetInitializeCount();
    for (int i = 0; i < held; ++i)
        Zq::VisionRender::Shutdown();
    for (int i = 0; i < held; ++i)
        Zq::VisionRender::Initialize();
}

class EncoderPreviewTest : public EncodeRulesTest {
protected:
    void SetUp() override
    {
        EncodeRulesTest::SetUp();
        TheRenderer() = RendererScript();
        QDR::ClassFactory::UnregisterQDRClass(Zq::kFrameRendererClassID);
        QDR::ClassFactory::RegisterQDRClass(Zq::kFrameRendererClassID, "kFrameRendererClassID", "FrameRenderer",
                                            &CreateScriptedRenderer, &NoPostCategories);
    }
    void TearDown() override
    {
        TheRenderer() = RendererScript();
        QDR::ClassFactory::UnregisterQDRClass(Zq::kFrameRendererClassID);
        RestartVisionRender();
        QDR::UILoop::RunUntilIdle();
        EncodeRulesTest::TearDown();
    }
    IEncoderPreviewRef Preview(const BE::ISequenceRef& sequence)
    {
        IEncoderPreviewRef preview(new EncoderPreview);
        preview->Initialize(sequence, Zq::IExporterRef(new ScriptedSession));
        return preview;
    }
};

// The session's frame fitted into the caller's rectangle at the frame's
// display aspect; no frame gives null.
TEST_F(EncoderPreviewTest, ScaledCopyOfTheSessionFrame)
{
    struct Case {
        const char* what;
        int32_t width, height;
        PixelAspectRatio par;
        BE::FrameRect target;
        int32_t outWidth, outHeight; // 0: null
    };
    const Case cases[] = {
        {"too wide: width bound", 720, 480, PixelAspectRatio(9, 10), BE::FrameRect(0, 0, 320, 240), 320, 237},
        {"wider target keeps the height", 720, 480, PixelAspectRatio(9, 10), BE::FrameRect(10, 10, 1010, 250), 324,
         240},
        {"square pixels", 64, 48, PixelAspectRatio(), BE::FrameRect(0, 0, 32, 32), 32, 24},
        {"no frame yet", 0, 0, PixelAspectRatio(), BE::FrameRect(0, 0, 320, 240), 0, 0},
        {"empty target", 64, 48, PixelAspectRatio(), BE::FrameRect(0, 0, 0, 0), 0, 0},
    };
    IEncoderPreviewRef preview = Preview(Source());
    for (const Case& c : cases) {
        TheScript().previewFrame =
            c.width ? QDR::InterfaceRef<QDR::QDRUnknown>(NewFrame(c.width, c.height, c.par).Get_NoThrow())
                    : QDR::InterfaceRef<QDR::QDRUnknown>();
        FrameBufferRef made = preview->GetPreviewFrame(c.target, PixelAspectRatio(10, 11));
        if (c.outWidth == 0) {
            EXPECT_FALSE(made) << c.what;
            continue;
        }
        auto frame = QDR::QueryInterfaceRef<Kvx::IVideoFrame>(made.Get_NoThrow());
        ASSERT_TRUE(frame) << c.what;
        EXPECT_EQ(frame->GetBounds().Width(), c.outWidth) << c.what;
        EXPECT_EQ(frame->GetBounds().Height(), c.outHeight) << c.what;
        EXPECT_EQ(frame->GetPixelFormat(), Kvx::kPixelFormat_BGRA_4444_8u) << c.what;
        EXPECT_EQ(frame->GetPixelAspectRatio(), PixelAspectRatio(10, 11)) << c.what;
    }
}

// Before Initialize: four zeros, and what needs the sequence or the session
// raises; the interface answers its three faces and nothing else.
TEST_F(EncoderPreviewTest, BeforeInitializeAndInterfaces)
{
    IEncoderPreviewRef preview(new EncoderPreview);
    EXPECT_EQ(preview->GetFrameRect(), BE::FrameRect(0, 0, 0, 0));
    EXPECT_THROW(preview->GetFrameRate(), QDR::NullInterfaceException);
    EXPECT_THROW(preview->GetFieldType(), QDR::NullInterfaceException);
    EXPECT_THROW(preview->GetPreviewFrame(BE::FrameRect(0, 0, 10, 10), {}), QDR::NullInterfaceException);
    EXPECT_THROW(preview->RequestFrame(qelmediatypes::kTime_Zero, [](TickTime, const FK::VideoFrameRef&) {}),
                 QDR::NullInterfaceException);
    EXPECT_THROW(preview->Initialize({}, {}), QDR::NullInterfaceException);
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::IRenderFrameClient>(preview.Get_NoThrow()));
    EXPECT_TRUE(QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(preview.Get_NoThrow()));
    void* out = &out;
    EXPECT_EQ(preview->QueryInterface(kIID_IEncoder, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);

    preview->Initialize(Source(720, 480), Zq::IExporterRef(new ScriptedSession));
    EXPECT_EQ(preview->GetFrameRect(), BE::FrameRect(0, 0, 720, 480));
    EXPECT_EQ(preview->GetFrameRate(), qelmediatypes::kFrameRate_VideoNTSC);
    EXPECT_EQ(preview->GetPixelAspectRatio(), qelmediatypes::kPixelAspectRatio_Square);
    EXPECT_EQ(preview->GetSelfReference().Get_NoThrow(), preview.Get_NoThrow());

    // Without a renderer class a request raises.
    QDR::ClassFactory::UnregisterQDRClass(Zq::kFrameRendererClassID);
    IEncoderPreviewRef bare = Preview(Source());
    EXPECT_THROW(bare->RequestFrame(qelmediatypes::kTime_Zero, [](TickTime, const FK::VideoFrameRef&) {}),
                 QDR::NullInterfaceException);
}

// A request: the renderer is set up in order, and the frame reaches the
// callback only through the UI loop, whether answered at once or later
// from another thread; a refused or given-back request never calls it.
TEST_F(EncoderPreviewTest, RequestsReachTheCallbackOnTheUIThread)
{
    struct Case {
        const char* what;
        RendererScript::Mode mode;
        bool answerLater; // the renderer's thread calls FrameReady
        bool giveBack;    // the renderer hands the request back
        size_t delivered;
    };
    const Case cases[] = {
        {"at once", RendererScript::AtOnce, false, false, 1},
        {"later", RendererScript::Later, true, false, 1},
        {"given back", RendererScript::Later, false, true, 0},
        {"refused", RendererScript::Refused, false, false, 0},
    };
    BE::ISequenceRef source = Source(720, 480);
    for (const Case& c : cases) {
        TheRenderer() = RendererScript();
        TheRenderer().mode = c.mode;
        TheRenderer().frame = NewFrame(72, 48);
        IEncoderPreviewRef preview = Preview(source);
        Delivered delivered;
        const TickTime at = TickTime::SecondsToTime(0.2);
        preview->RequestFrame(at, delivered.Callback());
        EXPECT_TRUE(delivered.frames.empty()) << c.what;
        EXPECT_EQ(TheRenderer().calls, (std::vector<std::string>{"begin", "rect", "field processing", "field type",
                                                                 "quality", "client", "request segments"}))
            << c.what;
        EXPECT_EQ(TheRenderer().rect, BE::FrameRect(0, 0, 720, 480)) << c.what;
        EXPECT_EQ(TheRenderer().fieldProcessing, 1) << c.what;
        EXPECT_EQ(TheRenderer().field, source->GetFieldType()) << c.what;
        EXPECT_EQ(TheRenderer().quality, 2) << c.what;
        EXPECT_EQ(TheRenderer().formats, std::vector<qelmediatypes::PixelFormat>{Kvx::kPixelFormat_BGRA_4444_8u})
            << c.what;
        EXPECT_EQ(TheRenderer().priority, 0) << c.what;
        EXPECT_EQ(TheRenderer().wait, 1000) << c.what;
        if (c.answerLater)
            std::thread([&] {
                TheRenderer().client->FrameReady(TheRenderer().context, {}, at, TheRenderer().frame);
            }).join();
        if (c.giveBack)
            TheRenderer().client->RequestAbandoned(TheRenderer().context);
        EXPECT_TRUE(delivered.frames.empty()) << c.what;
        QDR::UILoop::RunUntilIdle();
        ASSERT_EQ(delivered.frames.size(), c.delivered) << c.what;
        EXPECT_TRUE(delivered.onUIThread) << c.what;
        if (c.delivered) {
            EXPECT_EQ(delivered.frames[0].first, at) << c.what;
            EXPECT_EQ(delivered.frames[0].second.Width(), 72) << c.what;
        }
    }
    // A null context handed back does nothing.
    IEncoderPreviewRef preview = Preview(source);
    QDR::QueryInterfaceRef<Zq::IRenderFrameClient>(preview.Get_NoThrow())->RequestFailed(nullptr);
}

// The renderer keeps the client it is given; that must not keep the
// preview alive, and a frame answered after the preview went still
// reaches the callback.
TEST_F(EncoderPreviewTest, APendingRequestDoesNotHoldThePreview)
{
    TheRenderer().mode = RendererScript::Later;
    TheRenderer().frame = NewFrame(16, 16);
    IEncoderPreviewRef preview = Preview(Source());
    Delivered delivered;
    preview->RequestFrame(qelmediatypes::kTime_Zero, delivered.Callback());
    const QDR::WeakReference weak = QDR::MakeWeakReference(preview.Get_NoThrow());
    preview = nullptr;
    EXPECT_TRUE(weak.Expired());
    ASSERT_TRUE(TheRenderer().client);
    TheRenderer().client->FrameReady(TheRenderer().context, {}, qelmediatypes::kTime_Zero, TheRenderer().frame);
    QDR::UILoop::RunUntilIdle();
    EXPECT_EQ(delivered.frames.size(), 1u);
}

// The real frame renderer renders the test importer's clip through the
// encoder's source preview, and the frame arrives on the UI thread.
TEST_F(EncoderTest, SourcePreviewThroughTheFrameRenderer)
{
    ASSERT_GE(Zq::VisionRender::Initialize(), 0);
    struct Stop {
        ~Stop() { Zq::VisionRender::Shutdown(); }
    } stop;
    RestartVisionRender();
    {
        uint32_t flags = 0;
        IEncoderRef encoder = CreateEncoder(Source(64, 48), {}, mModule, {}, flags);
        IEncoderPreviewRef preview = encoder->GetSourcePreview();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->GetFrameRect(), BE::FrameRect(0, 0, 64, 48));
        Delivered delivered;
        preview->RequestFrame(TickTime::SecondsToTime(0.1), delivered.Callback());
        for (int i = 0; i < 20000 && delivered.frames.empty(); ++i) {
            QDR::UILoop::RunUntilIdle();
            if (delivered.frames.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(delivered.frames.size(), 1u);
        EXPECT_TRUE(delivered.onUIThread);
        EXPECT_EQ(delivered.frames[0].second.Width(), 64);
        EXPECT_EQ(delivered.frames[0].second.Height(), 48);
    }
}

// ---- filter parameters ----------------------------------------------------------------

struct Tree {
    bool found = false;
    bool disabled = false;
    double blurriness = -1, low = -1, high = -1;
    int32_t dimension = -1;
    std::vector<UTF16String> entries;
    UTF16String groupName, multiGroupName;
};
Tree Read(const ContainerRef& container)
{
    Tree t;
    if (!container || container->GetParams().size() != 1)
        return t;
    QDR::InterfaceRef<Kvx::IExporterParam> multiGroup = container->GetParams()[0];
    t.multiGroupName = multiGroup->GetName();
    QDR::InterfaceRef<Kvx::IExporterParam> group, blur, dimension;
    container->FindParam(group, kGuasianBlurFilterGroup, true);
    container->FindParam(blur, kGuasianBlurFilterGroupBlurriness, true);
    container->FindParam(dimension, kGuasianBlurFilterGroupBlurDimension, true);
    if (multiGroup->GetIdentifier() != kFiltersParamsMultiGroup || !group || !blur || !dimension)
        return t;
    t.found = true;
    t.groupName = group->GetName();
    t.disabled = group->IsDisabled();
    Kvx::ParamValue<double> b, lo, hi;
    blur->GetValue(&b);
    blur->GetMinMax(&lo, &hi);
    t.blurriness = b.GetValue();
    t.low = lo.GetValue();
    t.high = hi.GetValue();
    Kvx::ParamValue<int32_t> d;
    dimension->GetValue(&d);
    t.dimension = d.GetValue();
    for (uint32_t i = 0; i < dimension->GetConstrainedValueCount(); ++i)
        t.entries.push_back(dimension->GetConstrainedValueName(i));
    return t;
}

// Sets the blur values in a tree the filter parameters built.
void Edit(const ContainerRef& container, bool enabled, double blurriness, int32_t dimension)
{
    QDR::InterfaceRef<Kvx::IExporterParam> group, blur, dim;
    container->FindParam(group, kGuasianBlurFilterGroup, true);
    container->FindParam(blur, kGuasianBlurFilterGroupBlurriness, true);
    container->FindParam(dim, kGuasianBlurFilterGroupBlurDimension, true);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(group.Get_NoThrow())->SetIsDisabled(!enabled);
    Kvx::ParamValue<double> b(blurriness);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(blur.Get_NoThrow())->SetValue(&b);
    Kvx::ParamValue<int32_t> d(dimension);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(dim.Get_NoThrow())->SetValue(&d);
}

class FiltersParamsTest : public EncoderTest {
protected:
    void SetUp() override
    {
        EncoderTest::SetUp();
        mFilters = QDR::InterfaceRef<IEncoder>(static_cast<IEncoder*>(new Encoder));
    }
    void TearDown() override
    {
        mFilters = nullptr;
        EncoderTest::TearDown();
    }
    // A bare encoder as the standard filters.
    QDR::InterfaceRef<IEncoder> mFilters;
    StandardFilters& Filters() { return *static_cast<Encoder*>(mFilters.Get_NoThrow()); }
    QDR::InterfaceRef<QDR::QDRUnknown> FiltersFace()
    {
        return QDR::InterfaceRef<QDR::QDRUnknown>(
            QDR::QueryInterfaceRef<IStandardFilters>(mFilters.Get_NoThrow()).Get_NoThrow());
    }
};

// The tree without a container: disabled, 0.0, "Horizontal and Vertical"
// first of three entries, range 0.0 to 50.0, the localiser's default texts.
TEST_F(FiltersParamsTest, TreeWithoutAContainer)
{
    IFiltersParamsRef params(new FiltersParams);
    ContainerRef none;
    params->GetParams(none);
    EXPECT_FALSE(none);
    ASSERT_EQ(params->AttachStandardFilters(FiltersFace()), 0);
    ASSERT_EQ(params->SetFromParams({}), 0);
    ContainerRef built;
    params->GetParams(built);
    const Tree t = Read(built);
    ASSERT_TRUE(t.found);
    EXPECT_TRUE(t.disabled);
    EXPECT_EQ(t.blurriness, 0.0);
    EXPECT_EQ(t.dimension, 0);
    EXPECT_EQ(t.low, 0.0);
    EXPECT_EQ(t.high, 50.0);
    EXPECT_EQ(t.entries, (std::vector<UTF16String>{u"Horizontal and Vertical", u"Horizontal", u"Vertical"}));
    EXPECT_EQ(t.groupName, u"Gaussian Blur");
    EXPECT_EQ(t.multiGroupName, u"Filters");
    EXPECT_TRUE(params->GetGroupList().empty());
    EXPECT_TRUE(QDR::QueryInterfaceRef<IFiltersParams>(params.Get_NoThrow()));
    void* out = nullptr;
    ASSERT_EQ(params->QueryInterface(kFiltersParamsClassID, &out), 0);
    EXPECT_EQ(out, static_cast<IFiltersParams*>(params.Get_NoThrow()));
    params->Release();
    EXPECT_EQ(params->QueryInterface(kIID_IEncoder, &out), int32_t(0xA00A0001));
}

// A container with the group on at 12.5, vertical, sets the filters so and
// comes back the same; a changed blurriness while the group is off turns
// the blur on in the filters and leaves the group off.
TEST_F(FiltersParamsTest, ReadBackAndChanges)
{
    IFiltersParamsRef params(new FiltersParams);
    // Nothing is built yet: a change does nothing.
    params->ParamChanged(kGuasianBlurFilterGroupBlurriness);
    EXPECT_FALSE(Filters().GetGaussianBlurState());
    ASSERT_EQ(params->AttachStandardFilters(FiltersFace()), 0);
    ContainerRef preset;
    params->GetParams(preset);
    Edit(preset, true, 12.5, 2);
    ASSERT_EQ(params->SetFromParams(preset), 0);
    EXPECT_TRUE(Filters().GetGaussianBlurState());
    EXPECT_EQ(Filters().GetBlurriness(), 12.5);
    EXPECT_EQ(Filters().GetBlurDimension(), 2);
    ContainerRef rebuilt;
    params->GetParams(rebuilt);
    EXPECT_NE(rebuilt.Get_NoThrow(), preset.Get_NoThrow());
    Tree t = Read(rebuilt);
    EXPECT_FALSE(t.disabled);
    EXPECT_EQ(t.blurriness, 12.5);
    EXPECT_EQ(t.dimension, 2);

    // The group switched off in the view.
    Edit(rebuilt, false, 12.5, 2);
    params->ParamChanged(kGuasianBlurFilterGroup);
    EXPECT_FALSE(Filters().GetGaussianBlurState());
    EXPECT_FALSE(static_cast<FiltersParams*>(params.Get_NoThrow())->GetBlurEnabled());
    // The blurriness changed while the group is off.
    Edit(rebuilt, false, 30.0, 1);
    params->ParamChanged(kGuasianBlurFilterGroupBlurriness);
    EXPECT_TRUE(Filters().GetGaussianBlurState());
    EXPECT_EQ(Filters().GetBlurriness(), 30.0);
    EXPECT_EQ(Filters().GetBlurDimension(), 2);
    EXPECT_FALSE(static_cast<FiltersParams*>(params.Get_NoThrow())->GetBlurEnabled());
    params->ParamChanged(kGuasianBlurFilterGroupBlurDimension);
    EXPECT_EQ(Filters().GetBlurDimension(), 1);
    // An unknown identifier changes nothing.
    params->ParamChanged(u"Other");
    EXPECT_EQ(Filters().GetBlurriness(), 30.0);

    // A value of another type, as a damaged preset file may hold, is not read.
    IFiltersParamsRef other(new FiltersParams);
    ASSERT_EQ(other->AttachStandardFilters(FiltersFace()), 0);
    ContainerRef odd;
    other->GetParams(odd);
    QDR::InterfaceRef<Kvx::IExporterParam> blur;
    odd->FindParam(blur, kGuasianBlurFilterGroupBlurriness, true);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(blur.Get_NoThrow())->SetIdentifier(u"moved");
    auto group = blur->GetParentParam();
    auto wrong = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_int);
    QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(wrong.Get_NoThrow())
        ->SetIdentifier(kGuasianBlurFilterGroupBlurriness);
    group->GetChildParams()->AddParam(wrong);
    EXPECT_EQ(other->SetFromParams(odd), 0);
    EXPECT_EQ(static_cast<FiltersParams*>(other.Get_NoThrow())->GetBlurriness(), 0.0);
}

// The standard filters gone: a change does nothing, a read-back raises; an
// object without weak references is refused.
TEST_F(FiltersParamsTest, WithoutStandardFilters)
{
    IFiltersParamsRef params(new FiltersParams);
    Zq::IExporterRef session(new ScriptedSession);
    EXPECT_THROW(params->AttachStandardFilters(QDR::InterfaceRef<QDR::QDRUnknown>(session.Get_NoThrow())),
                 QDR::NullInterfaceException);
    ASSERT_EQ(params->AttachStandardFilters(FiltersFace()), 0);
    ContainerRef tree;
    params->GetParams(tree);
    Edit(tree, true, 5.0, 0);
    mFilters = nullptr;
    params->ParamChanged(kGuasianBlurFilterGroupBlurriness);
    EXPECT_THROW(params->SetFromParams(tree), QDR::NullInterfaceException);
}

// Through the encoder: the filter group's changes reach its blur, its
// changed list is the object's (empty) list, and a preset's filter
// container is read and replaced by the encoder's.
TEST_F(EncoderPreviewTest, FilterParametersOnTheEncoder)
{
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
    auto* impl = static_cast<Encoder*>(encoder.Get_NoThrow());
    ContainerRef container = encoder->GetFilterParams();
    ASSERT_TRUE(Read(container).found);
    Edit(container, true, 7.5, 1);
    bool changed = true, rebuild = false;
    encoder->ExportParamChanged(kFiltersParamsMultiGroup, kGuasianBlurFilterGroup, changed, rebuild);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(impl->GetGaussianBlurState());
    encoder->ExportParamChanged(kFiltersParamsMultiGroup, kGuasianBlurFilterGroupBlurriness, changed, rebuild);
    EXPECT_EQ(impl->GetBlurriness(), 7.5);
    EXPECT_TRUE(encoder->GetChangedParams(kFiltersParamsMultiGroup).empty());

    IPresetRef preset = CreatePreset();
    auto setters = QDR::QueryInterfaceRef<IPresetClass>(preset.Get_NoThrow());
    setters->SetExporterFileType(FourCC("MooV"));
    setters->SetExporterClassID(1);
    setters->SetExportParamContainer(encoder->GetExportParams());
    IFiltersParamsRef source(new FiltersParams);
    ASSERT_EQ(
        source->AttachStandardFilters(QDR::InterfaceRef<QDR::QDRUnknown>(encoder->GetStandardFilters().Get_NoThrow())),
        0);
    ContainerRef presetFilters;
    source->GetParams(presetFilters);
    Edit(presetFilters, true, 12.5, 2);
    setters->SetFilterParamContainer(presetFilters);
    ASSERT_EQ(impl->ApplyPresetChecked(preset), 0);
    EXPECT_EQ(impl->GetBlurriness(), 12.5);
    EXPECT_EQ(impl->GetBlurDimension(), 2);
    EXPECT_EQ(preset->GetFilterParamContainer().Get_NoThrow(), encoder->GetFilterParams().Get_NoThrow());
    const Tree t = Read(encoder->GetFilterParams());
    EXPECT_FALSE(t.disabled);
    EXPECT_EQ(t.blurriness, 12.5);
    IPresetRef made;
    ASSERT_EQ(encoder->CreatePresetFromSettings(made), 0);
    EXPECT_EQ(made->GetFilterParamContainer().Get_NoThrow(), encoder->GetFilterParams().Get_NoThrow());
}

// ---- the encoder's previews --------------------------------------------------------------

int32_t OutputWidth(const IEncoderRef& encoder)
{
    IEncoderPreviewRef preview = encoder->GetOutputPreview();
    return preview ? preview->GetFrameRect().Width() : -1;
}

// Initialize builds the output preview at the target's size unless the
// factory flags keep none or the target has no size; the source preview
// shows the source.
TEST_F(EncoderPreviewTest, InitializeBuildsTheOutputPreview)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> targets;
        uint32_t flags;
        int32_t width; // -1: none
    };
    const Case cases[] = {
        {"target 640 x 360", {{640, 360}}, 0, 640},
        {"factory flags 1", {{640, 360}}, 1, -1},
        {"target of size 0", {{0, 0}}, 0, -1},
        {"no target", {}, 0, -1},
    };
    for (const Case& c : cases) {
        TheScript().targets = c.targets;
        uint32_t flags = c.flags;
        IEncoderRef encoder = CreateEncoder(Source(720, 480), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
        EXPECT_EQ(OutputWidth(encoder), c.width) << c.what;
        ASSERT_TRUE(encoder->GetSourcePreview()) << c.what;
        EXPECT_EQ(encoder->GetSourcePreview()->GetFrameRect(), BE::FrameRect(0, 0, 720, 480)) << c.what;
        // Nothing that changes the crop or the target makes one for flags 1.
        encoder->SetTargetIndex(0);
        auto filters = encoder->GetStandardFilters();
        filters->SetCropState(true);
        filters->SetCropType(kCropType_ChangeOutputSize);
        filters->SetCropRect(FilterRect{10, 0, 10, 0});
        if (c.flags & 1) {
            EXPECT_EQ(OutputWidth(encoder), -1) << c.what;
        }
    }
}

// The crop overrides build the output preview at the size the crop gives:
// type 2 takes the margins off the source, other types keep the target's
// size; margins that reach the source's size build nothing and raise
// nothing, and the margins are still kept.
TEST_F(EncoderPreviewTest, CropOverridesRebuildTheOutputPreview)
{
    struct Case {
        const char* what;
        uint32_t targetWidth;
        int32_t type;
        FilterRect margins;
        int32_t width, height; // -1: no preview
    };
    const Case cases[] = {
        {"type 2, 10 off each side", 640, kCropType_ChangeOutputSize, {10, 0, 10, 0}, 700, 480},
        {"type 2, top and bottom", 640, kCropType_ChangeOutputSize, {0, 40, 0, 40}, 720, 400},
        {"type 2, margins meet", 640, kCropType_ChangeOutputSize, {360, 0, 360, 0}, -1, -1},
        {"type 2, margins cross", 640, kCropType_ChangeOutputSize, {500, 0, 500, 0}, -1, -1},
        {"type 0 keeps the target", 640, kCropType_ScaleToFit, {10, 0, 10, 0}, 640, 360},
        {"type 1 keeps the target", 640, kCropType_BlackBorders, {10, 0, 10, 0}, 640, 360},
        {"target of size 0, type 2", 0, kCropType_ChangeOutputSize, {10, 0, 10, 0}, 700, 480},
    };
    for (const Case& c : cases) {
        TheScript().targets = {{c.targetWidth, c.targetWidth ? 360u : 0u}};
        uint32_t flags = 0;
        IEncoderRef encoder = CreateEncoder(Source(720, 480), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
        auto filters = encoder->GetStandardFilters();
        EXPECT_NO_THROW(filters->SetCropState(true)) << c.what;
        EXPECT_NO_THROW(filters->SetCropType(c.type)) << c.what;
        EXPECT_NO_THROW(filters->SetCropRect(c.margins)) << c.what;
        EXPECT_EQ(filters->GetCropRect(), c.margins) << c.what;
        IEncoderPreviewRef preview = encoder->GetOutputPreview();
        if (c.width < 0) {
            EXPECT_FALSE(preview) << c.what;
            continue;
        }
        ASSERT_TRUE(preview) << c.what;
        EXPECT_EQ(preview->GetFrameRect(), BE::FrameRect(0, 0, c.width, c.height)) << c.what;
    }
}

// With the crop off a rectangle is not taken; the same rectangle again
// builds nothing new; the crop state after a target of size 0 raises
// nothing.
TEST_F(EncoderPreviewTest, CropRectangleRules)
{
    TheScript().targets = {{0, 0}};
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(720, 480), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
    auto filters = encoder->GetStandardFilters();
    EXPECT_FALSE(encoder->GetOutputPreview());
    filters->SetCropRect(FilterRect{1, 2, 3, 4});
    EXPECT_EQ(filters->GetCropRect(), FilterRect{});
    EXPECT_NO_THROW(filters->SetCropState(true));
    EXPECT_FALSE(encoder->GetOutputPreview());
    filters->SetCropType(kCropType_ChangeOutputSize);
    IEncoderPreviewRef first = encoder->GetOutputPreview();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetFrameRect().Width(), 720);
    filters->SetCropRect(FilterRect{});
    EXPECT_EQ(encoder->GetOutputPreview().Get_NoThrow(), first.Get_NoThrow());
    EXPECT_EQ(first->GetFrameRect().Width(), 720);
}

// A target change, a pressed button and a preset make new previews at the
// current target's size; "CropSettingsChanged" rebuilds without telling
// the session, other parameters are told.
TEST_F(EncoderPreviewTest, RefreshesAndParameterChanges)
{
    TheScript().targets = {{640, 360}, {1280, 720}};
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(720, 480), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
    IEncoderPreviewRef source = encoder->GetSourcePreview();
    IEncoderPreviewRef output = encoder->GetOutputPreview();
    ASSERT_EQ(OutputWidth(encoder), 640);
    encoder->SetTargetIndex(1);
    EXPECT_NE(encoder->GetSourcePreview().Get_NoThrow(), source.Get_NoThrow());
    EXPECT_NE(encoder->GetOutputPreview().Get_NoThrow(), output.Get_NoThrow());
    EXPECT_EQ(OutputWidth(encoder), 1280);
    EXPECT_EQ(encoder->GetSourcePreview()->GetFrameRect().Width(), 720);

    bool changed = false;
    source = encoder->GetSourcePreview();
    encoder->ParamButton(u"T1", u"button", changed);
    EXPECT_NE(encoder->GetSourcePreview().Get_NoThrow(), source.Get_NoThrow());

    bool rebuild = false;
    TheScript().paramChanges = 0;
    encoder->ExportParamChanged(u"T1", u"CropSettingsChanged", changed, rebuild);
    EXPECT_EQ(TheScript().paramChanges, 0);
    EXPECT_EQ(OutputWidth(encoder), 1280);
    encoder->ExportParamChanged(u"T1", u"Width", changed, rebuild);
    EXPECT_EQ(TheScript().paramChanges, 1);
    // Audio switched with a resync tells the session about the target.
    encoder->SetExportAudio(false, true);
    EXPECT_EQ(TheScript().paramChanges, 2);
}

} // namespace
