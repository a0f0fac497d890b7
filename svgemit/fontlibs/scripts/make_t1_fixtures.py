#!/usr/bin/python3
"""Writes the Type 1 fixture fonts of the tests into tests/fixtures/: a
name-keyed font as PFA (hex eexec) and PFB (binary eexec), a CID-keyed font
with StartData binary data, a CID-keyed font with a GlyphDirectory out of
CID order, and a two-axis multiple-master font. fontTools compiles the
charstrings and does the eexec encryption; the font programs are written
here. Run by hand; the outputs are committed."""
import binascii
import os
import struct

from fontTools.misc import eexec
from fontTools.misc.psCharStrings import T1CharString

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")


def cs(program):
    c = T1CharString(program=list(program))
    c.compile()
    return c.bytecode


def encrypt_cs(data, lenIV=4):
    return eexec.encrypt(b"\0" * lenIV + data, 4330)[0]


# Subroutines 0-3: the flex and hint-replacement helpers every Type 1 font
# carries; 4 switches hints; 5 holds replacement hints; 6 is plain outline.
SUBRS = [
    [3, 0, "callothersubr", "pop", "pop", "setcurrentpoint", "return"],
    [0, 1, "callothersubr", "return"],
    [0, 2, "callothersubr", "return"],
    ["return"],
    [1, 3, "callothersubr", "pop", "callsubr", "return"],
    [300, 30, "hstem", 100, 40, "vstem", "return"],
    [0, 100, "rlineto", "return"],
]

GLYPHS = [
    (".notdef", [0, 250, "hsbw", "endchar"]),
    ("A", [20, 600, "hsbw", 0, 20, "hstem", 680, 20, "hstem", 60, 50, "vstem", 380, 50, "vstem",
           60, 0, "rmoveto", 50, 0, "rlineto", 150, 700, "rlineto", -200, 0, "rlineto",
           "closepath", "endchar"]),
    ("B", [30, 700, "hsbw", 10, 30, "hstem", 20, 0, "rmoveto",
           1, "callsubr", 150, 0, "rmoveto", 2, "callsubr", -50, 0, "rmoveto", 2, "callsubr",
           0, 20, "rmoveto", 2, "callsubr", 50, 0, "rmoveto", 2, "callsubr",
           50, 0, "rmoveto", 2, "callsubr", 0, -20, "rmoveto", 2, "callsubr",
           50, 0, "rmoveto", 2, "callsubr", 50, 300, 0, 0, "callsubr",
           0, 200, "rlineto", "closepath", "endchar"]),
    ("C", [30, 500, "hsbw", 0, 30, "hstem", 10, 40, "vstem", 10, 0, "rmoveto", 0, 300,
           "rlineto", 5, 4, "callsubr", 200, 0, "rlineto", 30, 40, 50, 60, 70, 80, "rrcurveto",
           "closepath", "endchar"]),
    ("D", [10, 400, "hsbw", 20, 30, "rmoveto", 6, "callsubr", 100, "hlineto", -50, "vlineto",
           10, 20, 30, 40, "vhcurveto", 40, 30, 20, 10, "hvcurveto", "closepath",
           50, "hmoveto", 10, 10, "rlineto", "closepath", 20, "vmoveto", 10, 0, "rlineto",
           "closepath", "endchar"]),
    ("acute", [50, 300, "hsbw", 50, 600, "rmoveto", 50, 100, "rlineto", 20, -10, "rlineto",
               "closepath", "endchar"]),
    # accent "acute" (code 194) over "A" (65), moved by (150, 80)
    ("Aacute", [20, 600, "hsbw", 50, 150, 80, 65, 194, "seac"]),
]
ENCODING = {65: "A", 97: "A", 66: "B", 67: "C", 68: "D", 194: "acute", 193: "Aacute"}


def private_part(subrs, glyphs, lenIV=4):
    out = [b"dup /Private 12 dict dup begin\n",
           b"/RD{string currentfile exch readstring pop}executeonly def\n",
           b"/ND{noaccess def}executeonly def\n",
           b"/NP{noaccess put}executeonly def\n",
           b"/BlueValues [-15 0 700 715] def\n/OtherBlues [-200 -190] def\n",
           b"/BlueScale 0.039625 def\n/StdHW [20] def\n/StdVW [50] def\n",
           b"/StemSnapH [20 30] def\n/StemSnapV [50 60] def\n/ForceBold false def\n",
           b"/password 5839 def\n/MinFeature {16 16} def\n",
           b"/OtherSubrs [ {} {} {} {} ] ND\n",
           b"/Subrs %d array\n" % len(subrs)]
    for i, s in enumerate(subrs):
        data = encrypt_cs(cs(s), lenIV)
        out.append(b"dup %d %d RD " % (i, len(data)) + data + b" NP\n")
    out.append(b"ND\n2 index /CharStrings %d dict dup begin\n" % len(glyphs))
    for name, prog in glyphs:
        data = encrypt_cs(cs(prog), lenIV)
        out.append(b"/%s %d RD " % (name.encode(), len(data)) + data + b" ND\n")
    out.append(b"end\nend\nreadonly put\nnoaccess put\n"
               b"dup /FontName get exch definefont pop\nmark currentfile closefile\n")
    return b"".join(out)


