import java.io.File;
import qvt.testing.Driver;
import tollanware.arbobuilder.utils.osnative.OSNative;

// The special-folder natives from a real JVM, with the user's folders
// pointed into a scratch tree. Arguments: the library's path, the tree.
public class FolderLinkDriver {
    static final int DOCUMENTS = 0x646F6373; // 'docs'
    static final int MUSIC = 0xB5646F63;     // 'µdoc'
    static final int PICTURES = 0x70646F63;  // 'pdoc'

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        Driver d = new Driver();
        File tree = new File(args[1]);
        Driver.removeTree(tree);
        tree.mkdirs();

        d.checkEqual("an unknown folder type answers null", null, OSNative.getSpecialFolderPath(0x666F6E74, true));
        String documents = args[1] + "/Documents";
        d.checkEqual("a missing folder without create answers null", null,
                     OSNative.getSpecialFolderPath(DOCUMENTS, false));
        d.check("and is not made", !new File(documents).exists());
        d.checkEqual("with create it answers the path", documents, OSNative.getSpecialFolderPath(DOCUMENTS, true));
        d.check("and the folder exists", new File(documents).isDirectory());
        d.checkEqual("then without create too", documents, OSNative.getSpecialFolderPath(DOCUMENTS, false));

        String music = args[1] + "/M\u00fcsik \u00e9t\u00e9";
        d.checkEqual("a non-ASCII path comes back as the same string", music,
                     OSNative.getSpecialFolderPath(MUSIC, true));
        String pictures = args[1] + "/Bilder \uD83C\uDFB5";
        d.checkEqual("a character beyond the first plane comes back whole", pictures,
                     OSNative.getSpecialFolderPath(PICTURES, true));

        for (int i = 0; i < 3; ++i)
            OSNative.initIDs();
        d.checkEqual("initIDs changes nothing", documents, OSNative.getSpecialFolderPath(DOCUMENTS, false));
        Driver.removeTree(tree);
        d.finish();
    }
}
