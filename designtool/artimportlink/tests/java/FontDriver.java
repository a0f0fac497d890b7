import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.TreeSet;
import qvt.testing.Driver;
import tollanware.arboide.nativelibs.ArtImportLink;
import tollanware.arboide.nativelibs.YWFontFamily;
import tollanware.arboide.nativelibs.YWFontStyle;
import tollanware.arboide.nativelibs.YWSWFFontDesc;

// The font natives against the font engine's fixture fonts, with
// fontTools and fc-scan as the outside readers. Arguments: the library's
// path, the fixture font folder, the bitmap font folder.
public class FontDriver {
    static String run(String... command) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.DISCARD).start();
        String out;
        try (InputStream in = p.getInputStream()) {
            out = new String(in.readAllBytes(), "UTF-8");
        }
        if (p.waitFor() != 0) throw new IOException("failed: " + String.join(" ", command));
        return out;
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        Driver d = new Driver();
        Path fixtures = Path.of(args[1]);

        // Before InitializeImpl a query starts the libraries itself, from
        // the library's own folder.
        d.checkEqual("a query before start-up answers", 5, ArtImportLink.GetFontTypeImpl("FixtureSans-Regular"));

        String path = ArtImportLink.GetFontPathImpl("FixtureSans-Regular");
        d.check("the path is the fixture file's", path != null
                && Path.of(path).toRealPath().equals(fixtures.resolve("FixtureSans-Regular.ttf").toRealPath()), String.valueOf(path));

        // Family (name 1) and full (name 4) names as fontTools reads them.
        for (String font : new String[] {"FixtureSans-Regular", "FixtureSans-Bold", "FixtureCFF-Regular", "FixtureMincho-Regular"}) {
            String file = fixtures.resolve(font + (font.startsWith("FixtureCFF") ? ".otf" : ".ttf")).toString();
            String[] names = run("/usr/bin/python3", "-c",
                "import sys\nfrom fontTools.ttLib import TTFont\nn=TTFont(sys.argv[1])['name']\nprint(n.getDebugName(1))\nprint(n.getDebugName(4))",
                file).split("\n");
            d.checkEqual(font + " family name", names[0], ArtImportLink.GetFontFamilyNameImpl(font));
            d.checkEqual(font + " full name", names[1], ArtImportLink.GetFullFontNameImpl(font));
        }
        d.checkEqual("a name with a space resolves", "Fixture Sans", ArtImportLink.GetFontFamilyNameImpl("Fixture Sans Bold"));
        d.checkEqual("an empty name gives null", null, ArtImportLink.GetFontPathImpl(""));
        d.checkEqual("a null name gives null", null, ArtImportLink.GetFontFamilyNameImpl(null));
        d.checkEqual("an empty name has type 10", 10, ArtImportLink.GetFontTypeImpl(""));
        d.checkEqual("a null name has type 10", 10, ArtImportLink.GetFontTypeImpl(null));
        d.checkEqual("an unknown name has type 10", 10, ArtImportLink.GetFontTypeImpl("NoSuchFont"));

        YWSWFFontDesc desc = new YWSWFFontDesc();
        d.checkEqual("SWF description", 0, ArtImportLink.GetSWFFontDescImpl("FixtureSans-Bold", desc));
        d.check("SWF name and style", "Fixture Sans".equals(desc.swfFontName) && desc.isBold && !desc.isItalic,
                desc.swfFontName + " " + desc.isBold + " " + desc.isItalic);
        YWSWFFontDesc untouched = new YWSWFFontDesc();
        untouched.swfFontName = "kept";
        d.checkEqual("a bitmap font has no SWF description", 4, ArtImportLink.GetSWFFontDescImpl("FixtureBitmapRegular", untouched));
        d.checkEqual("the descriptor is left as it was", "kept", untouched.swfFontName);
        d.checkEqual("a null name", 7, ArtImportLink.GetSWFFontDescImpl(null, desc));

        d.checkEqual("bold PostScript name", "FixtureSans-Bold", ArtImportLink.FindPostScriptNameImpl("Fixture Sans", true, false));
        d.checkEqual("regular PostScript name", "FixtureSans-Regular", ArtImportLink.FindPostScriptNameImpl("Fixture Sans", false, false));
        d.checkEqual("no such style", null, ArtImportLink.FindPostScriptNameImpl("Fixture Sans", false, true));
        d.checkEqual("device font", "FixtureSans-Bold", ArtImportLink.SWFDeviceFontLookupImpl("Fixture Sans", true, false));

        // The list: fc-scan's families and styles of the scalable fixtures.
        Map<String, TreeSet<String>> expected = new TreeMap<>();
        for (String line : run("fc-scan", "--format", "%{family[0]}|%{style[0]}|%{fontformat}\n", args[1], args[2]).split("\n")) {
            String[] f = line.split("\\|");
            if (f.length < 3 || f[2].equals("BDF") || f[2].equals("PCF")) continue;
            expected.computeIfAbsent(f[0], k -> new TreeSet<>()).add(f[1]);
        }
        Map<String, TreeSet<String>> listed = new TreeMap<>();
        YWFontFamily[] families = ArtImportLink.GetYWFontListImpl();
        d.check("the list is made", families != null);
        if (families != null) {
            for (YWFontFamily f : families) {
                if (f.fontStyles.length == 0) continue;
                TreeSet<String> styles = listed.computeIfAbsent(f.fontStyles[0].fontFamily, k -> new TreeSet<>());
                for (YWFontStyle s : f.fontStyles) styles.add(s.fontStyleName);
            }
        }
        d.checkEqual("families and styles as fc-scan reports them", expected.toString(), listed.toString());
        d.check("the bitmap family is left out", !listed.containsKey("Fixture Bitmap"));

        ArtImportLink.ShutdownImpl();
        d.finish();
    }
}
