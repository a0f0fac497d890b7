package tollanware.arboide.nativelibs;

public class YWFontStyle {
    public String fontFamily;
    public String fontStyleName;
    public String postScriptName;
    public String swfFontName;
    public boolean isBold;
    public boolean isItalic;
}
