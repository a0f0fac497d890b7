package tollanware.arboide.nativelibs;

// The natives of the design tool's artwork, file and font services.
public class ArtImportLink {
    public static native int InitializeImpl(String libraryFolder, String locale);
    public static native void ShutdownImpl();
    public static native int CanImportImpl(String path, String extension);
    public static native int GetDocumentInfoImpl(String path, String extension, int[] info);
    public static native int DisplayDialogImpl(String path, String extension, int parameter, int[] options);
    public static native int ImportArtworkFileImpl(String path, String extension, String outputPath,
                                                   Object uniquePathProvider, int parameter, int[] options);
    public static native NativeImportResult ImportLWFileImpl(String path, String outputPath, int[] options);
    public static native int copyFile(String a, String b, String c, boolean d);
    public static native int moveFile(String a, String b, String c, boolean d);
    public static native int renameFile(String a, String b);
    public static native int deleteFile(String a);
    public static native String GetFontPathImpl(String fontName);
    public static native String GetFontFamilyNameImpl(String fontName);
    public static native String GetFullFontNameImpl(String fontName);
    public static native int GetFontTypeImpl(String fontName);
    public static native int GetSWFFontDescImpl(String fontName, YWSWFFontDesc desc);
    public static native String SWFDeviceFontLookupImpl(String fontName, boolean bold, boolean italic);
    public static native String FindPostScriptNameImpl(String familyName, boolean bold, boolean italic);
    public static native YWFontFamily[] GetYWFontListImpl();
}
