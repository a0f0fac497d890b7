/*
 * Runs the source side of the dialog: a strip with a crop switch, four number fields and a
 * proportions pop-up above the source preview. The crop is held here as four edges in frame pixels
 * and in the preview as a rectangle, and the two are kept in step. Field edits pass through the
 * preview's constraint first, while drags arrive from the preview by callback; the owner's
 * callbacks are then called. Setup has two stages: the constructor loads the proportions and
 * registers for messages, and CreateControls builds the children, so methods that touch a child
 * check for it first.
 */
#include "tunedeck/SourceWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QDR/Station.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "qelui/utility/ImageCache.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/TuneDeck.h"

namespace QVTUI {

using qelui::controls::UI_HotTextNumber;
using qelui::controls::UI_InteractiveControlChangedMessage;
using qelui::controls::UI_PictureButton;
using qelui::controls::UI_PictureSupplyMessage;
using qelui::ui::NodeRef;
using qelui::ui::UI_NodeRef;
using zereviz::config::Localize;

namespace {

// Indexed by the kEdge constants. OnCropFieldChanged finds the edge again by comparing these
// names, so they must stay distinct and in this order.
constexpr const char* kFieldNames[4] = {"CropLeft", "CropTop", "CropRight", "CropBottom"};
constexpr float kFieldWidth = 28, kFieldHeight = 18;
constexpr float kButtonWidth = 27, kButtonHeight = 22;
constexpr float kFontSize = 11;
constexpr int32_t kEnabledTextColor = 282;
constexpr int32_t kDisabledTextColor = 283;
// QVTWindow states: shown and enabled, shown and disabled.
constexpr uint32_t kStateOn = static_cast<uint32_t>(-3);
constexpr uint32_t kStateOff = 3;
constexpr size_t kLineBuffer = 1000;

paintrig::FontP LabelFont()
{
    return paintrig::FontP(paintrig::Make<paintrig::Font>(qelui::ui::GetFontName(0), kFontSize));
}

float Measure(const paintrig::Font& font, const char* key) { return std::ceil(font.GetTextWidth(Localize(key))); }

bool IsBlank(const std::string& line)
{
    // The cast matters: isspace on a negative char is undefined, and bytes above 127 are negative
    // where char is signed.
    return std::all_of(line.begin(), line.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// A whole number with optional sign after white space, as a stream reads
// it; false when no digit follows or it does not fit.
bool ReadNumber(const std::string& line, size_t& at, int32_t& out)
{
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at])))
        ++at;
    bool negative = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-'))
        negative = line[at++] == '-';
    if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at])))
        return false;
    int64_t value = 0;
    bool overflow = false;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
        value = value * 10 + (line[at++] - '0');
        // Clamping at the int32 limit keeps the next multiplication by ten well inside int64
        // however many digits follow. The flag stays set, and the position still moves past the
        // whole number.
        if (value > std::numeric_limits<int32_t>::max())
            overflow = true, value = std::numeric_limits<int32_t>::max();
    }
    out = static_cast<int32_t>(negative ? -value : value);
    return !overflow;
}

} // namespace

QVTSourceWindow::QVTSourceWindow(qelui::ui::UI_Node* /*parent*/, boost::shared_ptr<QVT::Transcoder> transcoder)
    : mTranscoder(std::move(transcoder))
{
    ReadCropProportions();
    // The listener is registered before any control exists, so message handling has to cope with a
    // missing button.
    QDR::StationUtils::AddListener(mTranscoder->GetStationID(), this);
}

QVTSourceWindow::~QVTSourceWindow()
{
    QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), this);
    // The pop-up is held by a plain pointer and must be released by hand, unlike the NodeRef
    // children.
    if (mPopUp != nullptr)
        mPopUp->Release();
    mPopUp = nullptr;
}

