import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import qvt.testing.Driver;
import tollanware.arboide.nativelibs.ArtImportLink;
import tollanware.arboide.nativelibs.UniquePathProvider;

// A layered image end to end: an ImageMagick PSD of three layers through
// PixmoorReader into the loader's document and PNG media. Arguments: the
// library's path, the shipped library folder, the loader's schema, a
// scratch folder.
public class LayeredImageDriver {
    static final String CONVERT = "/usr/bin/convert";

    static byte[] run(String... command) throws IOException, InterruptedException {
        Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.DISCARD).start();
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (InputStream in = p.getInputStream()) {
            in.transferTo(out);
        }
        if (p.waitFor() != 0) throw new IOException("failed: " + String.join(" ", command));
        return out.toByteArray();
    }

    // Hands out numbered paths in a folder; `answers` of them, then null.
    static class Provider extends UniquePathProvider {
        final Path folder;
        final int answers;
        final List<String> calls = new ArrayList<>();
        final List<String> names = new ArrayList<>();
        Provider(Path folder, int answers) {
            this.folder = folder;
            this.answers = answers;
        }
        @Override
        public String generateUniquePath(String name, String unused, String root) {
            calls.add(name + "|" + unused + "|" + root);
            names.add(name);
            if (calls.size() > answers) return null;
            return folder.resolve("media" + calls.size() + ".png").toString();
        }
    }

    static int count(String text, String what) {
        int n = 0;
        for (int at = text.indexOf(what); at >= 0; at = text.indexOf(what, at + 1)) ++n;
        return n;
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        Driver d = new Driver();
        Path scratch = Files.createDirectories(Path.of(args[3]).resolve("layered-" + ProcessHandle.current().pid()));
        String[] labels = {"Red", "Green", "Blue"};
        Path psd = scratch.resolve("three.psd");
        run(CONVERT,
            "(", "-size", "10x8", "xc:#FF0000", "-repage", "40x30+2+3", "-set", "label", labels[0], ")",
            "(", "-size", "12x6", "xc:#00FF00", "-repage", "40x30+20+4", "-set", "label", labels[1], ")",
            "(", "-size", "8x9", "xc:#0000FF", "-repage", "40x30+5+15", "-set", "label", labels[2], ")",
            "(", "-clone", "0--1", "-background", "none", "-flatten", ")", "-insert", "0",
            "-depth", "8", "-compress", "RLE", psd.toString());

        d.checkEqual("the shipped folder starts", 1, ArtImportLink.InitializeImpl(args[1], "en_US"));
        d.checkEqual("the layered image is accepted", 0, ArtImportLink.CanImportImpl(psd.toString(), "psd"));

        Path out = scratch.resolve("three.xml");
        Provider provider = new Provider(scratch, 100);
        int[] options = {0, 0, 0, 0, 0, 0, 0};
        d.checkEqual("the import answers 0", 0,
                     ArtImportLink.ImportArtworkFileImpl(psd.toString(), "psd", out.toString(), provider, 0, options));
        String xml = Files.readString(out);
        Process lint = new ProcessBuilder("xmllint", "--noout", "--relaxng", args[2], out.toString())
                           .redirectErrorStream(true).start();
        String lintText = new String(lint.getInputStream().readAllBytes());
        d.checkEqual("the document is valid against the loader's schema", 0, lint.waitFor());
        if (!lintText.contains("validates")) System.out.println(lintText);
        d.checkEqual("one bitmap per layer", 3, count(xml, "<bitmap "));
        d.checkEqual("one media path per layer", 3, count(xml, "media=\""));
        d.checkEqual("the provider was asked once per bitmap", 3, provider.calls.size());
        boolean argumentsOk = true;
        for (String c : provider.calls) argumentsOk &= c.split("\\|", -1)[1].equals("null");
        d.check("the provider's second argument is null", argumentsOk, provider.calls.toString());

        // Each PNG decodes to its layer's pixels.
        for (int i = 0; i < provider.names.size(); ++i) {
            String name = provider.names.get(i);
            int layer = Arrays.asList(labels).indexOf(name);
            d.check("bitmap '" + name + "' is a layer", layer >= 0);
            if (layer < 0) continue;
            Path png = scratch.resolve("media" + (i + 1) + ".png");
            byte[] got = run(CONVERT, png.toString(), "-depth", "8", "RGBA:-");
            byte[] expected = run(CONVERT, psd + "[" + (layer + 1) + "]", "+repage", "-depth", "8", "RGBA:-");
            d.check("media of '" + name + "' decodes to the layer's pixels", Arrays.equals(got, expected),
                    got.length + " bytes against " + expected.length);
            d.check("the document names the media of '" + name + "'", xml.contains("media=\"" + png + "\""));
        }

        // A provider that answers once, then null: its path is kept.
        Provider once = new Provider(scratch.resolve("once"), 1);
        Files.createDirectories(once.folder);
        Path out2 = scratch.resolve("again.xml");
        d.checkEqual("a second import answers 0", 0,
                     ArtImportLink.ImportArtworkFileImpl(psd.toString(), "psd", out2.toString(), once, 0, options));
        String first = once.folder.resolve("media1.png").toString();
        d.checkEqual("a null answer keeps the path before it", 3, count(Files.readString(out2), "media=\"" + first + "\""));

        ArtImportLink.ShutdownImpl();
        Driver.removeTree(scratch.toFile());
        d.finish();
    }
}
