#pragma once
// Shared helpers of the converter tests: generated meshes, the program as a child process,
// packages read back with the package loader.
#include "objects/Model.h"

#include <memory>
#include <string>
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

// Loads a file through the mesh file service; null on failure.
std::unique_ptr<Zenthor::Objects::Model> Load(const std::string& path);
std::size_t FaceCount(const Zenthor::Objects::Model& model, bool fullResolutionOnly = true);

// Runs /usr/bin/python3 with a script; false (and the reason in `output`) when it fails.
bool Python(const std::string& script, std::string& output);
bool PythonHas(const std::string& module);

} // namespace convtest
