// The edit workspace's survey points: labelled markers clicked onto the model, each with an
// optional real-world reference coordinate; Apply fits the model onto the references.
#pragma once

#include "editcommand.h"

#include "objects/Vector.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QDialog;
class QPushButton;
class Ui_SurveyPointDialog;
class Ui_SurveyPointFlyout;

namespace Zenthor::Graphics {
class ICameraController;
class IPointSelectionTool;
} // namespace Zenthor::Graphics
namespace Quarvel::Halvestra::Tarnquist::UiWidget {
class SurveyPointWidget;
}

namespace Quarvel::Veskaro::EditWorkspace {

using SurveyPointWidget = Quarvel::Halvestra::Tarnquist::UiWidget::SurveyPointWidget;

class SurveyPointDialog : public QWidget
{
    Q_OBJECT
public:
    explicit SurveyPointDialog(QWidget* parent = nullptr);
    ~SurveyPointDialog() override;

    bool removalFlag() const { return mRemove; }
    std::wstring getLabel() const;
    void setLabel(std::wstring label);
    Zenthor::Objects::Vector3<float> getRefCoordinate() const;
    void setRefCoordinate(const Zenthor::Objects::Vector3<float>& coordinate);
    QPushButton* RemoveButton() const;
    QPushButton* ApplyButton() const;

public slots:
    void removeButtonClicked();
    void onResetValues();

private:
    Ui_SurveyPointDialog* ui = nullptr;
    bool mRemove = false;
    Zenthor::Objects::Vector3<float> mReset;
};

class SurveyPointFlyout : public QWidget
{
    Q_OBJECT
public:
    explicit SurveyPointFlyout(QWidget* parent = nullptr);
    ~SurveyPointFlyout() override;

private:
    Ui_SurveyPointFlyout* ui = nullptr;
};

class SurveyPointCommand : public EditFlyoutCommand
{
    Q_OBJECT
public:
    // Runs the point dialog modally; answers 1 accepted, 0 rejected. Replaceable for tests.
    using DialogRunner = std::function<int(QDialog& frame, SurveyPointDialog& dialog)>;
#ifdef MW_TEST_AIDS
    static void SetDialogRunner(DialogRunner runner);
#endif

    explicit SurveyPointCommand(WorkspacePluginEdit* plugin);
    ~SurveyPointCommand() override;

    void onSafeBegin() override;
    void onSafeFinalize() override;
    bool mousePressEvent(QMouseEvent* event) override;

    // Adds a point at a model hit (world coordinates) with its marker, as a click does; returns its label.
    std::wstring addPointAt(const Zenthor::Objects::Vector3<float>& hit, const Zenthor::Objects::Vector3<float>& normal);
    // The next free "Point N" label; the counter moves past labels the model holds.
    std::wstring nextPointLabel();
    // The accepted dialog's edit of a point: false (point and marker unchanged) when another point holds the label.
    bool applyPointEdit(const std::wstring& label, const std::wstring& newLabel,
                        const Zenthor::Objects::Vector3<float>& reference);
    void removePoint(const std::wstring& label);
    const std::map<std::wstring, std::shared_ptr<SurveyPointWidget>>& markers() const { return mMarkers; }
    int counter() const { return mCounter; }

public slots:
    bool onExecute(bool checked) override;
    bool onExecute() { return onExecute(false); }
    void onStateChanged() override;
    virtual void onSurveyPointChanged(std::wstring label, QPoint pos);

private:
    SurveyPointCommand(SurveyPointFlyout* content, WorkspacePluginEdit* plugin);
    bool sanityCheck() const;
    std::shared_ptr<SurveyPointWidget> makeMarker(const std::wstring& label,
                                                  const Zenthor::Objects::Vector3<float>& position);

    int mCounter = 0;
    SurveyPointFlyout* mFlyout = nullptr;
    Zenthor::Graphics::ICameraController* mCamera = nullptr;
    Zenthor::Graphics::IPointSelectionTool* mPickTool = nullptr;
    std::map<std::wstring, std::shared_ptr<SurveyPointWidget>> mMarkers;
    Zenthor::Objects::Vector3<float> mLastPoint;
};

} // namespace Quarvel::Veskaro::EditWorkspace
