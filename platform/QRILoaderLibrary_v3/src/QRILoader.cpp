// The loader half: one host document shared by the sessions, each session
// reaching the objects made since it opened.
#include "QRILoaderLibrary_v3/QRILoader.h"

#include "PngWriter.h"
#include "QRILoaderLibrary_v3/HostStandIn.h"
#include "qelcore/SafeSave.h"

#include <map>
#include <memory>

namespace QRI {

namespace {

// The names go into the written document as the kind attribute, so changing one changes the output
// format. A kind without a case is written as other.
const char* KindName(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Instance: return "instance";
    case ObjectKind::PlacedBitmap: return "placedBitmap";
    case ObjectKind::Shape: return "shape";
    case ObjectKind::Bitmap: return "bitmap";
    case ObjectKind::Symbol: return "symbol";
    case ObjectKind::Layer: return "layer";
    case ObjectKind::LayerFolder: return "layerFolder";
    case ObjectKind::Frame: return "frame";
    case ObjectKind::LibraryFolder: return "libraryFolder";
    case ObjectKind::Timeline: return "timeline";
    case ObjectKind::LineStyle: return "lineStyle";
    case ObjectKind::Text: return "text";
    }
    return "other";
}

// Makes text fit for a double-quoted attribute: a<b&c becomes a&lt;b&amp;c. It works on single
// bytes, and the cast to unsigned char below matters where char is signed, because the bytes of a
// multi-byte UTF-8 character would otherwise be negative and count as control characters.
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters have no place in XML 1.0 text.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += "&#xFFFD;";
            else
                out += c;
        }
    }
    return out;
}

class Loader final : public QRILoaderInterface {
public:
    explicit Loader(BrokerLookup lookup) { host_.SetBrokerLookup(lookup); }

    HostObject* HostModules() override { return &host_; }

    // Only the flag changes. The session's objects and media entries stay, so the document can
    // still be written after closing.
    void CloseSession() override { open_ = false; }

    // Objects of earlier sessions stay in the host; the new start handle merely hides them. With
    // handles 1 to 7 in use, start_ becomes 8, and the lists show objects from 8 upwards.
    void OpenSession(int32_t) override
    {
        open_ = true;
        ++sessions_;
        start_ = NextHandle();
        media_.clear();
    }

    // Bitmaps, symbols and layers are limited to the current session. Frames and their elements
    // are reached through the layer's children and are not filtered again.
    void WriteDocument(std::ostream& out) override
    {
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qriDocument version=\"1\">\n  <library>\n";
        for (const HostObjectRecord* b : SessionObjects(ObjectKind::Bitmap)) {
            out << "    <bitmap id=\"" << b->id << "\" name=\"" << Escape(ToUtf8(b->name)) << "\" width=\"" << b->width
                << "\" height=\"" << b->height << "\"";
            // The media attribute appears only for bitmaps that WriteAllMedia has already saved,
            // so that call has to come before this one for the paths to be in the document.
            auto m = media_.find(b->id);
            if (m != media_.end())
                out << " media=\"" << Escape(ToUtf8(m->second)) << "\"";
            out << "/>\n";
        }
        for (const HostObjectRecord* s : SessionObjects(ObjectKind::Symbol))
            out << "    <symbol id=\"" << s->id << "\" name=\"" << Escape(ToUtf8(s->name)) << "\"/>\n";
        out << "  </library>\n  <timeline name=\"Scene 1\">\n";
        for (const HostObjectRecord* layer : SessionObjects(ObjectKind::Layer)) {
            out << "    <layer id=\"" << layer->id << "\" name=\"" << Escape(ToUtf8(layer->name)) << "\" visible=\""
                << (layer->visible ? "true" : "false") << "\"";
            // Gathered before the layer's tag is finished, because a layer without elements is
            // closed as an empty tag.
            std::string elements;
            for (Handle f : layer->children) {
                const HostObjectRecord* frame = host_.Find(f);
                if (!frame)
                    continue;
                for (Handle e : frame->children) {
                    const HostObjectRecord* element = host_.Find(e);
                    if (!element)
                        continue;
                    elements += std::string("      <element id=\"") + std::to_string(element->id) + "\" kind=\"" +
                                KindName(element->kind) + "\"";
                    // A zero item means there is nothing to refer to, so the attribute is left
                    // out.
                    if (element->item)
                        elements += " item=\"" + std::to_string(element->item) + "\"";
                    elements += "/>\n";
                }
            }
            if (elements.empty())
                out << "/>\n";
            else
                out << ">\n" << elements << "    </layer>\n";
        }
        out << "  </timeline>\n</qriDocument>\n";
    }

    std::string GetText() override
    {
        return std::to_string(SessionObjects(ObjectKind::Bitmap).size()) + " bitmaps, " +
               std::to_string(SessionObjects(ObjectKind::Layer).size()) + " layers, " + std::to_string(media_.size()) +
               " media files";
    }

    void SetOptions(const std::vector<int32_t>& options) override { options_ = options; }
    void Reserved6() override {}
    void SetImportParameter(int32_t parameter) override { parameter_ = parameter; }

