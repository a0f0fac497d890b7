// Per-entry text properties of a package: the values that mirror zip
// header fields (date, time, Mac type and creator, the archive comment) and
// those kept in the package's own file "/META-INF/pkgproperties.xml", read
// through a client's XML parser and written at the end of an update.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "pkg/PackageException.h"
#include "pkg/PkgInterfaces.h"

namespace pkg {

// Keeps entry properties in one map from path to key to value, and moves the named ones between
// that map and an XML file inside the package. Reading is lazy: the first XML property access
// parses the file, whose events a nested handler turns into map entries. An update takes a copy of
// the map at its start; its end writes the file through the owner's ordinary entry streams, and a
// rollback puts the copy back. The owner must therefore still accept entry writes when
// EndPropertyUpdate is called.
inline constexpr const char* kPropertiesPath = "/META-INF/pkgproperties.xml";
// Ours; the reader ignores it.
inline constexpr const char* kPropertiesNamespace = "http://ns.qvt-transcoder.invalid/jbn/1.0/";

enum : int32_t { kPropDateTime = 2000, kPropXmlMacType = 2001, kPropXmlMacCreator = 2002 };

// The names of keys 2000 to 2002 in the file; null for any other key.
const char* XmlPropertyName(int32_t key);
// Text with &, <, > and " written as references.
std::string EscapeXml(const std::string& text);

template <class C>
class PkgPropertyMgr {
public:
    struct Value {
        // Handed back through the optional flag argument of the getters, so a caller can tell the
        // two sources apart.
        uint8_t flag = 0; // 0 from the archive headers, 1 set or read from the file
        std::string text;
    };
    using Values = std::map<std::string, std::map<int32_t, Value>>;

    // Both pointers are borrowed and must stay valid as long as the manager uses them. A null
    // parser switches the XML properties off: their getter and setter throw, while loading and
    // saving do nothing.
    PkgPropertyMgr(IPackage<C>* owner, IXMLParser* parser) : mOwner(owner), mParser(parser) {}

    bool HasParser() const { return mParser != nullptr; }

    // Covers the keys CheckEntryKey admits. An absent value comes back as empty text with *flag
    // unchanged, so a caller that needs the flag must set it beforehand.
    std::string GetEntryProperty(const std::string& path, int32_t key, uint8_t* flag = nullptr) const
    {
        CheckEntryKey(path, key);
        return Find(path, key, flag);
    }
    void SetEntryProperty(const std::string& path, int32_t key, const std::string& text, bool fromArchive)
    {
        CheckEntryKey(path, key);
        mCurrent[path][key] = Value{uint8_t(fromArchive ? 0 : 1), text};
    }

    // Loads on demand. mLoaded stays false when the file is absent or refused, so a later call
    // tries again.
    std::string GetXmlProperty(const std::string& path, int32_t key, uint8_t* flag = nullptr)
    {
        if (!mParser)
            throw PackageException(kPkgErrUnsupported);
        if (!XmlPropertyName(key) || path == "/")
            throw PackageException(kPkgErrBadArgument);
        if (!mLoaded)
            LoadProperties();
        return Find(path, key, flag);
    }
    void SetXmlProperty(const std::string& path, int32_t key, const std::string& text, bool fromFile)
    {
        if (!mParser)
            throw PackageException(kPkgErrUnsupported);
        // Values coming from the parser pass outside an update, because a plain read can trigger
        // the load.
        if (!mInUpdate && !fromFile)
            throw PackageException(kPkgErrNotInUpdate);
        if (!XmlPropertyName(key) || path == "/")
            throw PackageException(kPkgErrBadArgument);
        // The file is read before the new value goes in; a later load would otherwise overwrite it
        // with the old text. Values from the file skip this step, since the load that delivers
        // them is still running and would start itself again.
        if (!fromFile && !mLoaded)
            LoadProperties();
        // An empty text removes the value.
        if (text.empty() && !fromFile) {
            auto it = mCurrent.find(path);
            if (it != mCurrent.end())
                it->second.erase(key);
            return;
        }
        mCurrent[path][key] = Value{1, text};
    }

    void BeginPropertyUpdate()
    {
        // The whole map is copied, so a rollback also undoes changes to the keys that are not
        // written to the XML file.
        mSnapshot = mCurrent;
        mInUpdate = true;
    }
    void EndPropertyUpdate()
    {
        if (!mInUpdate)
            return;
        // Saving comes first: if it throws, mInUpdate and the snapshot are still there and
        // RollbackProperties can restore the old values.
        SaveProperties();
        mSnapshot.clear();
        mInUpdate = false;
    }
    void RollbackProperties()
    {
        if (!mInUpdate)
            return;
        mCurrent = mSnapshot;
        mSnapshot.clear();
        mInUpdate = false;
    }
    bool InUpdate() const { return mInUpdate; }
    bool Loaded() const { return mLoaded; }

