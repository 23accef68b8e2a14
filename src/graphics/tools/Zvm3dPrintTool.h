// Preparing the main model for printing: the printer catalogue, the bed size and print
// settings, placing and scaling the model on the bed through its world matrix only, the bed
// faces it sticks out of, and the resin job written through the slicer.
#pragma once

#include "graphics/system/IZVMNode.h"
#include "graphics/system/ZVMRenderNode.h"
#include "graphics/tools/XCindoraFailure.h"
#include "graphics/tools/XCindoraPlacement.h"
#include "graphics/tools/ZvmTool_Imp.h"
#include "objects/Box.h"
#include "objects/ZvmBasicString.h"
#include "platform/kvx/Threads.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace Zenthor {
namespace Graphics {

using Objects::ZvmBasicString;
using Objects::ZvmWStringList;

struct PrinterInfo {
    double bedX = 0.0, bedY = 0.0, bedZ = 0.0; // millimetres
    double layerThickness = 10.0;              // micrometres, whole
    double hollowThickness = 0.0;              // millimetres
    bool generateInfill = false;
    Objects::UnitType units = Objects::UnitType(19);
    QString make;
    QString name;

    void setPrinter(const ZvmBasicString<wchar_t>& printerMake, const ZvmBasicString<wchar_t>& printerName);
    bool compare(const std::wstring& printerMake, const std::wstring& printerName) const;
};

class IPrintTool : public ITool {
public:
    virtual double HollowThickness() = 0;
    virtual void SetHollowThickness(double mm) = 0;
    virtual double LayerThickness() = 0;
    virtual void SetLayerThickness(double microns) = 0;
    virtual bool GenerateInfill() = 0;
    virtual void SetGenerateInfill(bool on) = 0;
    virtual void ScaleByPercentage(double percent) = 0;
    virtual double MaximumScaleFactor() = 0;
    virtual void FitToMaximumSize() = 0;
    virtual void MovetoBed() = 0;
    virtual void MovetoBedCenter() = 0;
    virtual void SetUnits(Objects::UnitType units) = 0;
    virtual Objects::UnitType Units() = 0;
    virtual std::vector<std::string> GetFolderList() = 0;
    virtual bool GetMakerList(ZvmWStringList& makes) = 0;
    virtual bool GetPrinterList(const ZvmBasicString<wchar_t>& make, ZvmWStringList& names) = 0;
    virtual bool GetCurrentPrinter(ZvmBasicString<wchar_t>& make, ZvmBasicString<wchar_t>& name) = 0;
    virtual void GetCurrentPrinterDimensions(double& x, double& y, double& z) = 0;
    virtual void GetModelDimensions(double& x, double& y, double& z) = 0;
    virtual Objects::Box<double> GetModelBoundingBox() = 0;
    virtual void GetModelBoundsCenter(double& x, double& y, double& z) = 0;
    virtual bool SelectPrinter(const ZvmBasicString<wchar_t>& make, const ZvmBasicString<wchar_t>& name) = 0;
    virtual bool Save(const ZvmBasicString<wchar_t>& path) = 0;
    // Why the last Save returned false (None after one that wrote the job).
    virtual PrintJobFailureReport LastSaveFailure() = 0;
    virtual void GetPrintBoundsCenter(double& x, double& y, double& z) = 0;
    virtual int PrinterBoundsCollisionStatus() = 0;
    virtual void ApplyTransform(const KVX::Objects::ADevMatrix& m) = 0;
    virtual Objects::IZVMNode* GetModel() = 0;
    virtual void ResetPrintModel() = 0;
};

class Zvm3dPrintTool : public ZvmModelBasedTool<IPrintTool>, public CameraStateChangedHandler {
public:
    Zvm3dPrintTool(IViewport* viewport, SceneItemType type);
    ~Zvm3dPrintTool() override;

    double HollowThickness() override { return mPrinter.hollowThickness; }
    void SetHollowThickness(double mm) override { mPrinter.hollowThickness = mm; }
    double LayerThickness() override { return mPrinter.layerThickness; }
    void SetLayerThickness(double microns) override;
    bool GenerateInfill() override { return mPrinter.generateInfill; }
    void SetGenerateInfill(bool on) override { mPrinter.generateInfill = on; }
    void ScaleByPercentage(double percent) override;
    double MaximumScaleFactor() override;
    void FitToMaximumSize() override;
    void MovetoBed() override;
    void MovetoBedCenter() override;
    void SetUnits(Objects::UnitType units) override { mPrinter.units = units; }
    Objects::UnitType Units() override { return mPrinter.units; }
    std::vector<std::string> GetFolderList() override { return mFolders; }
    bool GetMakerList(ZvmWStringList& makes) override;
    bool GetPrinterList(const ZvmBasicString<wchar_t>& make, ZvmWStringList& names) override;
    bool GetCurrentPrinter(ZvmBasicString<wchar_t>& make, ZvmBasicString<wchar_t>& name) override;
    void GetCurrentPrinterDimensions(double& x, double& y, double& z) override;
    void GetModelDimensions(double& x, double& y, double& z) override;
    Objects::Box<double> GetModelBoundingBox() override;
    void GetModelBoundsCenter(double& x, double& y, double& z) override;
    bool SelectPrinter(const ZvmBasicString<wchar_t>& make, const ZvmBasicString<wchar_t>& name) override;
    bool Save(const ZvmBasicString<wchar_t>& path) override;
    PrintJobFailureReport LastSaveFailure() override { return mSaveFailure; }
    void GetPrintBoundsCenter(double& x, double& y, double& z) override;
    int PrinterBoundsCollisionStatus() override;
    void ApplyTransform(const KVX::Objects::ADevMatrix& m) override;
    Objects::IZVMNode* GetModel() override;
    void ResetPrintModel() override;

    void StartOperation() override;
    void EndOperation() override;
    void BuildROI() override;
    bool InternalDoOperation() override;
    void CameraStateChanged(Objects::Vector3<float>, Objects::Vector3<float>, Objects::Vector3<float>) override {}

    void InitPrinterData();
    bool SetPrinterParams();
    const PrinterInfo& printer() const { return mPrinter; }
    // The model's placement as the tool keeps it, in double precision: the world matrix it set
    // last, or the model's own when something else (the scale handle) has changed it since.
    PrintPlacement Placement();

private:
    struct Catalogue;

    // Puts the model at its placement followed by the world-space change.
    void Place(const PrintPlacement& change);
    // A uniform scale about the centre of the model's box (nothing for a factor of about 0).
    void ScaleAboutCentre(float factor);

    PrinterInfo mPrinter;
    KVX::Objects::AutoPtr<KVX::Graphics::ZVMRenderNode> mModel;
    KVX::Objects::AutoPtr<KVX::Objects::SharedMatrix> mSavedWorld;
    KVX::Objects::Threads::SpinMutex mTransformLock;
    std::unique_ptr<Catalogue> mCatalogue;
    Viewport* mConcreteViewport;
    SceneItemType mItemType;
    std::vector<std::string> mFolders;
    PrintJobFailureReport mSaveFailure;
    PrintPlacement mPlacement = IdentityPlacement();
};

} // namespace Graphics
} // namespace Zenthor
