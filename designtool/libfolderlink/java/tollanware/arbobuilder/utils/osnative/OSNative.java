package tollanware.arbobuilder.utils.osnative;

// The special-folder natives of the Java host.
public class OSNative {
    public static native void initIDs();

    // The folder's path for a four-character folder type code, or null.
    public static native String getSpecialFolderPath(int folderType, boolean create);
}