    void SetAssetRoot(const char16_t* folder) { assetRoot_ = folder ? std::u16string(folder) : std::u16string(); }

    // Saves each bitmap of the session as a PNG under a name supplied by the caller's utility. One
    // failure does not stop the rest, but it turns the answer into 1; a session without bitmaps
    // answers 0.
    int32_t WriteAllMedia(FileNameUtilInterface* names)
    {
        if (!names)
            return 1;
        int32_t failures = 0;
        for (const HostObjectRecord* b : SessionObjects(ObjectKind::Bitmap)) {
            // Bitmaps saved earlier are skipped, so a repeated call only tries new ones and those
            // that failed before.
            if (media_.count(b->id))
                continue;
            const SharedWString& path = names->GenerateUniquePath(SharedWString(b->name), SharedWString(assetRoot_));
            // Taken as a copy, so the checks, the save and the media entry do not depend on the
            // reference that was returned.
            std::u16string target = path.str();
            // Only a full path is written: a relative one would land wherever the
            // process happens to run.
            if (target.empty() || target[0] != u'/' || target.find(u'\0') != std::u16string::npos) {
                ++failures;
                continue;
            }
            try {
                zereviz::filesupport::SafeSaveBytes(target, EncodePng(b->width, b->height, b->pixels));
                // Entered only after the save has returned. If encoding or saving throws, the
                // bitmap has no entry and the document names no file for it.
                media_[b->id] = target;
            } catch (...) {
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    }

    // Forgets the saved paths and also moves the session's start past the objects made so far, so
    // these drop out of the document and the counts. Files on disk are not touched.
    int32_t ClearAllMedia()
    {
        media_.clear();
        start_ = NextHandle();
        return 0;
    }

    HostStandIn& Host() { return host_; }
    const std::vector<int32_t>& Options() const { return options_; }
    int32_t Parameter() const { return parameter_; }
    int Sessions() const { return sessions_; }
    bool Open() const { return open_; }

private:
    // Finds the lowest handle from 1 upwards that has no object. As a session boundary this relies
    // on the host giving out handles in rising order without gaps.
    Handle NextHandle() const
    {
        Handle h = 1;
        while (host_.Find(h))
            ++h;
        return h;
    }

    // The pointers lead to the host's own records, not to copies, so callers use the list at once
    // and do not keep it.
    std::vector<const HostObjectRecord*> SessionObjects(ObjectKind kind) const
    {
        std::vector<const HostObjectRecord*> out;
        for (const HostObjectRecord* o : host_.OfKind(kind))
            if (o->id >= start_)
                out.push_back(o);
        return out;
    }

    HostStandIn host_;
    bool open_ = false;
    int sessions_ = 0;
    Handle start_ = 1;
    std::map<Handle, std::u16string> media_;
    std::u16string assetRoot_;
    std::vector<int32_t> options_;
    int32_t parameter_ = 0;
};

// The one loader behind all the exported functions. It exists from the first GetQRI2XMLv3Interface
// call until QRI2XMLv3Terminate.
Loader* gLoader = nullptr;

} // namespace

namespace loader::testing {
// These accessors do not create a loader; without one they answer null, empty, 0 or false.
HostStandIn* Host() { return gLoader ? &gLoader->Host() : nullptr; }
std::vector<int32_t> LastOptions() { return gLoader ? gLoader->Options() : std::vector<int32_t>(); }
int32_t LastImportParameter() { return gLoader ? gLoader->Parameter() : 0; }
int SessionsOpened() { return gLoader ? gLoader->Sessions() : 0; }
bool SessionOpen() { return gLoader && gLoader->Open(); }
} // namespace loader::testing

} // namespace QRI

// The lookup counts only when the loader is made; later calls return the same object and ignore
// their argument.
extern "C" QRI::QRILoaderInterface* GetQRI2XMLv3Interface(QRI::BrokerLookup lookup)
{
    if (!QRI::gLoader)
        QRI::gLoader = new QRI::Loader(lookup);
    return QRI::gLoader;
}

// Pointers to the interface and to its host modules are dead after this. Calling it twice is
// harmless, and a later request builds a fresh loader with an empty host and no sessions counted.
extern "C" void QRI2XMLv3Terminate()
{
    delete QRI::gLoader;
    QRI::gLoader = nullptr;
}

// Has no effect before the loader exists, so the interface must be requested first.
extern "C" void setAssetRootFolder_v3(const char16_t* folder)
{
    if (QRI::gLoader)
        QRI::gLoader->SetAssetRoot(folder);
}

// Without a loader this reports failure, while clearAllMedia_v3 reports success, there being
// nothing to clear.
extern "C" int32_t writeAllMedia_v3(QRI::FileNameUtilInterface* names)
{
    return QRI::gLoader ? QRI::gLoader->WriteAllMedia(names) : 1;
}

extern "C" int32_t clearAllMedia_v3() { return QRI::gLoader ? QRI::gLoader->ClearAllMedia() : 0; }
