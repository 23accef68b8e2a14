#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QString>

namespace Quarvel {
namespace Halvestra {
namespace UI {

class MainPanel;
class MainWindow;
class MainWindowPrivate;
class OverlayShape;

// Fade behaviour of a status notification; only passed through here, interpreted by the
// toolkit's message and notification bars.
enum ENotificationFadeOption : int
{
    NotificationFadeInOut = 0,
    NotificationFadeIn = 1,
    NotificationFadeOut = 2,
    NotificationNoFade = 3
};

// Frameless translucent dialog lying over the main window's client area. Its shape is what
// its layer widgets draw: clicks elsewhere reach the main window below.
class Layer : public QDialog
{
    Q_OBJECT
public:
    explicit Layer(MainWindow& window);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    // Keeps the layer's shape (and the area that takes input) to what it draws.
    OverlayShape& Shape() const { return *shape; }

private:
    MainWindow& window;
    OverlayShape* shape;
};

// Overlay widget mirroring the position, size and visibility of one target widget.
class LayerWidget : public QWidget
{
    Q_OBJECT
public:
    LayerWidget(Layer& layer, QWidget& target);
    LayerWidget(LayerWidget& parent, QWidget& target);
    LayerWidget* AddLayerWidget(QWidget& target);
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Asks the widgets drawn under the layer to repaint.
    void Update();

private:
    void Setup(QWidget& target);
    QWidget* target;
};

// A widget whose size hint is whatever was last set on it.
class LayoutBaseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LayoutBaseWidget(QWidget* parent = nullptr);
    void SetSizeHint(QSize size);
    QSize sizeHint() const override;

private:
    QSize hint;
};

// Base class of the application window: HUD layer, nested busy mode, document paths
// and the hooks that the host's window overrides.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainWindow() override;

    static MainWindow* FindMainWindow(QWidget& widget);
    // Where a window of the wanted (logical) size opens on a screen whose available area is
    // `available` (logical, as QScreen gives it) at `ratio` device pixels per logical pixel:
    // centred, no larger than the area, and inside the screen's device pixels too (the logical
    // area is rounded and may reach one device pixel past them).
    static QRect FitToScreen(const QSize& wanted, const QRect& available, qreal ratio);
    // The largest logical size whose device pixels stay within the available area.
    static QSize FittingSize(const QSize& available, qreal ratio);

    virtual Layer* HudLayer();
    virtual LayerWidget* AddHudLayerWidget(QWidget& target);
    virtual QRect GetClientRect() const;
    virtual void SetCurrentPath(const QString& path);
    virtual QString GetCurrentPath() const;
    virtual QString GetPreviousPath() const;
    virtual void OpenFile(const QString& path);
    virtual void ShowControls(bool show);
    virtual void SetBusyMode(bool busy);
    virtual bool IsInBusyMode();
    virtual bool IsInFullScreenMode();
    virtual MainPanel* GetActiveMainPanel() const;
    virtual void SetActiveMainPanel(MainPanel* panel);
    virtual bool IsDashboard() const;
    virtual void SetDashboard(bool dashboard);
    virtual bool IsFileOpened() const;
    virtual void UpdateStatus(const QString& text, ENotificationFadeOption fade, int duration, bool closable,
                              QObject* receiver, const char* member);
    virtual void UpdateStatus(QWidget* widget, ENotificationFadeOption fade, int duration, bool closable,
                              QObject* receiver, const char* member);
    virtual void TransitToMeshCanvas();
    virtual void TransitToDashboard();
    virtual void AddToRecentFileList(const QString& path, bool isNewFile);
    virtual void RemoveFromRecentFileList(const QString& path);
    virtual bool SignIn(QObject* receiver, bool silent);
    virtual void OnMeshSaved(const QString& path);

public slots:
    virtual void OnFeedback();
    virtual void OnLearnVideos();
    virtual void OnLearnGettingStarted();
    virtual void OnEngageForum();
    virtual void OnEngageResources();
    virtual void OnSamples();
    virtual void OnCheckForUpdates();
    virtual void OnAbout();
    virtual void OnUpdateExportText(const QString& text);

protected:
    virtual void EnterBusyMode();
    virtual void ExitBusyMode();

public:
    virtual void SetFullScreenMode(bool fullScreen);

    void ShowMinimized();
    void ShowMaximized();
    void ShowNormal();
    void SetFileToOpenAfterTransitIn(bool open, const QString& path);
    bool GetFileToOpenAfterTransitIn(QString& path) const;

public slots:
    void OnMeshCanvas(bool triggered);
    void OnDashboard(bool triggered);

signals:
    void SyncStatesStarted();
    void SyncStatesFinished();
    void SignInFailed();
    void MRUNewEntryAdded(const QString& filePath, bool isNewFile, bool ignoreExistance);
    void MeshSaved(const QString& filePath);

private:
    MainWindowPrivate* d_ptr;
    Q_DISABLE_COPY(MainWindow)
};

} // namespace UI
} // namespace Halvestra
} // namespace Quarvel
