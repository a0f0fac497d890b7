// A runtime installer that writes its argument vector, one per line, to the
// file named by QVT_FAKE_INSTALLER_RECORD and exits with the code in
// QVT_FAKE_INSTALLER_EXIT (0 when unset).
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv)
{
    if (const char* record = std::getenv("QVT_FAKE_INSTALLER_RECORD")) {
        std::ofstream out(record);
        for (int i = 0; i < argc; ++i)
            out << argv[i] << '\n';
    }
    const char* code = std::getenv("QVT_FAKE_INSTALLER_EXIT");
    return code ? std::atoi(code) : 0;
}
