package tollanware.arboide.nativelibs;

// Hands out unique media paths; a test subclass chooses the answers.
public class UniquePathProvider {
    public String generateUniquePath(String name, String unused, String folder) {
        return null;
    }
}
