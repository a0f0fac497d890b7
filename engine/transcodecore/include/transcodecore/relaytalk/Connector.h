// The installed-application list of the messaging protocol: one record per
// installed application, the group entries that tie versions of one suite
// release together, and the connector that loads them and answers questions
// on them. One connector exists per process.
#pragma once

#include <cstdint>

#include "transcodecore/relaytalk/SoObjects.h"
#include "transcodecore/relaytalk/Specifier.h"

namespace ZjqObjects {

class RelaytalkContext;

class KQConnectorAppInfo : public SoHeap {
public:
    SoString specifier;
    SoString path;
    SoString windowClass;
    SoString bundleId;
    SoString displayName;
    double protocolVersion = 2.0;
    bool allowsMultipleInstances = false;
    bool isShellTool = false;
    bool supportsScriptToolkit = false;
    bool needsAuthentication = true;
    bool needsDigest = true;
    SoString executableBaseName;
    SoString executableExtension{"exe"};
    SoString dictionary;
    SoString developerPath;
    SoString redirect;
    uint32_t processId = 0;

    // Every field but the process ID.
    bool operator==(const KQConnectorAppInfo& other) const;
};

class KQConnectorAppInfoList : public SoLockable {
public:
    KQConnectorAppInfoList() = default;
    ~KQConnectorAppInfoList() override;

    void clear();
    int32_t count() const;
    KQConnectorAppInfo* at(int32_t index) const;
    // A copy (the caller owns it), or none.
    KQConnectorAppInfo* copyAt(int32_t index) const;
    // Exact specifier, else the specifier without its instance; the index
    // goes to `index` (-1 when none).
    KQConnectorAppInfo* find(const char* specifier, int32_t* index = nullptr) const;
    KQConnectorAppInfo* copyOfFound(const char* specifier) const;
    // Takes the record; refused (and the record destroyed) when an equal one
    // is present.
    bool add(KQConnectorAppInfo* record);
    bool remove(const KQConnectorAppInfo& record);
    bool setProcessId(const char* specifier, uint32_t processId);
    // Each redirected record takes the resolved path of its target; a cycle
    // is cut and traced. True when any record had a redirect.
    bool resolveRedirects();
    KQConnectorAppInfo* lastUpdated() const { return mLastUpdated; }

private:
    SoString resolvedPath(int32_t index, SoVector<KQConnectorAppInfo>& chain, SoVector<KQConnectorAppInfo>& done);

    SoVector<KQConnectorAppInfo> mRecords;
    KQConnectorAppInfo* mLastUpdated = nullptr;
};

// Configuration: the group entries written by `exportXml` when the list has
// none, and the suite applications `addRunningSuiteApps` looks for.
extern const char* const kDefaultGroupEntries[11];
extern const char* const kRunningSuiteApps[22];

// A group entry "group/version/specifier" split at its first and last "/".
bool splitGroupEntry(const SoString& entry, SoString& group, SoString& version, SoString& specifier);

class RelaytalkConnector : public SoLockable {
public:
    using Specifier = Relaytalk::Specifier;

    explicit RelaytalkConnector(const char* ownName);
    ~RelaytalkConnector() override;

    // Process-wide connector.
    static RelaytalkConnector* connector();
    static bool createConnector(const char* ownSpecifier);
    // Takes the connector; after `destroyConnector` it is refused and destroyed.
    static void setConnector(RelaytalkConnector* connector);
    static void destroyConnector();
    // Tests: allow `setConnector` again after `destroyConnector`.
    static void resetDestroyedForTesting();
    static RelaytalkConnector* makeConnector(const char* ownSpecifier, const char* kind);

