#include "TestFiles.h"

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ExchangeTest {

using namespace Zenthor;

size_t Loaded::faces() const {
    size_t n = 0;
    for (const auto& node : nodes) n += node->mesh.indicesSize() / 3;
    return n;
}

size_t Loaded::vertices() const {
    size_t n = 0;
    for (const auto& node : nodes) n += node->mesh.positionsSize();
    return n;
}

Loaded Load(const std::string& path) {
    Loaded out;
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    IO::IFileLoader* registered = IO::GetMeshIOService()->FindLoaderForFile(wide);
    if (!registered) {
        out.status = IO::UnsupportedFormat;
        return out;
    }
    IO::LoadReport report;
    std::unique_ptr<IO::IFileLoader> own = registered->NewLoad(report);
    IO::IFileLoader* loader = own ? own.get() : registered;
    out.model.reset(loader->LoadStream(wide, out.status));
    if (out.model) {
        while (!loader->EndOfStream()) {
            Objects::Group* group = loader->ReadGroup();
            if (auto* node = dynamic_cast<Objects::Node*>(group)) out.nodes.emplace_back(node);
            else delete group;
        }
    }
    loader->UnloadStream();
    out.failure = report.failure;
    out.warnings = report.warnings;
    out.losses = report.losses;
    return out;
}

std::string Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::vector<std::string> CornerPositions(const Objects::Node& node) {
    std::vector<std::string> out;
    Objects::RawMesh& mesh = const_cast<Objects::RawMesh&>(node.mesh);
    for (size_t i = 0; i < mesh.indicesSize(); ++i) {
        const Objects::Vector3<float>& p = mesh.positionAt(mesh.indexAt(i));
        std::ostringstream s;
        s << p.x << " " << p.y << " " << p.z;
        out.push_back(s.str());
    }
    return out;
}

void WritePicture(const std::string& path) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(QString::fromStdString(path), "PNG");
}

bool RunPython(const std::string& script, std::string& output) {
    QProcess process;
    process.start("/usr/bin/python3", QStringList() << "-c" << QString::fromStdString(script));
    if (!process.waitForStarted(10000)) {
        output = "/usr/bin/python3 is not available";
        return false;
    }
    process.waitForFinished(300000);
    output = process.readAllStandardOutput().toStdString() + process.readAllStandardError().toStdString();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace ExchangeTest