// Collects pairs of positive numbers from the lines between the two markers; text on a marker's
// own line is ignored. Anything but a digit may separate the numbers, so "16:9", "16 x 9" and even
// "16 -9" all give 16 and 9, while "-4:3" is dropped for its negative first number. Lines without
// two numbers are skipped silently.
std::vector<CropProportions> QVTSourceWindow::ParseCropProportions(const std::string& text)
{
    std::vector<CropProportions> entries;
    bool started = false;
    size_t at = 0;
    while (at < text.size()) {
        // As a 1000-byte line buffer reads: up to 999 characters, or
        // through the line feed.
        size_t end = at;
        // Each pass takes at least one character, so the outer loop ends. A line of more than 999
        // characters is parsed in pieces, as if each were a line.
        while (end < text.size() && end - at < kLineBuffer - 1 && text[end] != '\n')
            ++end;
        if (end < text.size() && text[end] == '\n' && end - at < kLineBuffer - 1)
            ++end;
        const std::string line = text.substr(at, end - at);
        at = end;
        if (!started) {
            started = line.find("<CropProportions>") != std::string::npos;
            continue;
        }
        if (line.find("</CropProportions>") != std::string::npos)
            break;
        if (IsBlank(line))
            continue;
        // The blank test above ensures that there is such a character, so the index is valid.
        const size_t first = line.find_first_not_of(" \t\r\n\v\f");
        if (line[first] == '#')
            continue;
        size_t pos = 0;
        int32_t a = 0, b = 0;
        if (!ReadNumber(line, pos, a))
            continue;
        while (pos < line.size() && !std::isdigit(static_cast<unsigned char>(line[pos])))
            ++pos;
        if (pos >= line.size() || !ReadNumber(line, pos, b))
            continue;
        if (a > 0 && b > 0)
            entries.push_back({a, b});
    }
    return entries;
}

// Builds the sorted list behind the pop-up. Item IDs are indexes into this list, so it must not be
// reordered once CreateControls has run.
void QVTSourceWindow::ReadCropProportions()
{
    mProportions.push_back({4, 3});
    mProportions.push_back({16, 9});
    zereviz::UTF16String path = zereviz::filesupport::Dir::AppDir().FullPath();
    if (path.empty() || path.back() != u'/')
        path += u'/';
    path += zereviz::utility::UTF8to16(kCropProportionsFileName);
    const zereviz::filesupport::File file(path);
    if (file.Exists()) {
        std::string text;
        try {
            zereviz::filesupport::IPlatformByteStream stream(file);
            char buffer[4096];
            for (size_t n; (n = stream.ReadBlock(buffer, sizeof buffer)) > 0;)
                text.append(buffer, n);
        } catch (const std::exception&) {
            // An unreadable file leaves the built-in list.
            text.clear();
        }
        for (const CropProportions& p : ParseCropProportions(text))
            mProportions.push_back(p);
    }
    // The unique step drops only equal neighbours, so the sort has to come first; a file that
    // repeats 16:9 then adds nothing.
    std::sort(mProportions.begin(), mProportions.end());
    mProportions.erase(std::unique(mProportions.begin(), mProportions.end()), mProportions.end());
}

