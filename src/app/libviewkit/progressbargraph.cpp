#include "progressbargraph.h"

VIEWKIT_NAMESPACE_BEGIN

namespace {

bool KnownState(int state)
{
    return state >= NotStarted && state <= Unavailable;
}

// The active node is drawn with the completed ones.
EProgressState GroupOf(EProgressState state)
{
    return state == InProgress ? Completed : state;
}

} // namespace

ProgressBarGraph::ProgressBarGraph() = default;

ProgressBarGraph::~ProgressBarGraph()
{
    ClearNodesAndEdges();
}

QList<ProgressBarNode*> ProgressBarGraph::Nodes() const { return mNodes; }

void ProgressBarGraph::SetNodes(QList<ProgressBarNode*> nodes)
{
    for (ProgressBarNode* node : mNodes)
        if (!nodes.contains(node))
            delete node;
    mNodes = nodes;
}

QList<ProgressBarEdge*> ProgressBarGraph::Edges() const { return mEdges; }

void ProgressBarGraph::SetEdges(QList<ProgressBarEdge*> edges)
{
    for (ProgressBarEdge* edge : mEdges)
        if (!edges.contains(edge))
            delete edge;
    mEdges = edges;
}

void ProgressBarGraph::ClearNodesAndEdges()
{
    qDeleteAll(mNodes);
    qDeleteAll(mEdges);
    mNodes.clear();
    mEdges.clear();
}

QMap<EProgressState, QPainterPath> ProgressBarGraph::PathMap() const { return mPathMap; }

void ProgressBarGraph::CreateGeometryForMainProgressBar(const QRect& r)
{
    const int n = mNodes.size(), e = mEdges.size();
    if (n == 0)
        return;
    const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    const int a = int((right - left + 1) * 0.95);
    const int b = int((bottom - top + 1) * 0.95);
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    const int left0 = cx - a / 2, top0 = cy - b / 2;
    const int d = qMin(int(double(a) / (2 * n - 1)), int(0.4 * b));
    const int step = e > 0 ? (a - d) / e : 0;
    const int x0 = left0 + ((a - d) - e * step) / 2;
    const int yc = (2 * top0 + b - 1) / 2 + int(0.05 * b);
    for (int k = 0; k < n; ++k)
        mNodes[k]->SetBounds(QRectF(x0 + k * step, yc - d / 2, d, d));
    for (int k = 0; k < e; ++k) {
        mEdges[k]->SetPoints({QPoint(x0 + d / 2 + k * step, yc), QPoint(x0 + d / 2 + (k + 1) * step, yc)});
        mEdges[k]->SetWeight(int(d / 3.0));
    }
    UpdatePathMap();
}

void ProgressBarGraph::UpdatePathMap()
{
    mPathMap.clear();
    auto add = [this](EProgressState group, const QPainterPath& path) {
        auto it = mPathMap.find(group);
        if (it == mPathMap.end())
            mPathMap.insert(group, path);
        else
            *it = it->united(path);
    };
    for (ProgressBarNode* node : mNodes)
        if (KnownState(node->State()))
            add(GroupOf(node->State()), node->PainterPath());
    for (ProgressBarEdge* edge : mEdges) {
        if (!KnownState(edge->State()))
            continue;
        QPainterPath outside = edge->PainterPath();
        for (ProgressBarNode* node : mNodes)
            outside = outside.subtracted(node->PainterPath());
        add(GroupOf(edge->State()), outside);
    }
}

VIEWKIT_NAMESPACE_END
