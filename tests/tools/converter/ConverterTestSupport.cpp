#include "ConverterTestSupport.h"

#include "io/package/MeshIOService.h"
#include "objects/Util.h"
#include "tests/TestProcess.h"

#include <QImage>


#include <cmath>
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

std::unique_ptr<Zenthor::Objects::Model> SeamedSphereModel(int m)
{
    std::unique_ptr<Zenthor::Objects::Model> model(new Zenthor::Objects::Model());
    Zenthor::Objects::Node* node = new Zenthor::Objects::Node(Zenthor::Objects::MeshIndexType32, 15);
    node->name = L"sphere";
    for (int face = 0; face < 6; ++face) {
        const unsigned base = unsigned(node->mesh.positionsSize());
        const int axis = face % 3;
        const double sign = face < 3 ? 1.0 : -1.0;
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= m; ++i) {
                double q[3];
                q[axis] = sign;
                q[(axis + 1) % 3] = sign * (-1.0 + 2.0 * i / m);
                q[(axis + 2) % 3] = -1.0 + 2.0 * j / m;
                const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                const Zenthor::Objects::Vector3<float> p(float(q[0] / l), float(q[1] / l), float(q[2] / l));
                node->mesh.pushBackPosition(p);
                node->mesh.pushBackNormal(p);
            }
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                const unsigned a = base + unsigned(j * (m + 1) + i), b = a + 1, c = a + unsigned(m) + 2,
                               d = a + unsigned(m) + 1;
                for (unsigned v : {a, b, c, a, c, d})
                    node->mesh.pushBackIndex(v);
            }
    }
    model->extents = Zenthor::Objects::Box<double>(Zenthor::Objects::Vector3<double>(-1, -1, -1), Zenthor::Objects::Vector3<double>(1, 1, 1));
    model->groups.push_back(node);
    return model;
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