// Builds the children and brings them in line with state set earlier, such as mCropEnabled. It is
// made to run once: it appends to mProportions and overwrites the pop-up pointer.
void QVTSourceWindow::CreateControls()
{
    const paintrig::FontP font = LabelFont();
    const char* labels[6] = {"$$$/QVTTuneDeck/CropLeft=Left:",
                             "$$$/QVTTuneDeck/CropTop=Top:",
                             "$$$/QVTTuneDeck/CropRight=Right:",
                             "$$$/QVTTuneDeck/CropBottom=Bottom:",
                             "$$$/QVTTuneDeck/ConstrainProportions=Crop Proportions:",
                             "$$$/QVTTuneDeck/Pix=pix"};
    // MakeRule reads these widths by position, so the order of the labels is fixed.
    for (int i = 0; i < 6; ++i)
        mLabelWidths[i] = Measure(*font, labels[i]);
    const char* noneKey = "$$$/QVTTuneDeck/AspectRatio_1_1=None";
    mPopUpWidth = std::max(55.0f, Measure(*font, noneKey));

    // The crop switch toggles: it stays down while cropping is on.
    mCropButton = NodeRef<UI_PictureButton>(new UI_PictureButton("CropButton"));
    mCropButton->UI_SetToolTip(Localize("$$$/QVTTuneDeck/TooltipCrop=Crop the output video"), QVT::kToolTipWidth);
    mCropButton->SetSpringBack(false);
    mCropButton->SetBorderAlwaysDrawn(true);
    mCropButton->SetFocusOnClick(true);
    mCropButton->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnCropButtonChanged(); });
    mCropButton->SetPictureSupply([this](const UI_PictureSupplyMessage& m) { SupplyCropButtonImage(m); });
    ChildPushBack(UI_NodeRef(mCropButton.get()));
    // Without this flag the button stays disabled, as UpdateCropButtonEnabled then returns without
    // touching it.
    if ((mTranscoder->GetEnabledElements() & kEnabledCropButton) == 0)
        mCropButton->UI_SetDisabled(true);
    else
        UpdateCropButtonEnabled();

    for (int i = 0; i < 4; ++i) {
        auto field = NodeRef<UI_HotTextNumber>(new UI_HotTextNumber(kFieldNames[i]));
        field->UI_Show(true);
        field->SetWantsKeyboardFocus(true);
        field->SetAlignment(1);
        // Values are distances from the frame's sides in whole pixels; SetFrameSize supplies the
        // upper limits.
        field->SetMinValue(0);
        field->SetDecimalPlaces(0);
        field->SetIncrement(4);
        field->SetFontSize(kFontSize);
        field->NotifyWhenChangedInteractively(
            [this](const UI_InteractiveControlChangedMessage& m) { OnCropFieldChanged(m); });
        ChildPushBack(UI_NodeRef(field.get()));
        mFields[i] = field;
    }

    auto* popUp = new QVT::QVTPopUpWindowImpl(kCropProportionsPopUpID, this);
    mPopUp = popUp;
    // QVTRect holds left, top, right and bottom, unlike Rect, which holds left, top, width and
    // height.
    const QVT::QVTRect first{0, 0, mPopUpWidth, 18};
    mPopUp->SetBounds(&first);
    const zereviz::UTF16String separator = Localize("$$$/QVTTuneDeck/AspectRatioSeperatorChar=:");
    for (size_t i = 0; i < mProportions.size(); ++i) {
        const zereviz::UTF16String text = zereviz::utility::UTF8to16(std::to_string(mProportions[i].first)) +
                                          separator +
                                          zereviz::utility::UTF8to16(std::to_string(mProportions[i].second));
        mPopUp->AddItem(text.c_str(), i, false);
    }
    // Added after the loop, so it gets no numbered item; the None entry has an ID of its own,
    // which OnProportionsChanged tests first.
    mProportions.push_back(kNoCropProportions);
    mPopUp->AddItem(Localize(noneKey).c_str(), kCropProportionsNoneValue, false);
    mPopUp->SelectItemByID(kCropProportionsNoneValue);
    mCurrentProportions = kNoCropProportions;
    mPopUpWidth = std::ceil(popUp->UI_GetRecommendedSize().width) + 1;
    const QVT::QVTRect placed{0, 4, mPopUpWidth, 22};
    mPopUp->SetBounds(&placed);
    mPopUp->SetSelectionChangedCallback(&QVTSourceWindow::OnProportionsChanged, this);
    mPopUp->SetToolTip(Localize("$$$/QVTTuneDeck/TooltipConstrainProportions=Select a value to constrain the crop "
                                "to the selected ratio.")
                           .c_str());

    mSwitchButton = NodeRef<UI_PictureButton>(new UI_PictureButton("SwitchToOutput"));
    mSwitchButton->UI_SetToolTip(Localize("$$$/QVTTuneDeck/SwitchToOutputTooltip=Switch to Output"),
                                 QVT::kToolTipWidth);
    mSwitchButton->SetBorderAlwaysDrawn(true);
    mSwitchButton->SetFocusOnClick(true);
    mSwitchButton->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { OnSwitchToOutput(); });
    mSwitchButton->SetPictureSupply([this](const UI_PictureSupplyMessage& m) { SupplySwitchButtonImage(m); });
    ChildPushBack(UI_NodeRef(mSwitchButton.get()));

    mPreview = NodeRef<QVTSourcePreviewWindow>(new QVTSourcePreviewWindow(this, mTranscoder));
    mPreview->OnAttached();
    mPreview->UI_Show(true);
    ChildPushBack(UI_NodeRef(mPreview.get()));
    mPreview->SetCropChangingCallback(&QVTSourceWindow::OnPreviewCropChanging, this);
    mPreview->SetCropChangedCallback(&QVTSourceWindow::OnPreviewCropChanged, this);
    mPreview->SetCropEnabled(mCropEnabled);
    mPreview->SetCropProportions(mCurrentProportions);

    for (auto& field : mFields)
        field->UI_SetDisabled(!mCropEnabled);
    mPopUp->SetState(mCropEnabled ? kStateOn : kStateOff);
    // The width set aside before any label gets room. It depends on the final pop-up width, so it
    // is computed after that; MakeRule subtracts it from the window's width.
    mReservedWidth = mPopUpWidth + 197 + 5 + 1 + 10 + 27;
}

