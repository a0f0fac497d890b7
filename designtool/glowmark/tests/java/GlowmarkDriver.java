import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import qvt.testing.Driver;
import tollanware.arboide.nativelibs.Glowmark;

// The usage-analytics natives from a real JVM over an empty key store.
// Arguments: the library's path, the opt-in folder, the records folder.
public class GlowmarkDriver {
    static List<String> lines(Path file) throws Exception {
        return Files.exists(file) ? Files.readAllLines(file) : List.of();
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        Driver d = new Driver();
        File records = new File(args[2]);
        Driver.removeTree(records);
        records.mkdirs();
        Path optin = Path.of(args[2], "optin.txt");
        Path usage = Path.of(args[2], "usage.txt");

        for (int kind = 0; kind <= 4; ++kind)
            d.checkEqual("display-name kind " + kind + " is kept", 0,
                         Glowmark.TollanOptinSetProductDisplayName(kind, "Design Tool"));
        d.checkEqual("display-name kind 5 is refused", -1, Glowmark.TollanOptinSetProductDisplayName(5, "x"));
        Glowmark.TollanOptinSetProductDisplayName(0, "Design Tool");

        d.checkEqual("no text1 answers -4", -4,
                     Glowmark.TollanOptinInitialize(null, "b", "c", "d", "e", 0, 0, args[1], "Tool"));
        d.checkEqual("no text2 answers -5", -5,
                     Glowmark.TollanOptinInitialize("a", null, "c", "d", "e", 0, 0, args[1], "Tool"));
        d.checkEqual("a folder that is not text answers -3", -3,
                     Glowmark.TollanOptinInitialize("a", "b", "c", "d", "e", 0, 0, args[1] + "\uD800", "Tool"));
        d.checkEqual("nothing was started", List.of(), lines(optin));

        d.checkEqual("an undecided user starts the programme", 0,
                     Glowmark.TollanOptinInitialize("a", "b", null, "d", "e", 0, 12, args[1] + "/", "Tool"));
        d.checkEqual("the opt-in library got the names, the flag and the texts",
                     List.of("TollanOptinSetProductDisplayNameW\t0\tDesign Tool", "TollanOptinEnableCrashDetection\t0",
                             "TollanOptinInitializeW\ta\tb\t(null)\td\te\t0\t12\t" + args[1] + "\tTool"),
                     lines(optin));
        d.checkEqual("the log handle is the opt-in library's", 7001, Glowmark.TollanOptinGetLogHandle());
        d.checkEqual("an event is forwarded", 0, Glowmark.UTLogEvent("cat", "näme", "detail", 1, 2));
        int group = Glowmark.UTNewDataGroup("g", "n", "d", 0, 0);
        d.check("a new group has an identifier", group > 0, "got " + group);
        d.checkEqual("an entry is added", 0, Glowmark.UTAddToGroup(group, "k", "v"));

        Glowmark.TollanOptinTerminate();
        d.checkEqual("after the shut-down the log handle is 0", 0, Glowmark.TollanOptinGetLogHandle());
        Glowmark.UTLogEvent("after", null, "x", 0, 0);
        d.checkEqual("the usage library saw every call with its handle",
                     List.of("UTLogEvent\t7001\tcat\tnäme\tdetail", "UTNewDataGroup\t7001\tg\tn\td",
                             "UTAddToGroup\t7001\t" + group + "\tk\tv", "UTLogEvent\t0\tafter\t(null)\tx"),
                     lines(usage));
        d.checkEqual("the shut-down reached the opt-in library", "TollanOptinTerminate",
                     lines(optin).get(lines(optin).size() - 1));
        d.finish();
    }
}
