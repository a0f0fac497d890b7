import java.io.File;
import java.nio.file.Files;
import java.nio.file.Path;
import qvt.testing.Driver;
import tollanware.arboide.nativelibs.ArtImportLink;

// Start-up and shut-down of the natives from a real JVM. Arguments: the
// library's path, the folder holding every stand-in, a scratch folder.
public class LifecycleDriver {
    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        Driver d = new Driver();
        new File(args[2]).mkdirs();
        Path empty = Files.createTempDirectory(Path.of(args[2]), "empty");

        d.checkEqual("a folder holding no stand-in does not start", 0,
                     ArtImportLink.InitializeImpl(empty.toString(), "en_US"));
        d.checkEqual("then an import request answers not started", 7,
                     ArtImportLink.CanImportImpl("a.psd", "psd"));
        d.checkEqual("and the dialog answers 0", 0,
                     ArtImportLink.DisplayDialogImpl("a.psd", "psd", 0, new int[] {0}));
        d.checkEqual("and a font query answers 10", 10, ArtImportLink.GetFontTypeImpl("FixtureSans-Regular"));
        d.checkEqual("and the font list is null", null, ArtImportLink.GetYWFontListImpl());
        ArtImportLink.ShutdownImpl();
        d.checkEqual("a relative folder does not start", 0,
                     ArtImportLink.InitializeImpl("lib", "en_US"));
        ArtImportLink.ShutdownImpl();
        d.checkEqual("a folder holding every stand-in starts", 1,
                     ArtImportLink.InitializeImpl(args[1], "en_US"));
        ArtImportLink.ShutdownImpl();
        d.checkEqual("a start after a shut-down starts again", 1,
                     ArtImportLink.InitializeImpl(args[1], "en_US"));
        ArtImportLink.ShutdownImpl();

        Files.delete(empty);
        d.finish();
    }
}