    virtual Specifier resolveWithinGroup(const Specifier& sender, const Specifier& target, const SoString& group);
    virtual SoString groupOf(const Specifier& specifier, SoString& version);
    virtual Specifier resolveFromGroup(const Specifier& specifier, const SoString& group, const SoString& version);
    virtual bool isLoaded();
    // Starts the record's program (a "DeveloperApp.lnk" beside it starts its
    // target) and records the process ID; false when it is not installed,
    // has no path or does not start.
    virtual bool launch(const Specifier& specifier, const char* parameters, bool show, RelaytalkContext* context);
    virtual uint32_t count();
    virtual SoString specifierAt(uint32_t index);
    virtual SoString displayName(const char* name, const char* version, const char* locale);
    // Brings the record's window (its window class) to the front.
    virtual void bringToFront(const Specifier& specifier, RelaytalkContext* context);
    virtual SoString pathOf(const Specifier& specifier);
    virtual bool supportsScriptToolkit(const Specifier& specifier);
    virtual bool isShellTool(const Specifier& specifier);
    virtual bool needsAuthentication(const Specifier& specifier);
    virtual bool needsDigest(const Specifier& specifier);
    virtual SoString bundleIdOf(const Specifier& specifier);
    virtual SoString executableNameOf(const Specifier& specifier);
    virtual SoString executableExtensionOf(const Specifier& specifier);
    virtual SoString dictionaryOf(const Specifier& specifier);
    virtual SoString developerPathOf(const Specifier& specifier);
    virtual SoString redirectOf(const Specifier& specifier);
    virtual bool setProcessId(const Specifier& specifier, uint32_t processId);
    virtual uint32_t processIdOf(const Specifier& specifier);
    virtual void reset();
    virtual bool accepts(const KQConnectorAppInfo& record) = 0;
    virtual bool registerApp(const char* specifier, const char* displayName);
    virtual bool allowsMore() = 0;
    virtual bool unregisterApp(const char* specifier, const char* displayName);
    virtual bool addGroupEntry(const char* specifier, const char* group, const char* version) = 0;
    virtual bool removeGroupEntry(const char* specifier, const char* group, const char* version) = 0;
    virtual SoString connectorName() = 0;
    // The diagnostics lines of the installed and running applications and
    // the group entries under `path` + "/targets".
    virtual void dump(SoString& out, const char* path);
    // The installer configuration XML for a specifier's record or "groups".
    virtual void exportXml(SoString& out, const char* which);
    // The other connector's records and group entries that this one lacks;
    // false when the two have one name, a list cannot be loaded, or a
    // record or entry is refused.
    virtual bool mergeFrom(RelaytalkConnector& other);
    virtual bool removeAll();
    // `removeAll`, load again, then `addRunningSuiteApps` when asked.
    virtual bool refresh(bool addRunning);
    virtual int64_t lastModified();
    // Same name, and the same group entries and records (by specifier).
    virtual bool equals(RelaytalkConnector& other);
    virtual bool load(KQConnectorAppInfoList& apps, SoVector<SoString>& groups) = 0;
    // Every group entry and record of the shorter lists is in the other's,
    // records compared field by field.
    virtual bool validate(RelaytalkConnector& other);
    virtual bool hasApp(const KQConnectorAppInfo& record);
    // Suite applications that run without being installed are offered to
    // `registerApp` as "(running)"; true when one was.
    virtual bool addRunningSuiteApps();

    // Needs a specifier and a path; a shell tool gets a ".BAT" wrapper
    // beside it. Answers `accepts`.
    bool addApp(const KQConnectorAppInfo& record);

    // Completes a specifier (or the hint) to an installed one; empty when none.
    Specifier resolveSpecifier(const Specifier& specifier, const Specifier& hint = Specifier());
    const SoString& ownName() const { return mOwnName; }

protected:
    // Loads on demand; none when the list could not be loaded.
    KQConnectorAppInfoList* appList();
    // The group entries once loaded (none before).
    SoVector<SoString>* groupList() { return mGroups; }

private:
    KQConnectorAppInfo* recordFor(const Specifier& specifier);

    SoVector<SoString>* mGroups = nullptr;
    KQConnectorAppInfoList* mApps = nullptr;
    bool mLoaded = false;
    SoString mOwnName;
};

} // namespace ZjqObjects
