#pragma once
// Shared helpers of the converter tests: generated meshes, the program as a child process,
// packages read back with the package loader.
#include "objects/Model.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace convtest {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the converter with the given arguments (no shell) and collects its output; with
// `peakKb`, also the run's peak resident size in kilobytes.
RunResult RunConverter(const std::vector<std::string>& arguments, const std::string& folder, long* peakKb = nullptr);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
bool Exists(const std::string& path);

// An n x n grid of quads (2 n^2 triangles) in the xy plane over [0, size], as OBJ text;
// with texture coordinates and a material when `material` is not empty.
std::string GridObj(int n, double size, const std::string& material = std::string());
// A 64x64 PNG.
void WritePng(const std::string& path);
// A cube's six faces as m x m grids blown up onto the unit sphere (12 m^2 triangles, normals
// outward), each with vertices of its own: along the cube's edges two faces meet at vertices of
// the same position (a seam).
std::unique_ptr<Zenthor::Objects::Model> SeamedSphereModel(int m);

// Loads a file through the mesh file service; null on failure.
std::unique_ptr<Zenthor::Objects::Model> Load(const std::string& path);
std::size_t FaceCount(const Zenthor::Objects::Model& model, bool fullResolutionOnly = true);

// Runs /usr/bin/python3 with a script; false (and the reason in `output`) when it fails.
bool Python(const std::string& script, std::string& output);
bool PythonHas(const std::string& module);

// A test with a folder of its own, removed after it.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
    }
    // Names that are no UTF-8 are removed by their bytes, which the folder's own removal cannot.
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    // A grid of n x n quads written as OBJ under `name`; its path.
    std::string Grid(const std::string& name, int n, double size = 10.0)
    {
        WriteFile(Path(name), GridObj(n, size));
        return Path(name);
    }
    RunResult Run(const std::vector<std::string>& arguments) { return RunConverter(arguments, folder); }

    QTemporaryDir dir;
    std::string folder;
};

} // namespace convtest
