package tollanware.arboide.nativelibs;

public class YWFontFamily {
    public YWFontStyle[] fontStyles;
}
