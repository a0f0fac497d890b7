// Writes one database file of each store into a folder, after a few
// operations, so that the command-line schema check can look at them.
#include <cstdio>
#include <string>

#include "qelcore/String.h"
#include "qelmetadatadb/ContentAnalysisDB.h"
#include "qelmetadatadb/MetadataDB.h"
#include "qelmetadatadb/QVTRequestDB.h"
#include "qelmetadatadb/StlgProjectDB.h"
#include "qelmetadatadb/ZevedEdovDB.h"

using namespace qelmetadatadb;

// Exit code 2 means wrong arguments, 1 a failed store operation and 0 that all files were written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    auto path = [&](const char* name) { return zereviz::utility::UTF8to16(dir + "/" + name); };
    // Each step begins with "ok &&", so after the first failure no later store is opened or
    // changed, and the one message at the end covers them all.
    bool ok = true;

    QVTRequestDB requests;
    ok = ok && requests.Initialize(path("requests.db")) &&
         requests.Insert(u"enc1", u"job1", u"p.epr", u"proj", u"out.mp4", u"App", u"me", 2, u"root") &&
         requests.SetStatus(u"enc1", 1);

    ContentAnalysisDB faces;
    ContentAnalysisDB::Face face;
    face.Time = 1.5;
    ok = ok && faces.Initialize(path("faces.db")) && faces.AddFacePath(u"clip", 1, {face});

    MetadataDB index;
    // The column More is added when a row is already there, so the file shows tables that went
    // through a column change and not just a fresh creation.
    ok = ok && index.Initialize(path("index.db")) && index.CreateTable(std::vector<String>{u"Title", u"Notes"}) &&
         index.InsertRow(u"A", {u"Hello world", u"x"}) && index.UpdateTable({u"Title", u"Notes", u"More"});

    ZevedEdovDB quick;
    std::vector<String> uids;
    // The search is there for what it writes: it puts "bea" in the recent list and stores its
    // count, so those tables have rows too.
    ok = ok && quick.Initialize(path("quick.db")) && quick.CreateTable({u"Title"}) &&
         quick.InsertRow(u"A", {u"beach"}) && quick.MatchString(u"bea", {}, uids);

    StlgProjectDB project;
    ok = ok && project.Initialize(path("project.db")) &&
         project.InsertProject({u"P", u"1", u"n", u"d", u"dp", u"c", u"cr", 1}) &&
         project.InsertXMP({u"clip", "m", "<x/>"});

    if (!ok) {
        std::fprintf(stderr, "a store operation failed\n");
        return 1;
    }
    return 0;
}