    // Reads the properties file; a file the handler refuses leaves every
    // earlier value as it was.
    void LoadProperties()
    {
        if (!mParser || mOwner->GetPathType(kPropertiesPath) == kEntryNone)
            return;
        auto file = mOwner->GetFile(kPropertiesPath, true);
        auto stream = file->OpenStream(kModeIn, false);
        MyEventHandler handler(*this);
        // The handler writes straight into mCurrent while the parser runs, so the state before the
        // parse has to be copied to undo a refused file.
        const Values saved = mCurrent;
        try {
            // The handler lives on this stack frame. Both the normal and the throwing path take it
            // out of the parser again, or the parser would keep a dangling pointer.
            mParser->SetEventHandler(&handler);
            mParser->Parse(*stream);
            mParser->Finish();
        } catch (...) {
            mParser->SetEventHandler(nullptr);
            stream->Close();
            throw;
        }
        mParser->SetEventHandler(nullptr);
        stream->Close();
        // The handler's own verdict decides; the numbers returned by Parse and Finish are not
        // looked at.
        if (handler.valid)
            mLoaded = true;
        else
            mCurrent = saved;
    }

    void SaveProperties()
    {
        if (!mParser)
            return;
        size_t count = 0;
        // Counts what the file can hold: keys with an XML name, on paths other than "/". An entry
        // that has just key 1000, for example, adds nothing.
        for (const auto& [path, keys] : mCurrent)
            if (path != "/")
                for (const auto& [key, value] : keys)
                    count += XmlPropertyName(key) ? 1 : 0;
        if (count == 0) {
            if (mOwner->GetPathType(kPropertiesPath) == kEntryFile)
                mOwner->GetFile(kPropertiesPath, true)->Remove();
            return;
        }
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        text += std::string("<pkgProperties xmlns=\"") + kPropertiesNamespace + "\">\n";
        text += "<package/>\n";
        text += "<entries>\n";
        for (const auto& [path, keys] : mCurrent) {
            if (path == "/")
                continue;
            // An entry without a named key gets no element, which keeps header-only properties out
            // of the file.
            bool any = false;
            for (const auto& [key, value] : keys)
                any = any || XmlPropertyName(key);
            if (!any)
                continue;
            // Paths and values go through EscapeXml, so a path such as a&b.txt can't break the
            // attribute it stands in.
            text += "<entry path=\"" + EscapeXml(path) + "\">\n";
            for (const auto& [key, value] : keys)
                if (const char* name = XmlPropertyName(key))
                    text += std::string("<prop key=\"") + name + "\">" + EscapeXml(value.text) + "</prop>\n";
            text += "</entry>\n";
        }
        text += "</entries>\n";
        text += "</pkgProperties>\n";
        // Passing false lets the file be created when the package has none yet, and kModeTrunc
        // replaces the former content instead of overwriting its beginning.
        auto file = mOwner->GetFile(kPropertiesPath, false);
        auto stream = file->OpenStream(kModeOut | kModeTrunc, false);
        stream->write(text.data(), std::streamsize(text.size()));
        stream->Close();
    }

    // The rules the properties file must follow; anything else makes the
    // whole file ignored.
    class MyEventHandler : public IXMLParser_EventHandler {
    public:
        // Checks nesting with a depth counter and one flag per open element: pkgProperties at 1,
        // package and entries at 2, entry at 3, and prop at 3 inside package or 4 inside entry.
        // Once valid turns false it stays false, and the three overridden events answer -1.
        explicit MyEventHandler(PkgPropertyMgr& manager) : manager(manager) {}

