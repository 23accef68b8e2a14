// Vertex colours of OBJ positions ("v x y z r g b") through the loader, also where the colours
// start in a later piece of a text read in pieces.
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <tuple>

using namespace ExchangeTest;
using namespace Zenthor;

namespace {

// Each loaded vertex's colour by its position; 0 where the node has no colours.
std::map<std::tuple<float, float, float>, unsigned> ColoursByPosition(const Loaded& loaded)
{
    std::map<std::tuple<float, float, float>, unsigned> colours;
    for (const auto& node : loaded.nodes) {
        const Objects::RawMesh& mesh = node->mesh;
        for (size_t v = 0; v < mesh.positionsSize(); ++v) {
            const Objects::Vector3<float>& p = mesh.positionsData()[v];
            colours[std::make_tuple(p.x, p.y, p.z)] = v < mesh.vertexColorsSize() ? mesh.vertexColorsData()[v] : 0u;
        }
    }
    return colours;
}

TEST(ObjColours, ColoursFollowTheirPositionsInOnePieceAndInMany)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Positions 1 and 2 have no colour; 3 to 6 have one, given in the second block; faces in
    // the third block count back over the pieces.
    const std::vector<std::string> blocks = {
        "v 0 0 0\nv 1 0 0\n",
        "v 1 1 0 1 0 0\nv 0 1 0 0 1 0\nv 2 0 0 0 0 1\nv 2 1 0 0.2 0.4 0.6\n",
        "f 1 2 3\nf 1 3 4\nf -4 -2 -1\nf 2 5 6\n",
    };
    std::string whole, pieces;
    for (const std::string& block : blocks) {
        whole += block;
        pieces += block + "# " + std::string(4200000, 'x') + "\n";
    }
    const std::map<std::tuple<float, float, float>, unsigned> expected = {
        {{0, 0, 0}, 0xFFFFFFFFu}, {{1, 0, 0}, 0xFFFFFFFFu}, {{1, 1, 0}, 0xFFFF0000u},
        {{0, 1, 0}, 0xFF00FF00u}, {{2, 0, 0}, 0xFF0000FFu}, {{2, 1, 0}, 0xFF336699u}};
    for (const std::string* text : {&whole, &pieces}) {
        SCOPED_TRACE(text == &whole ? "one piece" : "many pieces");
        const Loaded loaded = Load(Write(dir.path().toStdString() + "/m.obj", *text));
        ASSERT_TRUE(loaded.model) << loaded.failure;
        EXPECT_EQ(loaded.faces(), 4u);
        EXPECT_EQ(ColoursByPosition(loaded), expected);
    }
    // Without a colour on any position the mesh holds none.
    const Loaded plain = Load(Write(dir.path().toStdString() + "/plain.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0 1\nf 1 2 3\n"));
    ASSERT_TRUE(plain.model) << plain.failure;
    ASSERT_EQ(plain.nodes.size(), 1u);
    EXPECT_EQ(plain.nodes[0]->mesh.vertexColorsSize(), 0u);
}

} // namespace
