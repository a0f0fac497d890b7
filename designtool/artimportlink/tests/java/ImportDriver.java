import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import qvt.testing.Driver;
import tollanware.arboide.nativelibs.ArtImportLink;
import tollanware.arboide.nativelibs.NativeImportResult;

// The import and file natives from a real JVM. Arguments: the library's
// path, the library folder as the host ships it, the scripted importer
// library, a scratch folder.
public class ImportDriver {
    static Driver d = new Driver();
    static Path scratch;

    static Path write(String name, String text) throws IOException {
        Path p = scratch.resolve(name);
        Files.writeString(p, text);
        return p;
    }

    // A folder of links to every file of the shipped folder, with
    // replacements.
    static Path linkedFolder(String name, Path shipped, String replaced, Path replacement) throws IOException {
        Path folder = Files.createDirectories(scratch.resolve(name));
        for (File f : shipped.toFile().listFiles()) {
            if (f.getName().equals(replaced) || f.isDirectory()) continue;
            Files.createSymbolicLink(folder.resolve(f.getName()), f.toPath());
        }
        if (replacement != null) Files.createSymbolicLink(folder.resolve(replaced), replacement);
        return folder;
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        Path shipped = Path.of(args[1]);
        Path scripted = Path.of(args[2]);
        scratch = Files.createDirectories(Path.of(args[3]).resolve("import-" + ProcessHandle.current().pid()));

        Path plain = write("plain.lw", "LWDOC 1\nartboard 612.9 792.4\nrect 1 2 3 4 fill #FF0000 stroke #000000\n");
        Path warned = write("warned.lw", "LWDOC 1\nartboard 10 10\nmesh a\nrect 0 0 1 1 fill #FFFFFF stroke #000000\nblend b\n");
        Path rejected = write("rejected.lw", "not a document\n");
        Path anyPsd = write("any.psd", "8BPS");
        int[] options = {0, 1, 1, 1, 1, 0, 0};

        d.checkEqual("the shipped folder starts", 1, ArtImportLink.InitializeImpl(shipped.toString(), "en_US"));

        d.checkEqual("an upper-case extension has no importer", 6, ArtImportLink.CanImportImpl(plain.toString(), "PSD"));
        d.checkEqual("png has no importer", 6, ArtImportLink.CanImportImpl(plain.toString(), "png"));
        d.checkEqual("lw accepts a document", 0, ArtImportLink.CanImportImpl(plain.toString(), "lw"));
        d.checkEqual("lw refuses another file", 8, ArtImportLink.CanImportImpl(rejected.toString(), "lw"));

        int[] info = {42, 5, 6, 7};
        d.checkEqual("document info of a document", 0, ArtImportLink.GetDocumentInfoImpl(plain.toString(), "lw", info));
        d.checkEqual("document info fills elements 1 to 3", "[42, 612, 792, 1]", Arrays.toString(info));
        int[] kept = {42, 5, 6, 7};
        d.checkEqual("document info of another file", 8, ArtImportLink.GetDocumentInfoImpl(rejected.toString(), "lw", kept));
        d.checkEqual("a refused request leaves the array", "[42, 5, 6, 7]", Arrays.toString(kept));

        d.checkEqual("lw has no dialog", 5, ArtImportLink.DisplayDialogImpl(plain.toString(), "lw", 0, options));
        Path out = write("out.xml", "old content");
        d.checkEqual("lw has no artwork import", 5,
                     ArtImportLink.ImportArtworkFileImpl(plain.toString(), "lw", out.toString(), new Object(), 0, options));
        d.checkEqual("the output is emptied", 0L, Files.size(out));
        Path fresh = scratch.resolve("fresh.xml");
        d.checkEqual("an unknown extension", 6,
                     ArtImportLink.ImportArtworkFileImpl(plain.toString(), "png", fresh.toString(), new Object(), 0, options));
        d.check("the output is created even without an importer", Files.exists(fresh));
        Files.writeString(out, "old content");
        d.checkEqual("a null provider", 4,
                     ArtImportLink.ImportArtworkFileImpl(anyPsd.toString(), "psd", out.toString(), null, 0, options));
        d.checkEqual("a null provider leaves the output empty", 0L, Files.size(out));

        NativeImportResult r = ArtImportLink.ImportLWFileImpl(rejected.toString(), scratch.resolve("r.fxg").toString(), options);
        d.checkEqual("a rejected document gives 8", 8, r.result);
        d.check("a rejected document gives no warnings", r.warnings == null);
        Path fxg = scratch.resolve("w.fxg");
        r = ArtImportLink.ImportLWFileImpl(warned.toString(), fxg.toString(), options);
        d.checkEqual("a document with two unconvertible elements converts", 0, r.result);
        d.check("two warnings in order", r.warnings != null && r.warnings.length == 2
                && r.warnings[0].contains("mesh") && r.warnings[1].contains("blend"),
                r.warnings == null ? "null" : Arrays.toString(r.warnings));
        d.check("the FXG file is written", Files.exists(fxg));

        // File operations touch nothing.
        Path existing = write("keep.txt", "x");
        d.checkEqual("deleteFile answers -1", -1, ArtImportLink.deleteFile(existing.toString()));
        d.check("the file is still there", Files.exists(existing));
        Path copy = scratch.resolve("copy.txt");
        d.checkEqual("copyFile answers -1", -1, ArtImportLink.copyFile(existing.toString(), copy.toString(), "", true));
        d.checkEqual("moveFile answers -1", -1, ArtImportLink.moveFile(existing.toString(), copy.toString(), "", false));
        d.checkEqual("renameFile answers -1", -1, ArtImportLink.renameFile(existing.toString(), copy.toString()));
        d.check("nothing was made", !Files.exists(copy) && Files.exists(existing));

        // After a shut-down the registry has no folder: no importer.
        ArtImportLink.ShutdownImpl();
        d.checkEqual("after shut-down psd finds no importer", 6, ArtImportLink.CanImportImpl(anyPsd.toString(), "psd"));
        d.checkEqual("after shut-down lw finds no importer", 6, ArtImportLink.CanImportImpl(plain.toString(), "lw"));
        ArtImportLink.ShutdownImpl();

        // A locale that is not a plain name finds no importer, even where a
        // library lies at the place it would reach.
        Path trap = linkedFolder("trap", shipped, "", null);
        Files.createDirectories(trap.resolve("PixmoorReader"));
        Files.createSymbolicLink(trap.resolve("PixmoorReader.dll"),
                                 shipped.resolve("PixmoorReader/en_US/PixmoorReader.dll").toRealPath());
        for (String locale : new String[] {"..", ".", "", "en/US", "en\\US", "en\u0000US"}) {
            d.checkEqual("locale '" + locale.replace("\u0000", "\\0") + "' starts", 1,
                         ArtImportLink.InitializeImpl(trap.toString(), locale));
            d.checkEqual("locale '" + locale.replace("\u0000", "\\0") + "' finds no importer", 6,
                         ArtImportLink.CanImportImpl(anyPsd.toString(), "psd"));
            ArtImportLink.ShutdownImpl();
        }

        // The importer's answers 6 and 7 reach Java as 4 and 10.
        Path scriptedFolder = linkedFolder("scripted", shipped, "LwFxgImporter.dll", scripted);
        d.checkEqual("the scripted folder starts", 1, ArtImportLink.InitializeImpl(scriptedFolder.toString(), "en_US"));
        int[][] mapping = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 8}, {5, 9}, {6, 4}, {7, 10}, {99, 10}};
        for (int[] m : mapping) {
            int[] scriptedOptions = {0, 0, 0, 0, 0, m[0], 0};
            NativeImportResult s = ArtImportLink.ImportLWFileImpl(plain.toString(), scratch.resolve("s.fxg").toString(), scriptedOptions);
            d.checkEqual("importer answer " + m[0] + " reaches Java as " + m[1], m[1], s.result);
        }
        ArtImportLink.ShutdownImpl();

        Driver.removeTree(scratch.toFile());
        d.finish();
    }
}
