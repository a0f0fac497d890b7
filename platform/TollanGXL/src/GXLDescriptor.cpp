// Descriptor decoding: the file's four-character keys become the names
// callers read ("Opct" -> "opacity"); unknown keys keep their trimmed code.
#include "GXLDescriptor.h"

namespace gxl {

namespace {

const char* const kNames[][2] = {{"DrSh", "dropShadow"},
                                 {"IrSh", "innerShadow"},
                                 {"OrGl", "outerGlow"},
                                 {"IrGl", "innerGlow"},
                                 {"SoFi", "solidFill"},
                                 {"FrFX", "frameFX"},
                                 {"ebbl", "bevelEmboss"},
                                 {"GrFl", "gradientFill"},
                                 {"Clr ", "color"},
                                 {"Opct", "opacity"},
                                 {"lagl", "localLightingAngle"},
                                 {"blur", "blur"},
                                 {"Nose", "noise"},
                                 {"Dstn", "distance"},
                                 {"Md  ", "mode"},
                                 {"enab", "enabled"},
                                 {"Sz  ", "size"},
                                 {"Styl", "style"},
                                 {"Rd  ", "red"},
                                 {"Grn ", "green"},
                                 {"Bl  ", "blue"},
                                 {"Gry ", "gray"},
                                 {"Cyn ", "cyan"},
                                 {"Mgnt", "magenta"},
                                 {"Ylw ", "yellowColor"},
                                 {"Blck", "black"},
                                 {"Lmnc", "luminance"},
                                 {"A   ", "a"},
                                 {"B   ", "b"},
                                 {"Nm  ", "name"},
                                 {"Scl ", "scale"},
                                 {"RGBC", "RGBColor"},
                                 {"Grsc", "grayscale"},
                                 {"CMYC", "CMYKColorClass"},
                                 {"LbCl", "labColor"},
                                 {"BlnM", "blendMode"},
                                 {"Nrml", "normal"},
                                 {"Mltp", "multiply"},
                                 {"Scrn", "screen"},
                                 {"Drkn", "darken"},
                                 {"Lghn", "lighten"},
                                 {"Ovrl", "overlay"},
                                 {"SftL", "softLight"},
                                 {"HrdL", "hardLight"},
                                 {"CDdg", "colorDodge"},
                                 {"CBrn", "colorBurn"},
                                 {"Dfrn", "difference"},
                                 {"Xclu", "exclusion"},
                                 {"OutF", "outsetFrame"},
                                 {"InsF", "insetFrame"},
                                 {"CtrF", "centeredFrame"},
                                 {"FStl", "frameStyle"},
                                 {"PntT", "paintType"},
                                 {"SClr", "solidColor"},
                                 {"FrFl", "frameFill"},
                                 {"Ckmt", "chokeMatte"},
                                 {"uglg", "useGlobalAngle"},
                                 {"AntA", "antiAlias"},
                                 {"TrnS", "transferSpec"},
                                 {"#Prc", "percentUnit"},
                                 {"#Ang", "angleUnit"},
                                 {"#Pxl", "pixelsUnit"},
                                 {"#Pnt", "pointsUnit"},
                                 {"#Rlt", "distanceUnit"},
                                 {"#Nne", "noUnit"},
                                 {"Txt ", "textKey"},
                                 {"Ornt", "orientation"},
                                 {"Hrzn", "horizontal"},
                                 {"Vrtc", "vertical"},
                                 {"null", "null"}};

std::string NameOf(const std::string& code)
{
    for (auto& row : kNames)
        if (code == row[0])
            return row[1];
    std::string s = code;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string ReadId(Reader& r)
{
    uint32_t n = r.U32();
    if (n == 0)
        return NameOf(r.Key());
    if (n > r.Left())
        throw Failure{GXL_DAMAGED_FILE};
    return r.Bytes(n);
}

std::u16string ReadUnicode(Reader& r)
{
    uint32_t n = r.U32();
    if (uint64_t(n) * 2 > r.Left())
        throw Failure{GXL_DAMAGED_FILE};
    std::u16string s;
    for (uint32_t i = 0; i < n; ++i)
        s += char16_t(r.U16());
    while (!s.empty() && s.back() == 0)
        s.pop_back();
    return s;
}

Value ReadItem(Reader& r, const std::string& type, int depth)
{
    if (type == "Objc" || type == "GlbO")
        return DictValue(ReadDescriptor(r, depth + 1));
    if (type == "VlLs") {
        if (depth + 1 > kMaxDescriptorDepth)
            throw Failure{GXL_DAMAGED_FILE};
        uint32_t n = r.U32();
        if (uint64_t(n) * 4 > r.Left())
            throw Failure{GXL_DAMAGED_FILE};
        auto a = Make<ArrayObj>();
        for (uint32_t i = 0; i < n; ++i)
            a->items.push_back(ReadItem(r, r.Key(), depth + 1));
        return ArrayValue(a);
    }
    if (type == "doub")
        return RealValue(r.F64());
    if (type == "UntF" || type == "UnFl") {
        std::string unit = NameOf(r.Key());
        if (type == "UnFl") {
            uint32_t n = r.U32();
            if (n == 0)
                throw Failure{GXL_DAMAGED_FILE};
            double first = r.F64();
            if (uint64_t(n - 1) * 8 > r.Left())
                throw Failure{GXL_DAMAGED_FILE};
            r.Skip(uint64_t(n - 1) * 8);
            return UnitValue(first, unit);
        }
        return UnitValue(r.F64(), unit);
    }
    if (type == "TEXT")
        return StringValue(ReadUnicode(r));
    if (type == "enum") {
        std::string t = ReadId(r);
        std::string v = ReadId(r);
        return EnumValue(t, v);
    }
    if (type == "long")
        return IntValue(int32_t(r.U32()));
    if (type == "comp")
        return IntValue(int64_t(r.U64()));
    if (type == "bool")
        return BoolValue(r.U8() != 0);
    if (type == "type" || type == "GlbC") {
        ReadUnicode(r);
        return EnumValue("class", ReadId(r));
    }
    if (type == "alis" || type == "tdta" || type == "Pth ") {
        uint32_t n = r.U32();
        Value v;
        v.type = Value::Raw;
        v.text = r.Bytes(n);
        return v;
    }
    if (type == "obj ") {
        // References are not answered; their items are skipped exactly.
        uint32_t n = r.U32();
        for (uint32_t i = 0; i < n; ++i) {
            std::string k = r.Key();
            if (k == "prop") {
                ReadUnicode(r);
                ReadId(r);
                ReadId(r);
            } else if (k == "Clss") {
                ReadUnicode(r);
                ReadId(r);
            } else if (k == "Enmr") {
                ReadUnicode(r);
                ReadId(r);
                ReadId(r);
                ReadId(r);
            } else if (k == "rele") {
                ReadUnicode(r);
                ReadId(r);
                r.U32();
            } else if (k == "Idnt" || k == "indx") {
                r.U32();
            } else if (k == "name") {
                ReadUnicode(r);
                ReadId(r);
                ReadUnicode(r);
            } else
                throw Failure{GXL_DAMAGED_FILE};
        }
        return IntValue(0);
    }
    throw Failure{GXL_DAMAGED_FILE};
}

} // namespace

Ref<DictObj> ReadDescriptor(Reader& r, int depth)
{
    if (depth > kMaxDescriptorDepth)
        throw Failure{GXL_DAMAGED_FILE};
    ReadUnicode(r);
    auto d = NewDict(ReadId(r));
    uint32_t n = r.U32();
    if (uint64_t(n) * 8 > r.Left())
        throw Failure{GXL_DAMAGED_FILE};
    for (uint32_t i = 0; i < n; ++i) {
        std::string key = ReadId(r);
        std::string type = r.Key();
        d->Put(key, ReadItem(r, type, depth));
    }
    return d;
}

} // namespace gxl