// Works out how much room is left for labels. As the window widens, the four edge labels appear in
// field order, then the proportions label, then the unit after each field. With widths L 25, T 22,
// R 30, B 40, P 95 and X 16, S is 21 and F is 217: avail 50 shows the first two labels, and avail
// 240 shows all five labels and one unit.
QVTSourceWindow::Rule QVTSourceWindow::MakeRule(float width) const
{
    Rule r{};
    r.L = mLabelWidths[0], r.T = mLabelWidths[1], r.R = mLabelWidths[2], r.B = mLabelWidths[3];
    r.P = mLabelWidths[4], r.X = mLabelWidths[5];
    r.S = r.X + 5;
    r.F = r.L + r.T + r.R + r.B + r.P + 5;
    r.avail = width - mReservedWidth;
    return r;
}

// Places the strip's controls by walking c from left to right. UI_Draw repeats the same walk to
// put the labels in the gaps, so a change of a width or threshold has to be made in both.
void QVTSourceWindow::UI_SizeChanged(const Rect& bounds)
{
    if (!mPreview)
        return;
    const float y = bounds.top, w = bounds.width;
    const Rule r = MakeRule(w);
    mCropButton->UI_SetLocalRectF(Rect{15, y + 2, kButtonWidth, kButtonHeight});
    float c = 47;
    auto place = [&](int edge) {
        mFields[edge]->UI_SetLocalRectF(Rect{c, y + 4, kFieldWidth, kFieldHeight});
        c += kFieldWidth;
    };
    if (r.avail >= r.L)
        c += r.L;
    place(kEdgeLeft);
    if (r.avail >= r.F + r.S)
        c += r.S;
    if (r.avail >= r.L + r.T)
        c += r.T;
    place(kEdgeTop);
    if (r.avail >= r.F + 2 * r.S)
        c += r.S;
    if (r.avail >= r.L + r.T + r.R)
        c += r.R;
    place(kEdgeRight);
    if (r.avail >= r.F + 3 * r.S)
        c += r.S;
    if (r.avail >= r.L + r.T + r.R + r.B)
        c += r.B;
    place(kEdgeBottom);
    // The last unit adds X without the 5 pixels that S includes, here and in UI_Draw.
    if (r.avail >= r.F + 4 * r.S)
        c += r.X;
    // Equals the 10 before and 11 after the first divider in UI_Draw.
    c += 21;
    if (r.avail >= r.F)
        c += r.P + 5;
    const QVT::QVTRect popUp{c, y + 4, c + mPopUpWidth, y + 22};
    mPopUp->SetBounds(&popUp);
    // Of the 44 pixels the button takes 27, which leaves 17 to the right edge.
    mSwitchButton->UI_SetLocalRectF(Rect{bounds.left + w - 44, y + 2, kButtonWidth, kButtonHeight});
    mPreview->UI_SetLocalRectF(Rect{bounds.left, y + kSourceStripHeight, w, bounds.height - kSourceStripHeight});
    UI_SubView::UI_SizeChanged(bounds);
}

