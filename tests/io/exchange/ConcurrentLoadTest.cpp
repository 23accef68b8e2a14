// Two loads at once, one of a damaged file and one of a sound file of the same format: each
// gets its own model, failure and losses.

#include "TestFiles.h"

#include "topology/ReadProgress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace ExchangeTest;
using namespace Zenthor;

// Holds each of two loads at its first progress report until the other has reached its own, so
// both are inside their loaders at the same time.
class Meeting {
public:
    // False when the other load did not come (the test fails instead of hanging).
    bool Arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        const int round = round_;
        if (++arrived_ == 2) {
            arrived_ = 0;
            ++round_;
            met_.notify_all();
            return true;
        }
        return met_.wait_for(lock, std::chrono::seconds(60), [&] { return round_ != round; });
    }

private:
    std::mutex mutex_;
    std::condition_variable met_;
    int arrived_ = 0;
    int round_ = 0;
};

struct Outcome {
    IO::LoadResult result;
    bool met = false;
};

Outcome LoadMeeting(const std::string& path, Meeting& meeting) {
    Outcome out;
    bool first = true;
    Topology::ReadProgress progress([&](std::uint64_t, std::uint64_t) {
        if (first) {
            first = false;
            out.met = meeting.Arrive();
        }
    });
    out.result = IO::GetMeshIOService()->LoadMeshSynchronously(QString::fromStdString(path).toStdWString(), &progress);
    return out;
}

size_t Faces(const Objects::Model& model) {
    size_t faces = 0;
    for (const Objects::Group* group : model.groups)
        if (auto* node = dynamic_cast<const Objects::Node*>(group)) faces += node->mesh.indicesSize() / 3;
    return faces;
}

class ConcurrentLoad : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    QTemporaryDir dir;
};

TEST_F(ConcurrentLoad, EachLoadKeepsItsOwnFailureAndLosses) {
    const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                "property float z\n";
    const struct Case {
        const char* name;
        std::string damaged, damagedText;
        std::string sound, soundText;
        const char* loss;     // the damaged file's one loss, after "<path>: "; none when it fails
        const char* failure;  // the start of its failure, after "<path>: "
    } cases[] = {
        {"PLY face beyond the vertices", "damaged.ply",
         plyHead + "element face 2\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n"
                   "3 0 1 2\n3 0 1 7\n",
         "sound.ply", plyHead + "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n"
                                "0 1 0\n3 0 1 2\n",
         "1 PLY faces have fewer than three corners or name a vertex the file does not hold; they are left out", ""},
        {"PLY without a header", "plain.ply", "hello\n", "sound.ply",
         plyHead + "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
         "", "not a readable PLY file"},
        {"OBJ face beyond the vertices", "damaged.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n", "sound.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "1 faces name a vertex the file does not hold; such a corner is placed at the origin", ""},
        {"OBJ non-finite coordinate", "nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", "sound.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "", "line 2: non-finite vertex coordinate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = Write(Path(c.damaged), c.damagedText);
        const std::string sound = Write(Path(c.sound), c.soundText);
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(round);
            Meeting meeting;
            Outcome bad, good;
            std::thread other([&] { bad = LoadMeeting(damaged, meeting); });
            good = LoadMeeting(sound, meeting);
            other.join();
            ASSERT_TRUE(bad.met && good.met) << "the two loads did not run at once";

            const IO::LoadReport& badReport = bad.result.report;
            if (*c.loss) {
                EXPECT_TRUE(bad.result.model) << badReport.failure;
                EXPECT_EQ(bad.result.status, IO::Loaded);
                EXPECT_EQ(badReport.failure, "");
                EXPECT_EQ(badReport.losses, std::vector<std::string>{damaged + ": " + c.loss});
                if (bad.result.model) EXPECT_EQ(Faces(*bad.result.model), 1u);
            } else {
                EXPECT_FALSE(bad.result.model);
                EXPECT_EQ(bad.result.status, IO::Corrupted);
                EXPECT_EQ(badReport.failure.rfind(damaged + ": " + c.failure, 0), 0u) << badReport.failure;
                EXPECT_TRUE(badReport.losses.empty());
            }
            EXPECT_TRUE(badReport.warnings.empty());

            const IO::LoadReport& goodReport = good.result.report;
            ASSERT_TRUE(good.result.model) << goodReport.failure;
            EXPECT_EQ(good.result.status, IO::Loaded);
            EXPECT_EQ(Faces(*good.result.model), 1u);
            EXPECT_EQ(goodReport.failure, "");
            EXPECT_TRUE(goodReport.losses.empty()) << goodReport.losses.front();
            EXPECT_TRUE(goodReport.warnings.empty());
            if (HasFailure()) return;  // the first round that goes wrong says enough
        }
    }
}

}  // namespace
