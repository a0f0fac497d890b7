// The XML file and string writer and reader classes.
#include "Registration.h"

#include <fstream>
#include <iterator>

#include "BE/XMLFile.h"
#include "DataIO.h"
#include "QDR/ObjectImpl.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"

namespace BE::detail {
namespace {

// Files larger than this are not property files of this system.
constexpr std::streamoff kMaxFileSize = 512ll << 20;

// Builds a fresh immutable set, in which repeated IDs collapse. Setting new classes swaps the
// pointer and never edits the old set, so holders of the earlier pointer keep what they were
// given.
AllowedClasses MakeAllowed(const std::vector<QDR::CLSID>& ids)
{
    return std::make_shared<const std::set<QDR::CLSID>>(ids.begin(), ids.end());
}

// Each data writer obtained here works on the one tree in mRoot. Nothing clears that tree, so
// GetText and WriteToFile put out what has gathered since the object was made.
class XMLFileWriter : public QDR::ObjectImpl<XMLFileWriter, IXMLFileWriter> {
public:
    QDR::InterfaceRef<DataWriter> GetDataWriter() override
    {
        return QDR::InterfaceRef<DataWriter>(new DataWriterImpl(mRoot, mRoot.get(), 0));
    }
    QDR::Result WriteToFile(const zereviz::UTF16String& path) override
    {
        // ToXML runs inside the try as well, so a failure to build the text also becomes
        // kResultXMLWriteFailed; from GetText the same exception would reach the caller.
        try {
            zereviz::filesupport::SafeSaveBytes(path, doc::ToXML(*mRoot));
        } catch (const std::exception&) {
            return kResultXMLWriteFailed;
        }
        return QDR::kSuccess;
    }
    std::string GetText() override { return doc::ToXML(*mRoot); }

private:
    std::shared_ptr<doc::Node> mRoot = std::make_shared<doc::Node>();
};

// Load first, then ask for a data reader. The allowed classes, none at first, go into the parse
// and into each data reader, so set them before loading: a later change does not parse the present
// tree again.
class XMLFileReader : public QDR::ObjectImpl<XMLFileReader, IXMLFileReader> {
public:
    QDR::Result ReadFromFile(const zereviz::UTF16String& path) override
    {
        // Cleared before the file is opened, so a failed open cannot leave the previous document
        // readable.
        mRoot.reset();
        std::string text;
        const QDR::Result r = ReadFileText(path, text);
        return r < 0 ? r : ReadFromText(text);
    }
    QDR::InterfaceRef<DataReader> GetDataReader() override
    {
        // Without a successfully loaded document the caller gets an empty reference.
        if (!mRoot)
            return {};
        return QDR::InterfaceRef<DataReader>(new DataReaderImpl(mRoot, mRoot.get(), mAllowed, 0));
    }
    void SetAllowedClasses(const std::vector<QDR::CLSID>& ids) override { mAllowed = MakeAllowed(ids); }
    QDR::Result ReadFromText(const std::string& utf8) override
    {
        mRoot.reset();
        doc::ParseResult parsed = doc::FromXML(utf8, mAllowed.get());
        if (parsed.result < 0)
            return parsed.result;
        mRoot = std::move(parsed.root);
        return QDR::kSuccess;
    }

private:
    std::shared_ptr<const doc::Node> mRoot;
    AllowedClasses mAllowed = MakeAllowed({});
};

class XMLStringWriter : public QDR::ObjectImpl<XMLStringWriter, IXMLStringWriter> {
public:
    // Writes into a tree made for this call alone. outText is assigned only after the object was
    // written, so a negative result leaves it unchanged.
    QDR::Result WriteObjectToString(const Key& key, QDR::InterfaceRef<ISerializeable> object,
                                    std::string& outText) override
    {
        auto root = std::make_shared<doc::Node>();
        QDR::InterfaceRef<DataWriterImpl> writer(new DataWriterImpl(root, root.get(), 0));
        const QDR::Result r = writer->WriteObject(key, object);
        if (r < 0)
            return r;
        outText = doc::ToXML(*root);
        return QDR::kSuccess;
    }
};

class XMLStringReader : public QDR::ObjectImpl<XMLStringReader, IXMLStringReader> {
public:
    void SetAllowedClasses(const std::vector<QDR::CLSID>& ids) override { mAllowed = MakeAllowed(ids); }
    QDR::Result ReadObjectFromString(const std::string& text, const Key& key,
                                     QDR::InterfaceRef<QDR::QDRUnknown>& outObject) override
    {
        // Reset first, so a failed parse does not leave the caller holding an earlier object.
        outObject.Reset();
        doc::ParseResult parsed = doc::FromXML(text, mAllowed.get());
        if (parsed.result < 0)
            return parsed.result;
        std::shared_ptr<const doc::Node> root(std::move(parsed.root));
        QDR::InterfaceRef<DataReaderImpl> reader(new DataReaderImpl(root, root.get(), mAllowed, 0));
        outObject = reader->ReadObject(key);
        // The result covers the parse only; what ReadObject found is told by outObject alone.
        return QDR::kSuccess;
    }

private:
    AllowedClasses mAllowed = MakeAllowed({});
};

// The cast to QDRUnknown gives all four classes the same creation signature, which registration
// takes as a function pointer.
template <class T>
void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(new T()));
}

} // namespace

// Fills out only once the whole file is in memory; on failure it keeps its old content.
QDR::Result ReadFileText(const zereviz::UTF16String& path, std::string& out)
{
    // Binary mode keeps line ends untranslated, so the size found by seeking matches the bytes to
    // read.
    std::ifstream in(zereviz::utility::UTF16to8(path), std::ios::binary);
    if (!in)
        return kResultXMLOpenFailed;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure. The upper bound, 536870912 bytes, is tested before the string is
    // allocated, and a file of exactly that size still passes.
    if (size < 0 || size > kMaxFileSize)
        return kResultXMLOpenFailed;
    in.seekg(0);
    std::string text(size_t(size), '\0');
    // An empty file skips the read and succeeds with an empty text.
    if (size > 0 && !in.read(text.data(), size))
        return kResultXMLOpenFailed;
    out = std::move(text);
    return QDR::kSuccess;
}

void RegisterXMLClasses()
{
    QDR::ClassFactory::RegisterQDRClass(kXMLFileWriterClassID, "BE::kXMLFileWriterClassID", "XMLFileWriter",
                                        &Create<XMLFileWriter>, &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kXMLFileReaderClassID, "BE::kXMLFileReaderClassID", "XMLFileReader",
                                        &Create<XMLFileReader>, &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kXMLStringWriterClassID, "BE::kXMLStringWriterClassID", "XMLStringWriter",
                                        &Create<XMLStringWriter>, &QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kXMLStringReaderClassID, "BE::kXMLStringReaderClassID", "XMLStringReader",
                                        &Create<XMLStringReader>, &QDR::QDRGetClassCategories);
}

void UnregisterXMLClasses()
{
    // Must name the same IDs as RegisterXMLClasses; a class added there has to be added here too.
    for (const auto& id :
         {kXMLFileWriterClassID, kXMLFileReaderClassID, kXMLStringWriterClassID, kXMLStringReaderClassID})
        QDR::ClassFactory::UnregisterQDRClass(id);
}

} // namespace BE::detail
