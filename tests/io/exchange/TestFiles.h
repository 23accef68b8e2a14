#pragma once

// Helpers of the exchange-format tests: temporary files and whole loads through the service.

#include "io/package/MeshIOService.h"

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace ExchangeTest {

struct Loaded {
    std::unique_ptr<Zenthor::Objects::Model> model;
    std::vector<std::unique_ptr<Zenthor::Objects::Node>> nodes;
    Zenthor::IO::MeshStatus status = Zenthor::IO::Corrupted;
    std::string failure;                // the reason the load's report was given
    std::vector<std::string> warnings;
    std::vector<std::string> losses;    // what the loader read only in part
    size_t faces() const;
    size_t vertices() const;
};

// A load of the loader the service picks for the path: LoadStream, then every group.
Loaded Load(const std::string& path);

std::string Write(const std::string& path, const std::string& bytes);

// Positions of the triangle corners of a node, as text "x y z" per corner.
std::vector<std::string> CornerPositions(const Zenthor::Objects::Node& node);

// A small PNG picture at the path.
void WritePicture(const std::string& path);

// Runs a Debian Python program; false (with the reason) when the interpreter or a module is missing.
bool RunPython(const std::string& script, std::string& output);

}  // namespace ExchangeTest