void QVTSourceWindow::UI_Draw(paintrig::Paintrig& draw)
{
    // Without a preview the controls have not been built or the labels measured, so only the base
    // class draws.
    if (mPreview) {
        paintrig::SurfaceInterface* s = draw.GetSurface();
        const paintrig::Supplier& supplier = *draw.GetSupplier();
        const paintrig::FontP font = LabelFont();
        const Rect bounds = UI_GetLocalRectF(false);
        const float top = bounds.top;
        const Rule r = MakeRule(bounds.width);
        const float ascent = font->GetAscent(), descent = font->GetDescent();
        // The toolkit's text origin is the top of the line, so the centred
        // baseline (top + 4 + ascent + (18 - ascent - descent) / 2) is given
        // as its line top.
        const float textTop = top + 4 + (kFieldHeight - ascent - descent) / 2;
        const auto brush =
            supplier.NewBrush(qelui::ui::GetColor(mCropEnabled ? kEnabledTextColor : kDisabledTextColor));
        auto text = [&](const char* key, float x) {
            s->DrawString(*brush, *font, Localize(key), Point{x, textTop}, qelui::controls::kAlignLeft, -1, 0);
        };
        auto divider = [&](float x) {
            const auto path = supplier.NewPath();
            path->MoveTo(Point{x, top + 4.5f});
            path->LineTo(Point{x, top + 20.5f});
            s->StrokePath(*supplier.NewPen(paintrig::Color{0, 0, 0, 1}, 1), *path);
        };
        const char* pix = "$$$/QVTTuneDeck/Pix=pix";
        float c = 47;
        if (r.avail >= r.L)
            text("$$$/QVTTuneDeck/CropLeft=Left:", c), c += r.L;
        c += kFieldWidth;
        if (r.avail >= r.F + r.S)
            text(pix, c), c += r.S;
        if (r.avail >= r.L + r.T)
            text("$$$/QVTTuneDeck/CropTop=Top:", c), c += r.T;
        c += kFieldWidth;
        if (r.avail >= r.F + 2 * r.S)
            text(pix, c), c += r.S;
        if (r.avail >= r.L + r.T + r.R)
            text("$$$/QVTTuneDeck/CropRight=Right:", c), c += r.R;
        c += kFieldWidth;
        if (r.avail >= r.F + 3 * r.S)
            text(pix, c), c += r.S;
        if (r.avail >= r.L + r.T + r.R + r.B)
            text("$$$/QVTTuneDeck/CropBottom=Bottom:", c), c += r.B;
        c += kFieldWidth;
        if (r.avail >= r.F + 4 * r.S)
            text(pix, c), c += r.X;
        c += 10;
        divider(c);
        c += 11;
        if (r.avail >= r.F)
            text("$$$/QVTTuneDeck/ConstrainProportions=Crop Proportions:", c), c += r.P + 5;
        c += mPopUpWidth + 10;
        divider(c);
    }
    UI_SubView::UI_Draw(draw);
}

// Gives null for an edge out of range and also before CreateControls.
UI_HotTextNumber* QVTSourceWindow::GetField(int32_t edge) const
{
    return edge >= 0 && edge < 4 ? mFields[edge].get() : nullptr;
}

// Right and bottom are kept as positions, not as distances from the far side. RefreshFields
// converts them: a right edge of 600 in a 640 wide frame shows as 40.
void QVTSourceWindow::SetEdges(const CropRect& rect)
{
    mLeft = rect.x;
    mTop = rect.y;
    mRight = rect.x + rect.width;
    mBottom = rect.y + rect.height;
}

void QVTSourceWindow::RefreshFields()
{
    // All four fields are made together, so the first stands for the rest.
    if (!mFields[0])
        return;
    mFields[kEdgeLeft]->SetValue(mLeft);
    mFields[kEdgeTop]->SetValue(mTop);
    mFields[kEdgeRight]->SetValue(mFrameWidth - mRight);
    mFields[kEdgeBottom]->SetValue(mFrameHeight - mBottom);
    for (auto& field : mFields)
        field->UI_Invalidate();
}