        int32_t StartElement(const char* name, const Attribute* attributes) override
        {
            if (!valid)
                return -1;
            // A new element ends the current text, so the next characters start a fresh value
            // instead of extending the last one.
            mLastKey = 0;
            ++depth;
            const std::string n = name ? name : "";
            // The seen flags allow pkgProperties, package and entries once each; a second
            // occurrence falls through to the last branch and invalidates the file.
            if (n == "pkgProperties" && depth == 1 && !seenPkgProperties) {
                seenPkgProperties = inPkgProperties = true;
            } else if (n == "package" && depth == 2 && inPkgProperties && !seenPackage) {
                seenPackage = inPackage = true;
                currentPath = "/";
            } else if (n == "entries" && depth == 2 && inPkgProperties && !seenEntries) {
                seenEntries = inEntries = true;
            } else if (n == "entry" && depth == 3 && inEntries) {
                inEntry = true;
                currentPath = AttributeValue(attributes, "path");
                // A missing, null or empty attribute all arrive here as empty text, so one test
                // covers them.
                if (currentPath.empty())
                    valid = false;
            } else if (n == "prop" && ((depth == 3 && inPackage) || (depth == 4 && inEntry)) && !inProp) {
                inProp = true;
                currentKey = AttributeValue(attributes, "key");
                if (currentKey.empty())
                    valid = false;
            } else {
                valid = false;
            }
            return valid ? 0 : -1;
        }
        int32_t EndElement(const char* name) override
        {
            if (!valid)
                return -1;
            const std::string n = name ? name : "";
            mLastKey = 0;
            // Refuses an end without a start, which would take depth below zero.
            if (depth < 1) {
                valid = false;
                return -1;
            }
            // Each known end must match its open flag and the depth its start was accepted at. The
            // depth is compared before it is lowered, so it still counts the element being closed.
            if (n == "pkgProperties") {
                valid = inPkgProperties && depth == 1;
                inPkgProperties = false;
            } else if (n == "package") {
                valid = inPackage && depth == 2;
                inPackage = false;
                currentPath.clear();
            } else if (n == "entries") {
                valid = inEntries && depth == 2;
                inEntries = false;
            } else if (n == "entry") {
                valid = inEntry && depth == 3;
                inEntry = false;
                currentPath.clear();
            } else if (n == "prop") {
                valid = inProp && (depth == 3 || depth == 4);
                inProp = false;
                currentKey.clear();
            }
            --depth;
            return valid ? 0 : -1;
        }
        int32_t Characters(const char* bytes, size_t length) override
        {
            if (!valid)
                return -1;
            // Line breaks and indentation between elements arrive as characters too and are
            // dropped.
            if (!inProp)
                return 0;
            const std::string text(bytes, length);
            int32_t key = 0;
            if (currentKey == "datetime")
                key = kPropDateTime;
            else if (currentKey == "mac_type")
                key = kPropXmlMacType;
            else if (currentKey == "mac_creator")
                key = kPropXmlMacCreator;
            // A prop with an unknown key is skipped without making the file invalid.
            if (key) {
                // A text split over several events is one value.
                std::string value = text;
                // For "ab" followed by "cd" on the same entry and key, the first event stores
                // "ab", and the second finds it and stores "abcd".
                if (currentPath != "/" && mLastKey == key && mLastPath == currentPath)
                    value = manager.Find(currentPath, key, nullptr) + text;
                manager.SetXmlProperty(currentPath, key, value, true);
                mLastKey = key;
                mLastPath = currentPath;
            }
            return 0;
        }

        PkgPropertyMgr& manager;
        int32_t depth = 0;
        bool valid = true;
        bool seenPkgProperties = false, seenPackage = false, seenEntries = false;
        bool inPkgProperties = false, inPackage = false, inEntries = false, inEntry = false, inProp = false;
        std::string currentPath, currentKey;

    private:
        static std::string AttributeValue(const Attribute* attributes, const char* name)
        {
            for (const Attribute* a = attributes; a && a->name; ++a)
                if (std::strcmp(a->name, name) == 0)
                    return a->value ? a->value : "";
            return {};
        }
        int32_t mLastKey = 0;
        std::string mLastPath;
    };

private:
    // Keys 0 to 2 belong to entries and are refused for the root; key 1000 passes with any path.
    // The XML keys 2000 to 2002 are refused here and have their own getter and setter.
    static void CheckEntryKey(const std::string& path, int32_t key)
    {
        if (key >= 0 && key <= 2) {
            if (path == "/")
                throw PackageException(kPkgErrBadArgument);
        } else if (key != 1000) {
            throw PackageException(kPkgErrBadArgument);
        }
    }
    // Looks up without inserting, so asking for an unknown path adds no empty record to the map.
    std::string Find(const std::string& path, int32_t key, uint8_t* flag) const
    {
        auto it = mCurrent.find(path);
        if (it == mCurrent.end())
            return {};
        auto v = it->second.find(key);
        if (v == it->second.end())
            return {};
        if (flag)
            *flag = v->second.flag;
        return v->second.text;
    }

    IPackage<C>* mOwner;
    IXMLParser* mParser;
    bool mLoaded = false;
    bool mInUpdate = false;
    // Holds both kinds of property side by side; the key decides which of them reach the file.
    Values mCurrent;
    Values mSnapshot;
};

} // namespace pkg
