package tollanware.arboide.nativelibs;

public class YWSWFFontDesc {
    public String swfFontName;
    public boolean isBold;
    public boolean isItalic;
}
