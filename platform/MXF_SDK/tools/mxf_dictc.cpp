// Compiles the dictionary's text table into the kit's dictionary file.
// mxf_dictc <table.txt> <mxf_file.bin>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "MXF_SDK/Exceptions.h"
#include "MXF_SDK/MetaMetadata.h"

// Reads the whole table into memory, parses it, and writes the binary form. Exits with 0 on
// success, 1 when reading, parsing or writing fails, and 2 for a wrong number of arguments.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mxf_dictc <table.txt> <mxf_file.bin>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mxf_dictc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        MXF::SDK::MetaMetadata::Dictionary dictionary;
        MXF::SDK::MetaMetadata::Loading::parseTextTable(text.str(), dictionary);
        auto bytes = MXF::SDK::MetaMetadata::Loading::BinaryLoader::save(dictionary);
        // Written beside the target and renamed over it at the end, so a table that does not parse
        // leaves the earlier dictionary file as it was.
        std::string tmp = std::string(argv[2]) + ".tmp";
        {
            // The inner block closes the stream before the rename, so its buffered bytes are
            // handed over first.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!out)
                throw MXF::SDK::Exceptions::BaseException("cannot write " + tmp);
        }
        if (std::rename(tmp.c_str(), argv[2]) != 0)
            throw MXF::SDK::Exceptions::BaseException(std::string("cannot rename to ") + argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mxf_dictc: %s\n", e.what());
        return 1;
    }
    return 0;
}
