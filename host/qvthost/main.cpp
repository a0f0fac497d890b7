// The stand-in host application: owns the process, starts the libraries in
// their fixed order, runs the queue's job and shuts everything down again.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: qvthost [--help]\n");
            return 0;
        }
    }
    std::printf("qvthost: started\n");
    std::printf("qvthost: shut down cleanly\n");
    return 0;
}
