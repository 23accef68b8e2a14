#include "ConverterTestSupport.h"

#include "io/package/MeshIOService.h"
#include "objects/Util.h"
#include "tests/TestProcess.h"

#include <QImage>


#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace convtest {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}


RunResult RunConverter(const std::vector<std::string>& arguments, const std::string& folder, long* peakKb)
{
    std::vector<std::string> argv{std::string(MW_BINARY_DIR) + "/bin/ZVMConverter"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    RunResult result;
    const std::string outPath = folder + "/.stdout", errPath = folder + "/.stderr";
    const pid_t pid = TestTools::start(argv, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    });
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    if (peakKb)
        *peakKb = usage.ru_maxrss;
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return result;
}

std::string GridObj(int n, double size, const std::string& material)
{
    std::ostringstream obj;
    if (!material.empty())
        obj << "mtllib " << material << ".mtl\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            obj << "v " << size * i / n << " " << size * j / n << " 0\n";
    if (!material.empty()) {
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                obj << "vt " << double(i) / n << " " << double(j) / n << "\n";
        obj << "g grid\nusemtl " << material << "\n";
    }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            if (material.empty()) {
                obj << "f " << a << " " << b << " " << c << "\nf " << a << " " << c << " " << d << "\n";
            } else {
                obj << "f " << a << "/" << a << " " << b << "/" << b << " " << c << "/" << c << "\n";
                obj << "f " << a << "/" << a << " " << c << "/" << c << " " << d << "/" << d << "\n";
            }
        }
    return obj.str();
}

void WritePng(const std::string& path)
{
    QImage image(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 0xff3070c0u : 0xffffffffu);
    image.save(QString::fromStdString(path), "PNG");
}

std::unique_ptr<Zenthor::Objects::Model> Load(const std::string& path)
{
    Zenthor::Objects::Model* model = nullptr;
    const std::wstring wide = Zenthor::Objects::Util::ConvertToWchar(path);
    Zenthor::IO::GetMeshIOService()->LoadMeshSynchronously(wide.c_str(), model);
    return std::unique_ptr<Zenthor::Objects::Model>(model);
}

std::size_t FaceCount(const Zenthor::Objects::Model& model, bool fullResolutionOnly)
{
    std::size_t faces = 0;
    for (Zenthor::Objects::Group* group : model.groups) {
        auto* node = dynamic_cast<Zenthor::Objects::Node*>(group);
        if (node && (!fullResolutionOnly || node->lodLevel >= Zenthor::Objects::kFullResolutionLod))
            faces += node->mesh.indicesSize() / 3;
    }
    return faces;
}

bool Python(const std::string& script, std::string& output)
{
    char folder[] = "/tmp/convpyXXXXXX";
    if (!mkdtemp(folder))
        return false;
    const std::string scriptPath = std::string(folder) + "/check.py";
    WriteFile(scriptPath, script);
    const std::string outPath = std::string(folder) + "/out", errPath = std::string(folder) + "/err";
    const int status = TestTools::run({"/usr/bin/python3", scriptPath}, outPath, errPath);
    output = ReadFile(outPath) + ReadFile(errPath);
    std::remove(scriptPath.c_str());
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    ::rmdir(folder);
    return status == 0;
}

bool PythonHas(const std::string& module)
{
    if (!Exists("/usr/bin/python3"))
        return false;
    std::string output;
    return Python("import " + module + "\n", output);
}

} // namespace convtest
