// Stand-in for the converter program. FAKE_CONVERTER_MODE chooses what it does:
//   copy    copies FAKE_CONVERTER_PACKAGE to the "--output" path and ends with 0
//   nofile  ends with 0 and writes nothing
//   exit3   ends with 3 and writes nothing
//   crash   aborts
//   hang    sleeps until it is killed
// Every mode first writes its arguments, one per line in UTF-8, to FAKE_CONVERTER_LOG.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const char* log = std::getenv("FAKE_CONVERTER_LOG");
    if (log && *log) {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
    }
    const char* modeText = std::getenv("FAKE_CONVERTER_MODE");
    const std::string mode = modeText ? modeText : "";
    std::string output;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--output") == 0)
            output = argv[i + 1];
    if (mode == "copy") {
        const char* package = std::getenv("FAKE_CONVERTER_PACKAGE");
        if (!package || output.empty())
            return 4;
        std::ifstream in(package, std::ios::binary);
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        if (!in || !out)
            return 5;
        out << in.rdbuf();
        return out ? 0 : 5;
    }
    if (mode == "nofile")
        return 0;
    if (mode == "exit3")
        return 3;
    if (mode == "crash")
        std::abort();
    if (mode == "hang") {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return 6;
}
