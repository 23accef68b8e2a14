#include "graphics/tools/Zvm3dPrintTool.h"

#include "graphics/objects/ZvmSimpleMesh.h"
#include "graphics/system/TGSController.h"
#include "graphics/system/Utils/MeshUtils.h"
#include "graphics/system/Utils/ModelConversion.h"
#include "graphics/system/ZvmSubRenderNode.h"
#include "platform/kvx/devices/Buffers.h"
#include "graphics/tools/XCindoraPrintTool.h"

#include "common/XmlDepth.h"

#include <QFile>
#include <QFileInfo>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>

namespace Zenthor {
namespace Graphics {

namespace pt = boost::property_tree;

struct Zvm3dPrintTool::Catalogue {
    pt::wptree tree;
};

namespace {

const char* const kDataFailure = "Failed to acquire 3D Printer and material data";

std::wstring wide(const ZvmBasicString<wchar_t>& s) { return std::wstring(s.c_str()); }

// Text that is not a finite number (the conversion gives infinity for "1e400") reads as 0.
double number(const std::wstring& text)
{
    bool ok = false;
    const double value = QString::fromStdWString(text).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace

void PrinterInfo::setPrinter(const ZvmBasicString<wchar_t>& printerMake, const ZvmBasicString<wchar_t>& printerName)
{
    make = QString::fromStdWString(wide(printerMake));
    name = QString::fromStdWString(wide(printerName));
}

bool PrinterInfo::compare(const std::wstring& printerMake, const std::wstring& printerName) const
{
    return make == QString::fromStdWString(printerMake) && name == QString::fromStdWString(printerName);
}

Zvm3dPrintTool::Zvm3dPrintTool(IViewport* viewport, SceneItemType type)
    : ZvmModelBasedTool<IPrintTool>(viewport, type, false, true), mCatalogue(new Catalogue),
      mConcreteViewport(dynamic_cast<Viewport*>(viewport)), mItemType(type)
{
    InitPrinterData();
    BuildROI();
}

Zvm3dPrintTool::~Zvm3dPrintTool()
{
    ResetPrintModel();
    mSavedWorld = nullptr;
    mModel = nullptr;
}

void Zvm3dPrintTool::InitPrinterData()
{
    mPrinter.bedX = mPrinter.bedY = mPrinter.bedZ = 0.0;
    mCatalogue->tree.clear();
    const QString path = XCindoraPrintTool::ApplicationFolder() + "/printers.xml";
    // A pipe or device there would hold the tool until someone writes to it: an empty catalogue.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        std::cerr << QFile::encodeName(path).constData() << ": not a regular file" << std::endl;
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // The property tree recurses once per level: a catalogue nested too deeply stays empty.
    if (!Quarvel::Halvestra::Tarnquist::Application::XmlWithinDepth(bytes))
        return;
    std::wistringstream in(QString::fromUtf8(bytes).toStdWString());
    try {
        pt::read_xml(in, mCatalogue->tree);
    } catch (const pt::ptree_error&) {
        // not well-formed: an empty catalogue
        mCatalogue->tree.clear();
    }
}

void Zvm3dPrintTool::BuildROI()
{
    if (mModel)
        return;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> model;
    if (this->mScene)
        model = this->mScene->getMainModelInternal();
    if (!model) {
        std::cerr << "Fatal error when creating ROI." << std::endl;
        return;
    }
    mModel = model;
    KVX::Objects::SharedMatrix* world = mModel->WorldMatrix();
    mSavedWorld = new KVX::Objects::SharedMatrix(world ? world->Matrix() : KVX::Objects::ADevMatrix());
    mPlacement = PlacementOf(mSavedWorld->Matrix());
}

PrintPlacement Zvm3dPrintTool::Placement()
{
    if (!mModel)
        return IdentityPlacement();
    KVX::Objects::SharedMatrix* world = mModel->WorldMatrix();
    const KVX::Objects::ADevMatrix current = world ? KVX::Objects::ADevMatrix(world->Matrix()) : KVX::Objects::ADevMatrix();
    if (!(MatrixOf(mPlacement) == current))
        mPlacement = PlacementOf(current);
    return mPlacement;
}

void Zvm3dPrintTool::Place(const PrintPlacement& change)
{
    if (!mModel)
        return;
    const PrintPlacement next = Multiply(Placement(), change);
    for (double v : next)
        if (!std::isfinite(v))
            return;
    const KVX::Objects::ADevMatrix matrix = MatrixOf(next);
    bool zero = true;
    for (float v : matrix.m)
        zero = zero && v == 0.0f;
    if (zero)
        return; // the model would vanish into a point
    mPlacement = next;
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> shared(new KVX::Objects::SharedMatrix(matrix));
    mModel->SetWorldMatrix(shared.get());
}

void Zvm3dPrintTool::StartOperation()
{
    if (this->mViewport && this->mViewport->cameraController())
        this->mViewport->cameraController()->addCameraStateChangedHander(this);
    BuildROI();
}

void Zvm3dPrintTool::EndOperation()
{
    if (this->mViewport && this->mViewport->cameraController())
        this->mViewport->cameraController()->removeCameraStateChangedHander(this);
}

bool Zvm3dPrintTool::InternalDoOperation()
{
    if (!this->mScene || !mModel)
        return false;
    std::printf("Start to process model\n");
    return true;
}

void Zvm3dPrintTool::SetLayerThickness(double microns)
{
    mPrinter.layerThickness = std::isfinite(microns) ? std::trunc(microns) : 0.0;
}

bool Zvm3dPrintTool::GetMakerList(ZvmWStringList& makes)
{
    const auto list = mCatalogue->tree.get_child_optional(L"printer_list");
    if (!list) {
        std::printf("Failed to acquire 3D Printer maker list\n");
        return false;
    }
    for (const auto& entry : *list) {
        const auto make = entry.second.get_child_optional(L"make");
        if (!make) {
            std::printf("Failed to acquire 3D Printer maker list\n");
            return false;
        }
        const std::wstring text = make->data();
        bool seen = false;
        for (std::size_t i = 0; i < makes.size() && !seen; ++i)
            seen = wide(makes.at(i)) == text;
        if (!seen)
            makes.push_back(ZvmBasicString<wchar_t>(text.c_str()));
    }
    return true;
}

bool Zvm3dPrintTool::GetPrinterList(const ZvmBasicString<wchar_t>& make, ZvmWStringList& names)
{
    names.clear();
    const auto list = mCatalogue->tree.get_child_optional(L"printer_list");
    if (!list) {
        std::printf("%s\n", kDataFailure);
        return false;
    }
    const std::wstring wanted = wide(make);
    for (const auto& entry : *list) {
        const auto entryMake = entry.second.get_child_optional(L"make");
        if (!entryMake) {
            std::printf("%s\n", kDataFailure);
            return false;
        }
        if (entryMake->data() != wanted)
            continue;
        const auto name = entry.second.get_child_optional(L"name");
        if (!name) {
            std::printf("%s\n", kDataFailure);
            return false;
        }
        names.push_back(ZvmBasicString<wchar_t>(name->data().c_str()));
    }
    return true;
}

bool Zvm3dPrintTool::SetPrinterParams()
{
    const auto list = mCatalogue->tree.get_child_optional(L"printer_list");
    if (!list) {
        std::printf("%s\n", kDataFailure);
        return false;
    }
    for (const auto& entry : *list) {
        const auto make = entry.second.get_child_optional(L"make");
        const auto name = entry.second.get_child_optional(L"name");
        if (!make || !name) {
            std::printf("%s\n", kDataFailure);
            return false;
        }
        if (!mPrinter.compare(make->data(), name->data()))
            continue;
        const auto bed = entry.second.get_child_optional(L"bed_size");
        std::vector<double> values;
        if (bed)
            for (const auto& v : *bed)
                values.push_back(number(v.second.data()));
        // an entry with fewer than three bed values cannot be used
        if (values.size() < 3) {
            std::printf("%s\n", kDataFailure);
            return false;
        }
        // A size of no length reads as 0, as a value that is no number does.
        for (int i = 0; i < 3; ++i)
            if (!(values[i] > 0.0))
                values[i] = 0.0;
        mPrinter.bedX = values[0];
        mPrinter.bedY = values[1];
        mPrinter.bedZ = values[2];
        return true;
    }
    return false;
}

bool Zvm3dPrintTool::SelectPrinter(const ZvmBasicString<wchar_t>& make, const ZvmBasicString<wchar_t>& name)
{
    mPrinter.setPrinter(make, name);
    if (mPrinter.make.isEmpty() || mPrinter.name.isEmpty()) {
        mPrinter.make.clear();
        mPrinter.name.clear();
        return false;
    }
    return SetPrinterParams();
}

bool Zvm3dPrintTool::GetCurrentPrinter(ZvmBasicString<wchar_t>& make, ZvmBasicString<wchar_t>& name)
{
    if (mPrinter.make.isEmpty() || mPrinter.name.isEmpty())
        return false;
    make = ZvmBasicString<wchar_t>(mPrinter.make.toStdWString().c_str());
    name = ZvmBasicString<wchar_t>(mPrinter.name.toStdWString().c_str());
    return true;
}

void Zvm3dPrintTool::GetCurrentPrinterDimensions(double& x, double& y, double& z)
{
    x = mPrinter.bedX;
    y = mPrinter.bedY;
    z = mPrinter.bedZ;
}

Objects::Box<double> Zvm3dPrintTool::GetModelBoundingBox()
{
    if (!mModel)
        return Objects::Box<double>(Objects::Vector3<double>(0, 0, 0), Objects::Vector3<double>(0, 0, 0));
    if (!Utils::IsGLDevice() && mConcreteViewport)
        mConcreteViewport->render();
    // The vertices under the placement in double precision, as the job is sliced.
    const PrintPlacement placement = Placement();
    struct Bounds {
        double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                        std::numeric_limits<double>::max()};
        double hi[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                        -std::numeric_limits<double>::max()};
        void add(const double p[3])
        {
            for (int i = 0; i < 3; ++i) {
                lo[i] = std::min(lo[i], p[i]);
                hi[i] = std::max(hi[i], p[i]);
            }
        }
        void add(const Bounds& o)
        {
            add(o.lo);
            add(o.hi);
        }
    } all;
    bool any = false;
    std::vector<KVX::Objects::AutoPtr<KVX::Graphics::ZvmSubRenderNode>> cells;
    mModel->GetSubRenderNodes(cells);
    for (const auto& cell : cells) {
        KVX::Objects::AutoPtr<ZvmSimpleMesh> mesh = Utils::GetSimpleMesh(cell.get(), 15);
        KVX::Devices::AVertexBuffer* buffer = mesh ? mesh->VertexBuffer() : nullptr;
        const float* data = buffer ? buffer->Data() : nullptr;
        const std::size_t count = buffer ? buffer->VertexCount() : 0;
        if (!data || count == 0)
            continue;
        const std::size_t stride = buffer->Stride();
        const std::size_t offset = std::size_t(std::max(0, KVX::Devices::AttributeOffset(buffer->Format(), KVX::Devices::VF_Position)));
        const Bounds cellBounds = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, count, 4096), Bounds(),
            [&](const tbb::blocked_range<std::size_t>& range, Bounds b) {
                for (std::size_t v = range.begin(); v != range.end(); ++v) {
                    const float* q = data + v * stride + offset;
                    double placed[3];
                    PlacePoint(placement, q[0], q[1], q[2], placed);
                    b.add(placed);
                }
                return b;
            },
            [](Bounds a, const Bounds& b) {
                a.add(b);
                return a;
            });
        all.add(cellBounds);
        any = true;
    }
    if (!any)
        return Objects::Box<double>();
    return Objects::Box<double>(Objects::Vector3<double>(all.lo[0], all.lo[1], all.lo[2]),
                                Objects::Vector3<double>(all.hi[0], all.hi[1], all.hi[2]));
}

void Zvm3dPrintTool::GetModelDimensions(double& x, double& y, double& z)
{
    const Objects::Box<double> box = GetModelBoundingBox();
    x = box.maxX() - box.minX();
    y = box.maxY() - box.minY();
    z = box.maxZ() - box.minZ();
}

void Zvm3dPrintTool::GetModelBoundsCenter(double& x, double& y, double& z)
{
    const Objects::Vector3<double> c = GetModelBoundingBox().center();
    x = c.x;
    y = c.y;
    z = c.z;
}

void Zvm3dPrintTool::GetPrintBoundsCenter(double& x, double& y, double& z)
{
    x = 0.0;
    y = 0.0;
    z = mPrinter.bedZ / 2.0;
}

double Zvm3dPrintTool::MaximumScaleFactor()
{
    if (!mModel)
        return 0.98;
    Objects::Box<double> box = GetModelBoundingBox();
    const KVX::Objects::SBox3 asBox = box;
    if (asBox.IsEmpty())
        return 0.98;
    const double model[3] = {box.maxX() - box.minX(), box.maxY() - box.minY(), box.maxZ() - box.minZ()};
    const double bed[3] = {mPrinter.bedX, mPrinter.bedY, mPrinter.bedZ};
    double ratio = std::numeric_limits<double>::max();
    for (int i = 0; i < 3; ++i) {
        const double r = (std::trunc(model[i]) == 0.0 || std::trunc(bed[i]) == 0.0) ? 1.0 : bed[i] / model[i];
        ratio = std::min(ratio, r);
    }
    return 0.98 * ratio;
}

void Zvm3dPrintTool::ScaleAboutCentre(float factor)
{
    if (!mModel || std::fabs(factor) <= 1e-5f)
        return;
    const Objects::Vector3<double> c = GetModelBoundingBox().center();
    Place(ScalePlacement(double(factor), c.x, c.y, c.z));
}

void Zvm3dPrintTool::ScaleByPercentage(double percent)
{
    if (!mModel)
        return;
    if (std::trunc(percent) == 0.0)
        percent = 100.0;
    ScaleAboutCentre(float(MaximumScaleFactor() * percent / 100.0));
}

void Zvm3dPrintTool::FitToMaximumSize()
{
    if (!mModel)
        return;
    ScaleAboutCentre(float(MaximumScaleFactor()));
    MovetoBedCenter();
}

void Zvm3dPrintTool::MovetoBed()
{
    if (!mModel)
        return;
    const double dz = -GetModelBoundingBox().minZ();
    if (std::trunc(dz) == 0.0)
        return;
    Place(TranslationPlacement(0.0, 0.0, dz));
}

void Zvm3dPrintTool::MovetoBedCenter()
{
    if (!mModel)
        return;
    const Objects::Vector3<double> c = GetModelBoundingBox().center();
    const Objects::Vector3<double> d(-c.x, -c.y, mPrinter.bedZ / 2.0 - c.z);
    if (d.length() < 1e-5)
        return;
    Place(TranslationPlacement(d.x, d.y, d.z));
    MovetoBed();
}

int Zvm3dPrintTool::PrinterBoundsCollisionStatus()
{
    if (!mModel)
        return 0;
    const Objects::Box<double> m = GetModelBoundingBox();
    const double hx = mPrinter.bedX / 2.0, hy = mPrinter.bedY / 2.0;
    struct Face {
        double protrusion;
        int bit;
    };
    const Face faces[] = {{m.maxZ() - mPrinter.bedZ, 0x02}, {0.0 - m.minZ(), 0x04}, {-hx - m.minX(), 0x08},
                          {m.maxX() - hx, 0x10},           {-hy - m.minY(), 0x20}, {m.maxY() - hy, 0x40}};
    int status = 0;
    for (const Face& f : faces)
        if (f.protrusion > 1e-5 && std::trunc(f.protrusion) >= 1.0)
            status |= f.bit;
    return status;
}

void Zvm3dPrintTool::ApplyTransform(const KVX::Objects::ADevMatrix& m)
{
    std::lock_guard<KVX::Objects::Threads::SpinMutex> lock(mTransformLock);
    if (mModel && !m.IsIdentity())
        Place(PlacementOf(m));
}

Objects::IZVMNode* Zvm3dPrintTool::GetModel() { return mModel.get(); }

void Zvm3dPrintTool::ResetPrintModel()
{
    if (!mModel || !mSavedWorld)
        return;
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> copy(new KVX::Objects::SharedMatrix(mSavedWorld->Matrix()));
    mModel->SetWorldMatrix(copy.get());
    mPlacement = PlacementOf(mSavedWorld->Matrix());
}

bool Zvm3dPrintTool::Save(const ZvmBasicString<wchar_t>& path)
{
    mSaveFailure = PrintJobFailureReport();
    mSaveFailure.failure = PrintJobFailure::Other;
    if (!mModel || mModel->GetSubRenderNodes().empty())
        return false;
    const std::filesystem::path file(QString::fromStdWString(wide(path)).toUtf8().toStdString());
    if (file.extension() != ".gz")
        return false;
    if (!(mPrinter.layerThickness > 0.0))
        return false;
    XCindoraPrintTool slicer(mModel, this->mViewport, mItemType);
    slicer.setPrintEnvironment(mPrinter.layerThickness, mPrinter.bedX, mPrinter.bedY, mPrinter.bedZ);
    slicer.generateInfillFlag(mPrinter.generateInfill);
    if (mPrinter.generateInfill)
        mPrinter.hollowThickness = std::max(mPrinter.hollowThickness, 1.0);
    slicer.thickness(float(mPrinter.hollowThickness));
    const Objects::Box<double> box = GetModelBoundingBox();
    slicer.setModelBounds(box.minX(), box.minY(), box.minZ(), box.maxX(), box.maxY(), box.maxZ());
    slicer.setPlacement(Placement());
    std::filesystem::path stem = file;
    stem.replace_extension();
    stem.replace_extension();
    slicer.outputPath(stem);
    mFolders.clear();
    for (const std::filesystem::path& folder : slicer.generateImageSlice())
        mFolders.push_back(folder.string());
    mSaveFailure = mFolders.empty() ? slicer.failure() : PrintJobFailureReport();
    return !mFolders.empty();
}

} // namespace Graphics
} // namespace Zenthor