// Turns one edited field into a proposed crop, runs it through ConstrainCropRect and writes the
// result back to the edges, all fields and the preview. A value out of range therefore jumps to
// the one really used.
void QVTSourceWindow::OnCropFieldChanged(const UI_InteractiveControlChangedMessage& message)
{
    auto* field = dynamic_cast<UI_HotTextNumber*>(message.GetSender());
    if (field == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    const int32_t kind = message.GetChangeMessage();
    // During editing in place only the finish counts; otherwise the kinds from continue to cancel
    // are taken, which relies on their numeric order.
    if (field->IsEditingInPlace() ? kind != qelui::controls::kChangeFinish
                                  : (kind < qelui::controls::kChangeContinue || kind > qelui::controls::kChangeCancel))
        return;
    const CropRect current = GetCropRect();
    CropRect proposed = current;
    const auto v = static_cast<float>(field->GetValue());
    const std::string& name = field->UI_GetIdentifier();
    if (name == kFieldNames[kEdgeLeft]) {
        proposed.x = v;
        // The width changes along with x so that the right edge holds, which is how the constraint
        // tells the moved side: with the right edge at 640, a value of 100 gives x 100 and width
        // 540.
        proposed.width = mRight - v;
    } else if (name == kFieldNames[kEdgeTop]) {
        proposed.y = v;
        proposed.height = mBottom - v;
    } else if (name == kFieldNames[kEdgeRight]) {
        // The value counts from the frame's right side, so 40 in a 640 wide frame with the left
        // edge at 0 proposes a width of 600.
        proposed.width = mFrameWidth - v - mLeft;
    } else if (name == kFieldNames[kEdgeBottom]) {
        proposed.height = mFrameHeight - v - mTop;
    }
    const CropRect result = QVTSourcePreviewWindow::ConstrainCropRect(
        current, proposed, mFrameWidth, mFrameHeight, mAspectNumerator, mAspectDenominator, mCurrentProportions);
    SetEdges(result);
    RefreshFields();
    if (mPreview)
        mPreview->SetCropRect(result);
    const CropRect shown = mPreview ? mPreview->GetCropRect() : result;
    // A cancel has updated the crop above but raises neither callback.
    if (kind == qelui::controls::kChangeContinue) {
        if (mChanging)
            mChanging(mCropEnabled, &shown, mChangingContext);
    } else if (kind == qelui::controls::kChangeFinish) {
        if (mChanged)
            mChanged(mCropEnabled, &shown, mChangedContext, true);
    }
}

void QVTSourceWindow::OnCropButtonChanged() { SetCropEnabled(mCropButton->IsLatched(), true); }

// Brings the switch, preview, fields and pop-up to one state, then tells the owner and the
// encoder. The notify flag is only passed on as the callback's last argument; the callback is
// called either way.
void QVTSourceWindow::SetCropEnabled(bool enabled, bool notify)
{
    mCropEnabled = enabled;
    if (mCropButton) {
        mCropButton->SetLatched(enabled);
        mCropButton->UI_Invalidate();
    }
    if (mPreview)
        mPreview->SetCropEnabled(enabled);
    for (auto& field : mFields)
        if (field)
            field->UI_SetDisabled(!enabled);
    if (mPopUp != nullptr) {
        mPopUp->SetState(enabled ? kStateOn : kStateOff);
        mPopUp->GetOSWindow()->UI_Invalidate();
    }
    for (auto& field : mFields)
        if (field)
            field->UI_Invalidate();
    const Rect local = UI_GetLocalRectF(false);
    const float left = std::floor(local.left), top = std::floor(local.top);
    // This window draws the labels itself and their colour follows the crop state, so the strip
    // has to be redrawn along with the controls. It is rounded outwards to cover fractional
    // positions.
    const Rect strip{left, top, std::ceil(local.left + local.width) - left, kSourceStripHeight};
    UI_Invalidate(&strip);
    if (mChanged) {
        const CropRect shown = mPreview ? mPreview->GetCropRect() : GetCropRect();
        mChanged(enabled, &shown, mChangedContext, notify);
    }
    // Throws when the encoder or its parameter group is missing, so it comes last, after the
    // controls and the owner are up to date.
    NotifyEncoder();
}

void QVTSourceWindow::NotifyEncoder()
{
    // The model treats a group asked for without an encoder as a contract
    // violation; here both are plain missing interfaces.
    const TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    const QVT::TargetRef group = mTranscoder->GetSelectedTargetParams();
    if (!group)
        throw QDR::NullInterfaceException();
    bool changed = false, rebuild = false;
    // The call needs the two result flags, but nothing here reads them.
    encoder->ExportParamChanged(group->GetIdentifier(), u"CropSettingsChanged", changed, rebuild);
}

// The preview does the fitting; its rectangle is then read back into the edges and fields.
// Choosing None raises no callback, and before CreateControls only the choice is stored.
void QVTSourceWindow::SetCropProportions(CropProportions proportions)
{
    mCurrentProportions = proportions;
    if (!mPreview)
        return;
    mPreview->SetCropProportions(proportions);
    const CropRect rect = mPreview->GetCropRect();
    SetCropRect(rect);
    if (mChanged && !(proportions == kNoCropProportions)) {
        // Read again because SetCropRect applies the proportions once more.
        const CropRect shown = mPreview->GetCropRect();
        mChanged(mCropEnabled, &shown, mChangedContext, true);
    }
}

void QVTSourceWindow::OnProportionsChanged(QVT::QVTWindow* /*window*/, void* context)
{
    auto* self = static_cast<QVTSourceWindow*>(context);
    const QVT::PopUpItem* item = self->mPopUp->GetSelectedItem();
    if (item == nullptr)
        return;
    if (item->id == kCropProportionsNoneValue)
        self->SetCropProportions(kNoCropProportions);
    else if (item->id < self->mProportions.size())
        self->SetCropProportions(self->mProportions[item->id]);
}

// Sets the crop without raising callbacks. The preview gets the rectangle before the proportions,
// as the second call refits whatever rectangle it holds at that moment.
void QVTSourceWindow::SetCropRect(const CropRect& rect)
{
    SetEdges(rect);
    RefreshFields();
    if (mPreview) {
        mPreview->SetCropRect(rect);
        mPreview->SetCropProportions(mCurrentProportions);
    }
}

// Puts the stored choice, the pop-up and the preview back to None together, so the three agree
// after a new frame size or pixel aspect.
void QVTSourceWindow::ResetProportions()
{
    mCurrentProportions = kNoCropProportions;
    if (mPopUp != nullptr)
        mPopUp->SelectItemByID(kCropProportionsNoneValue);
    if (mPreview)
        mPreview->SetCropProportions(kNoCropProportions);
}

// Discards the current crop: the edges go to the full new frame, so all four fields show 0, and
// the owner's callbacks are not called.
void QVTSourceWindow::SetFrameSize(float width, float height)
{
    mLeft = mTop = 0;
    mRight = width;
    mBottom = height;
    mFrameWidth = width;
    mFrameHeight = height;
    if (mFields[0]) {
        mFields[kEdgeLeft]->SetMaxValue(width);
        mFields[kEdgeRight]->SetMaxValue(width);
        mFields[kEdgeTop]->SetMaxValue(height);
        mFields[kEdgeBottom]->SetMaxValue(height);
    }
    RefreshFields();
    ResetProportions();
    if (mPreview) {
        // Has to follow ResetProportions, which makes the preview refit the rectangle it holds to
        // its old frame size. In the other order a new 1920 wide crop would be cut to an old frame
        // 640 wide.
        mPreview->SetCropRect(CropRect{0, 0, width, height});
        mPreview->SetFrameSize(width, height);
    }
}

void QVTSourceWindow::SetPixelAspectRatio(uint32_t numerator, uint32_t denominator)
{
    mAspectNumerator = numerator;
    mAspectDenominator = denominator;
    ResetProportions();
    if (mPreview)
        mPreview->SetPixelAspectRatio(numerator, denominator);
}

void QVTSourceWindow::SetZoomLevel(uint32_t level)
{
    if (mPreview)
        mPreview->SetZoomLevel(level);
}

uint32_t QVTSourceWindow::GetZoomLevel() const { return mPreview ? mPreview->GetZoomLevel() : 0; }

// Gives 0 without a preview, otherwise the preview's own result.
int32_t QVTSourceWindow::SetFrameData(const void* pixels, int32_t stride, uint64_t byteCount, Kvx::PixelFormat format)
{
    return mPreview ? mPreview->SetFrameData(pixels, stride, byteCount, format) : 0;
}

void QVTSourceWindow::SetBitsPerPixel(uint32_t bits)
{
    if (mPreview)
        mPreview->SetBitsPerPixel(bits);
}

void QVTSourceWindow::SetAspectMode(int32_t mode)
{
    if (mPreview)
        mPreview->SetAspectMode(mode);
}

void QVTSourceWindow::SetCropChangingCallback(CropChangingCallback callback, void* context)
{
    mChanging = callback;
    mChangingContext = context;
}

void QVTSourceWindow::SetCropChangedCallback(CropChangedCallback callback, void* context)
{
    mChanged = callback;
    mChangedContext = context;
}

void QVTSourceWindow::SetSwitchToOutputCallback(SwitchCallback callback, void* context)
{
    mSwitch = callback;
    mSwitchContext = context;
}

int32_t QVTSourceWindow::OnSwitchToOutput() { return mSwitch ? mSwitch(mSwitchContext) : 0; }

// Handles a change still in progress: it updates edges and fields and tells the owner, but leaves
// the encoder to OnPreviewCropChanged. Nothing is written back to the preview, as the rectangle
// came from there.
void QVTSourceWindow::OnPreviewCropChanging(const CropRect* crop, void* context)
{
    auto* self = static_cast<QVTSourceWindow*>(context);
    self->SetEdges(*crop);
    self->RefreshFields();
    if (self->mChanging)
        self->mChanging(self->mCropEnabled, crop, self->mChangingContext);
}

void QVTSourceWindow::OnPreviewCropChanged(const CropRect* crop, void* context)
{
    auto* self = static_cast<QVTSourceWindow*>(context);
    self->SetEdges(*crop);
    self->RefreshFields();
    if (self->mChanged)
        self->mChanged(self->mCropEnabled, crop, self->mChangedContext, true);
    self->NotifyEncoder();
}

// Follows the transcoder's match-sequence setting, which disables the button while it is on. It
// does nothing before the button exists or when the crop button flag is not set.
void QVTSourceWindow::UpdateCropButtonEnabled()
{
    if (!mCropButton || (mTranscoder->GetEnabledElements() & kEnabledCropButton) == 0)
        return;
    mCropButton->UI_SetDisabled(mTranscoder->GetMatchSequenceSettings());
}

void QVTSourceWindow::HandleMessage(const QDR::Message& message)
{
    if (QVT::MatchSequenceStatusChanged::Matches(message))
        UpdateCropButtonEnabled();
}

// Bit 0x4 overrides the other two: 0x2 gives P_Crop_Sm_R, 0x6 gives P_Crop_Sm_N, and icon type 1
// adds _D to either.
std::string QVTSourceWindow::CropButtonImageName(uint32_t stateFlags, int32_t iconType)
{
    const bool raised = (stateFlags & 0x1) != 0 || (stateFlags & 0x2) != 0;
    std::string name = raised && (stateFlags & 0x4) == 0 ? "P_Crop_Sm_R" : "P_Crop_Sm_N";
    if (iconType == 1)
        name += "_D";
    return name;
}

// Unlike for the crop button, 0x1 alone does not select the _R picture: it gives P_JumpToO_N.
std::string QVTSourceWindow::SwitchButtonImageName(uint32_t stateFlags, int32_t iconType)
{
    std::string name = (stateFlags & 0x2) != 0 && (stateFlags & 0x4) == 0 ? "P_JumpToO_R" : "P_JumpToO_N";
    if (iconType == 1)
        name += "_D";
    return name;
}

namespace {
// Sets no picture when the module's cache or resource manager is missing; a null sender only means
// that a null draw supplier goes to the cache.
void Supply(const UI_PictureSupplyMessage& message, const std::string& name)
{
    auto* cache = GetModuleImageCache();
    auto* resources = GetModuleResourceManager();
    if (cache == nullptr || resources == nullptr)
        return;
    const auto* node = message.GetSender();
    message.SetImage(cache->GetImage(node != nullptr ? node->UI_GetDrawSupplier() : nullptr, resources, name,
                                     qelui::utility::kImageFilePNG));
}
} // namespace

void QVTSourceWindow::SupplyCropButtonImage(const UI_PictureSupplyMessage& message)
{
    Supply(message, CropButtonImageName(message.GetStateFlags(), qelui::ui::GetIconType()));
}

void QVTSourceWindow::SupplySwitchButtonImage(const UI_PictureSupplyMessage& message)
{
    Supply(message, SwitchButtonImageName(message.GetStateFlags(), qelui::ui::GetIconType()));
}

} // namespace QVTUI
