package tollanware.arboide.nativelibs;

// The usage-analytics natives of the Java host.
public class Glowmark {
    public static native int TollanOptinSetProductDisplayName(int kind, String name);

    public static native int TollanOptinInitialize(String text1, String text2, String text3, String text4,
                                                   String text5, int mode, int owner, String folder, String key);

    public static native int TollanOptinDisplayOptInOutDialog(int owner);

    public static native int TollanOptinGetLogHandle();

    public static native void TollanOptinTerminate();

    // The two trailing words are not read.
    public static native int UTLogEvent(String category, String name, String detail, int reserved1, int reserved2);

    public static native int UTNewDataGroup(String category, String name, String detail, int reserved1,
                                            int reserved2);

    public static native int UTAddToGroup(int group, String key, String value);
}
