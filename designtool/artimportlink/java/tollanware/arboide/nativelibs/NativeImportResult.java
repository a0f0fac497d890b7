package tollanware.arboide.nativelibs;

public class NativeImportResult {
    public int result;
    public String[] warnings;
}