def clear_part(name, extra=b""):
    enc = b"".join(b"dup %d /%s put\n" % (c, n.encode()) for c, n in sorted(ENCODING.items()))
    return (b"%!PS-AdobeFont-1.0: " + name + b" 001.000\n"
            b"12 dict begin\n/FontInfo 9 dict dup begin\n"
            b"/version (001.000) readonly def\n/Notice (Fixture font for tests) readonly def\n"
            b"/FullName (Fixture T1 Regular) readonly def\n/FamilyName (Fixture T1) readonly def\n"
            b"/Weight (Regular) readonly def\n/ItalicAngle 0 def\n/isFixedPitch false def\n"
            b"/UnderlinePosition -100 def\n/UnderlineThickness 50 def\nend readonly def\n"
            b"/FontName /" + name + b" def\n"
            b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" + enc +
            b"readonly def\n/PaintType 0 def\n/FontType 1 def\n"
            b"/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
            b"/FontBBox {-10 -20 900 800} readonly def\n/UniqueID 4123456 def\n" + extra +
            b"currentdict end\ncurrentfile eexec\n")


TRAILER = b"\n" + (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"


def make_name_keyed():
    clear = clear_part(b"FixtureT1-Regular")
    plain = private_part(SUBRS, GLYPHS)
    cipher = eexec.encrypt(b"\0\0\0\0" + plain, 55665)[0]
    hexed = binascii.hexlify(cipher)
    lines = b"\n".join(hexed[i:i + 64] for i in range(0, len(hexed), 64))
    open(os.path.join(OUT, "fixture-t1.pfa"), "wb").write(clear + lines + TRAILER)
    pfb = b""
    for kind, seg in ((1, clear), (2, cipher), (1, TRAILER)):
        pfb += bytes([0x80, kind]) + struct.pack("<I", len(seg)) + seg
    pfb += b"\x80\x03"
    open(os.path.join(OUT, "fixture-t1.pfb"), "wb").write(pfb)


CID_FD_HEAD = (b"/FDArray 2 array\n"
               b"dup 0\n%%ADOBeginFontDict\n14 dict begin\n/FontName /FixtureCID-Alpha def\n"
               b"/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] def\n/PaintType 0 def\n"
               b"/Private 14 dict dup begin\n/BlueValues [-15 0 700 715] def\n/StdHW [20] def\n"
               b"/StdVW [50] def\n/lenIV 4 def\n/SubrMapOffset %d def\n/SDBytes 2 def\n"
               b"/SubrCount 2 def\nend def\ncurrentdict end\nput\n"
               b"dup 1\n%%ADOBeginFontDict\n14 dict begin\n/FontName /FixtureCID-Beta def\n"
               b"/FontType 1 def\n/FontMatrix [0.002 0 0 0.002 0 0] def\n/PaintType 0 def\n"
               b"/Private 14 dict dup begin\n/BlueValues [-10 0 500 510] def\n/StdHW [30] def\n"
               b"/StdVW [60] def\n/LanguageGroup 1 def\n/lenIV -1 def\n/SubrMapOffset %d def\n"
               b"/SDBytes 2 def\n/SubrCount 1 def\nend def\ncurrentdict end\nput\n"
               b"def\n")


def cid_head(extra):
    return (b"%!PS-Adobe-3.0 Resource-CIDFont\n%%DocumentNeededResources: ProcSet (CIDInit)\n"
            b"/CIDInit /ProcSet findresource begin\n20 dict begin\n"
            b"/CIDFontName /FixtureCID def\n/CIDFontType 0 def\n"
            b"/CIDSystemInfo 3 dict dup begin\n/Registry (Fixture) def\n"
            b"/Ordering (Tests) def\n/Supplement 3 def\nend def\n"
            b"/FontBBox [0 -100 1000 900] def\n/UIDBase 1000 def\n"
            b"/FontInfo 3 dict dup begin\n/Notice (CID fixture) def\nend def\n" + extra)


def make_cid_startdata():
    # CIDs 0, 1 and 5 of 10 have glyphs; CID 5 uses FD 1 (lenIV -1).
    glyphs = {
        0: (0, [0, 500, "hsbw", 100, 0, "rmoveto", 300, 0, "rlineto", 0, 500, "rlineto",
                "closepath", "endchar"]),
        1: (0, [20, 600, "hsbw", 0, 20, "hstem", 40, 0, "rmoveto", 1, "callsubr", 0,
                "callsubr", "closepath", "endchar"]),
        5: (1, [10, 700, "hsbw", 10, 20, "vstem", 10, 10, "rmoveto", 0, "callsubr", 200, 0,
                "rlineto", "closepath", "endchar"]),
    }
    subrs = {0: [[100, 0, "rlineto", "return"], [0, 50, "rlineto", "return"]],
             1: [[0, 300, "rlineto", "return"]]}
    lenIV = {0: 4, 1: -1}
    cid_count = 10

    def blob(fd, prog):
        b = cs(prog)
        return encrypt_cs(b, lenIV[fd]) if lenIV[fd] >= 0 else b

    fd_bytes, gd_bytes = 1, 2
    cidmap_len = (cid_count + 1) * (fd_bytes + gd_bytes)
    subrmap0 = cidmap_len
    subrmap1 = subrmap0 + 3 * 2
    data_at = subrmap1 + 2 * 2
    subr_blobs = {fd: [blob(fd, s) for s in subrs[fd]] for fd in (0, 1)}
    body = b""
    offsets = {}
    for fd in (0, 1):
        offs = []
        for b in subr_blobs[fd]:
            offs.append(data_at + len(body))
            body += b
        offs.append(data_at + len(body))
        offsets[fd] = offs
    cid_off = []
    for cid in range(cid_count + 1):
        cid_off.append(data_at + len(body))
        if cid in glyphs:
            fd, prog = glyphs[cid]
            body += blob(fd, prog)
    cidmap = b""
    for cid in range(cid_count + 1):
        fd = glyphs[cid][0] if cid in glyphs else 0
        cidmap += bytes([fd]) + struct.pack(">H", cid_off[cid])
    smap0 = b"".join(struct.pack(">H", o) for o in offsets[0][:3])
    smap1 = b"".join(struct.pack(">H", o) for o in offsets[1][:2])
    binary = cidmap + smap0 + smap1 + body
    head = cid_head(b"/CIDMapOffset 0 def\n/FDBytes 1 def\n/GDBytes 2 def\n/CIDCount 10 def\n"
                    + CID_FD_HEAD % (subrmap0, subrmap1))
    text = head + b"CIDFontName currentdict end /CIDFont defineresource pop\nend\n"
    text += b"%%BeginData: " + b"%d" % len(binary) + b" Binary Bytes\n"
    text += b"(Binary) %d StartData " % len(binary) + binary + b"\n%%EndData\n%%EndResource\n"
    open(os.path.join(OUT, "fixture-cid.ps"), "wb").write(text)


def make_cid_glyphdirectory():
    # Entries out of CID order: 7, 0, 3; binary form with an FD byte.
    glyphs = [(7, [0, 700, "hsbw", 70, 0, "rmoveto", 0, 70, "rlineto", "closepath", "endchar"]),
              (0, [0, 500, "hsbw", 10, 0, "rmoveto", 0, 10, "rlineto", "closepath", "endchar"]),
              (3, [0, 300, "hsbw", 30, 0, "rmoveto", 4, "callsubr", 0, 30, "rlineto",
                   "closepath", "endchar"])]
    head = cid_head(b"/FDBytes 1 def\n/CIDCount 8 def\n/FDArray 1 array\ndup 0\n14 dict begin\n"
                    b"/FontName /FixtureGD-Alpha def\n/FontType 1 def\n"
                    b"/FontMatrix [0.001 0 0 0.001 0 0] def\n/Private 4 dict dup begin\n"
                    b"/BlueValues [] def\n/lenIV 4 def\nend def\ncurrentdict end\nput\ndef\n")
    text = head + b"/GlyphDirectory currentdict\n"
    for cid, prog in glyphs:
        data = b"\0" + encrypt_cs(cs(prog))
        text += b"%d %d : " % (cid, len(data)) + data + b" |\n"
    text += b"end\n"
    open(os.path.join(OUT, "fixture-cid-gd.ps"), "wb").write(text)


def make_mm():
    # Two axes, four corner masters; the glyph "a" blends its first move.
    glyphs = [(".notdef", [0, 250, "hsbw", "endchar"]),
              ("a", [0, 500, "hsbw", 100, 40, 20, 60, 4, 14, "callothersubr", "pop", 0,
                     "rmoveto", 0, 100, "rlineto", "closepath", "endchar"])]
    extra = (b"/WeightVector [0.25 0.25 0.25 0.25] def\n"
             b"/BlendDesignPositions [[0 0][1 0][0 1][1 1]] def\n"
             b"/BlendDesignMap [[[200 0][900 1]][[300 0][700 1]]] def\n"
             b"/BlendAxisTypes [/Weight /Width] def\n"
             b"/Blend 3 dict dup begin end def\n"
             b"/XUID [1 2 3] def\n")
    clear = clear_part(b"FixtureMM")
    clear = clear.replace(b"/FontBBox {-10 -20 900 800} readonly def\n",
                          extra + b"/FontBBox [{-51 -60 -70 -80} {-10 -20 -30 -40} "
                          b"{900 911 920 930} {800 810 820 830}] readonly def\n")
    plain = private_part(SUBRS[:4], glyphs).replace(
        b"/ForceBold false def\n", b"/ForceBold [false true false true] def\n")
    cipher = eexec.encrypt(b"\0\0\0\0" + plain, 55665)[0]
    open(os.path.join(OUT, "fixture-mm.pfa"), "wb").write(
        clear + binascii.hexlify(cipher) + TRAILER)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    make_name_keyed()
    make_cid_startdata()
    make_cid_glyphdirectory()
    make_mm()
