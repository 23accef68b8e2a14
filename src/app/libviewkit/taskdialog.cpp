#include "taskdialog_p.h"

#include "util.h"

#include "app/libuiresources/Strings.h"
#include "app/libuiresources/Styles.h"
#include "mainwindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>

#include <cmath>

VIEWKIT_NAMESPACE_BEGIN

namespace String = Quarvel::Halvestra::Tarnquist::Application::Resource::String;
using Quarvel::Halvestra::Tarnquist::Application::Resource::Styles;

const QString TaskDialog::OBJECT_NAME = QStringLiteral("taskdialog");
const QString TaskDialog::BUTTON1_OBJECT_NAME = QStringLiteral("button1");
const QString TaskDialog::BUTTON2_OBJECT_NAME = QStringLiteral("button2");
const QString TaskDialog::BUTTON3_OBJECT_NAME = QStringLiteral("button3");

namespace {

QFont MainFont(int pixelSize)
{
    QFont font(Styles::Instance()->Font()->MainFontFamily());
    font.setPixelSize(pixelSize);
    return font;
}

TaskDialog::RunFunction& RunStep()
{
    static TaskDialog::RunFunction run;
    return run;
}

// The widest a dialog grows, and the room it leaves to the window's edges.
constexpr int kWidestDialog = 800;
constexpr int kRoomToTheWindow = 24;

// Lays text out in lines no wider than width, breaking at word boundaries where it can and
// anywhere in a word too long for a line (a path); each newline starts a line. Its height, and
// in widest the longest line's width.
qreal LayOut(QTextLayout& layout, int width, Qt::Alignment alignment, qreal* widest = nullptr)
{
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal y = 0, longest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        longest = qMax(longest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (widest) *widest = longest;
    return y;
}

QString Lines(const QString& text) { return QString(text).replace(QLatin1Char('\n'), QChar::LineSeparator); }

// The size text takes wrapped within width (empty text takes none).
QSize WrappedSize(const QString& text, const QFont& font, int width)
{
    if (text.isEmpty()) return QSize();
    QTextLayout layout(Lines(text), font);
    qreal widest = 0;
    const qreal height = LayOut(layout, width, Qt::AlignLeft, &widest);
    return QSize(int(std::ceil(widest)), int(std::ceil(height)));
}

// Draws text wrapped within rect, as WrappedSize measured it, aligned in it as asked.
void DrawWrapped(QPainter& painter, const QRect& rect, Qt::Alignment alignment, const QString& text, const QFont& font)
{
    QTextLayout layout(Lines(text), font);
    const qreal height = LayOut(layout, rect.width(), alignment);
    qreal top = rect.top();
    if (alignment & Qt::AlignVCenter)
        top += (rect.height() - height) / 2;
    else if (alignment & Qt::AlignBottom)
        top += rect.height() - height;
    layout.draw(&painter, QPointF(rect.left(), top));
}

} // namespace

TaskDialogPrivate::TaskDialogPrivate()
{
    const auto* fonts = Styles::Instance()->Font();
    titleFont = MainFont(fonts->FontPixelSize16Value(true, QString()));
    subtitleFont = MainFont(fonts->FontPixelSize14Value(true, QString()));
    messageFont = MainFont(fonts->FontPixelSize14Value(true, QString()));
    closeMarkFont = MainFont(fonts->FontPixelSize16Value(true, QString()));
    headerGradient.setColorAt(0.0, QColor(0, 204, 255, 50));
    headerGradient.setColorAt(0.35, QColor(0, 116, 232, 100));
    headerGradient.setColorAt(0.5, QColor(0, 75, 151, 150));
    headerGradient.setColorAt(0.65, QColor(0, 116, 232, 100));
    headerGradient.setColorAt(1.0, QColor(0, 204, 255, 50));
}

TaskDialogPrivate::~TaskDialogPrivate() = default;

int TaskDialogPrivate::GetDialogResult(EDialogButton button)
{
    switch (button) {
    case DialogButtonClose:
    case DialogButtonOk:
    case DialogButtonFix:
        return DialogResultAccepted;
    case DialogButtonCancel:
        return DialogResultCancelled;
    case DialogButtonYes:
        return DialogResultYes;
    case DialogButtonNo:
        return DialogResultNo;
    }
    return DialogResultNone;
}

QList<EDialogButton> TaskDialogPrivate::GetButtonList(EDialogButtons buttons)
{
    switch (buttons) {
    case DialogButtonsClose:
        return {DialogButtonClose};
    case DialogButtonsOk:
        return {DialogButtonOk};
    case DialogButtonsNoYes:
        return {DialogButtonNo, DialogButtonYes};
    case DialogButtonsCancelNoYes:
        return {DialogButtonCancel, DialogButtonNo, DialogButtonYes};
    case DialogButtonsCancelOk:
        return {DialogButtonCancel, DialogButtonOk};
    case DialogButtonsCancelFix:
        return {DialogButtonCancel, DialogButtonFix};
    }
    return {};
}

void TaskDialogPrivate::GetIconByType()
{
    QString path;
    switch (iconType) {
    case DialogIconError:
    case DialogIconCritical:
        path = QStringLiteral(":/images/message_box_error.png");
        break;
    case DialogIconExclamation:
    case DialogIconWarning:
        path = QStringLiteral(":/images/message_box_exclamation.png");
        break;
    case DialogIconInformation:
        path = QStringLiteral(":/images/message_box_info.png");
        break;
    case DialogIconQuestion:
        path = QStringLiteral(":/images/message_box_question.png");
        break;
    default:
        return;
    }
    iconPixmap = QPixmap(path);
}

struct TaskDialog::Setup
{
    Setup(QString title_, QString message_, QString subtitle_, QWidget* content_, EDialogButtons buttons_,
          bool hasIcon_ = false, EDialogIcon icon_ = DialogIconNone, bool hasAlignment_ = false,
          Qt::Alignment alignment_ = Qt::AlignCenter, QList<SIconButton> iconButtons_ = {})
        : title(title_), message(message_), subtitle(subtitle_), content(content_), buttons(buttons_),
          hasIcon(hasIcon_), icon(icon_), hasAlignment(hasAlignment_), alignment(alignment_),
          iconButtons(iconButtons_)
    {
    }

    QString title;
    QString message;
    QString subtitle;
    QWidget* content;
    EDialogButtons buttons;
    bool hasIcon;
    EDialogIcon icon;
    bool hasAlignment;
    Qt::Alignment alignment;
    QList<SIconButton> iconButtons;
};

TaskDialog::TaskDialog(TaskDialogPrivate* d, const Setup& s, QWidget* parent) : SDialog(parent), td_ptr(d)
{
    td_ptr->title = s.title;
    td_ptr->message = s.message;
    td_ptr->subtitle = s.subtitle;
    td_ptr->buttonSet = s.buttons;
    td_ptr->iconButtons = s.iconButtons;
    if (s.hasAlignment)
        td_ptr->titleAlignment = s.alignment;
    if (s.content) {
        s.content->setParent(this);
        td_ptr->contentWidget = s.content;
    }
    if (s.hasIcon) {
        td_ptr->iconType = s.icon;
        td_ptr->GetIconByType();
    }
    TaskDialog::InitParams();
}

// Public constructors create their private part; the protected twins adopt the one given.
TaskDialog::TaskDialog(QString title, EDialogButtons buttons, EDialogIcon icon, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, buttons, icon, parent)
{
}

TaskDialog::TaskDialog(QString title, EDialogButtons buttons, EDialogIcon icon, Qt::Alignment titleAlignment,
                       QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, buttons, icon, titleAlignment, parent)
{
}

TaskDialog::TaskDialog(QString title, EDialogButtons buttons, EDialogIcon icon, QList<SIconButton> iconButtons,
                       QWidget* parent)
    : TaskDialog(new TaskDialogPrivate, Setup{title, {}, {}, nullptr, buttons, true, icon, false, Qt::AlignCenter,
                                              iconButtons},
                 parent)
{
}

TaskDialog::TaskDialog(QString title, QString message, EDialogButtons buttons, EDialogIcon icon, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, message, buttons, icon, parent)
{
}

TaskDialog::TaskDialog(QString title, QString message, EDialogButtons buttons, EDialogIcon icon,
                       QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, message, buttons, icon, iconButtons, parent)
{
}

TaskDialog::TaskDialog(QString title, QString message, QString subtitle, EDialogButtons buttons, EDialogIcon icon,
                       QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, message, subtitle, buttons, icon, parent)
{
}

TaskDialog::TaskDialog(QString title, QString message, QString subtitle, EDialogButtons buttons, EDialogIcon icon,
                       QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, message, subtitle, buttons, icon, iconButtons, parent)
{
}

TaskDialog::TaskDialog(QWidget* content, EDialogButtons buttons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, content, buttons, parent)
{
}

TaskDialog::TaskDialog(QString title, QWidget* content, EDialogButtons buttons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, content, buttons, parent)
{
}

TaskDialog::TaskDialog(QString title, QString message, QWidget* content, EDialogButtons buttons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, message, content, buttons, parent)
{
}

TaskDialog::TaskDialog(QString title, QString message, QString subtitle, QWidget* content, EDialogButtons buttons,
                       QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, message, subtitle, content, buttons, parent)
{
}

TaskDialog::TaskDialog(QWidget* content, EDialogButtons buttons, QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, content, buttons, iconButtons, parent)
{
}

TaskDialog::TaskDialog(QString title, QWidget* content, EDialogButtons buttons, QList<SIconButton> iconButtons,
                       QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, content, buttons, iconButtons, parent)
{
}

TaskDialog::TaskDialog(QString title, QString message, QWidget* content, EDialogButtons buttons,
                       QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, message, content, buttons, iconButtons, parent)
{
}

TaskDialog::TaskDialog(QString title, QString message, QString subtitle, QWidget* content, EDialogButtons buttons,
                       QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, title, message, subtitle, content, buttons, iconButtons, parent)
{
}

TaskDialog::TaskDialog(EDialogButtons buttons, QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(*new TaskDialogPrivate, buttons, iconButtons, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, EDialogButtons buttons, EDialogIcon icon,
                       QWidget* parent)
    : TaskDialog(&d, Setup{title, {}, {}, nullptr, buttons, true, icon}, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, EDialogButtons buttons, EDialogIcon icon,
                       Qt::Alignment titleAlignment, QWidget* parent)
    : TaskDialog(&d, Setup{title, {}, {}, nullptr, buttons, true, icon, true, titleAlignment}, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QString message, EDialogButtons buttons,
                       EDialogIcon icon, QWidget* parent)
    : TaskDialog(&d, Setup{title, message, {}, nullptr, buttons, true, icon}, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QString message, EDialogButtons buttons,
                       EDialogIcon icon, QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(&d, Setup{title, message, {}, nullptr, buttons, true, icon, false, Qt::AlignCenter, iconButtons},
                 parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QString message, QString subtitle,
                       EDialogButtons buttons, EDialogIcon icon, QWidget* parent)
    : TaskDialog(&d, Setup{title, message, subtitle, nullptr, buttons, true, icon}, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QString message, QString subtitle,
                       EDialogButtons buttons, EDialogIcon icon, QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(&d,
                 Setup{title, message, subtitle, nullptr, buttons, true, icon, false, Qt::AlignCenter, iconButtons},
                 parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QWidget* content, EDialogButtons buttons, QWidget* parent)
    : TaskDialog(&d, Setup{{}, {}, {}, content, buttons}, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QWidget* content, EDialogButtons buttons,
                       QWidget* parent)
    : TaskDialog(&d, Setup{title, {}, {}, content, buttons}, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QString message, QWidget* content,
                       EDialogButtons buttons, QWidget* parent)
    : TaskDialog(&d, Setup{title, message, {}, content, buttons}, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QString message, QString subtitle, QWidget* content,
                       EDialogButtons buttons, QWidget* parent)
    : TaskDialog(&d, Setup{title, message, subtitle, content, buttons}, parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QWidget* content, EDialogButtons buttons,
                       QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(&d, Setup{{}, {}, {}, content, buttons, false, DialogIconNone, false, Qt::AlignCenter, iconButtons},
                 parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QWidget* content, EDialogButtons buttons,
                       QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(&d,
                 Setup{title, {}, {}, content, buttons, false, DialogIconNone, false, Qt::AlignCenter, iconButtons},
                 parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QString message, QWidget* content,
                       EDialogButtons buttons, QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(&d,
                 Setup{title, message, {}, content, buttons, false, DialogIconNone, false, Qt::AlignCenter,
                       iconButtons},
                 parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, QString title, QString message, QString subtitle, QWidget* content,
                       EDialogButtons buttons, QList<SIconButton> iconButtons, QWidget* parent)
    : TaskDialog(&d,
                 Setup{title, message, subtitle, content, buttons, false, DialogIconNone, false, Qt::AlignCenter,
                       iconButtons},
                 parent)
{
}

TaskDialog::TaskDialog(TaskDialogPrivate& d, EDialogButtons buttons, QList<SIconButton> iconButtons,
                       QWidget* parent)
    : TaskDialog(&d, Setup{{}, {}, {}, nullptr, buttons, false, DialogIconNone, false, Qt::AlignCenter, iconButtons},
                 parent)
{
}

TaskDialog::~TaskDialog()
{
    delete td_ptr;
}

void TaskDialog::SetTitle(QString title)
{
    td_ptr->title = title;
}

QString TaskDialog::Title() const
{
    return td_ptr->title;
}

QString TaskDialog::Message() const
{
    return td_ptr->message;
}

void TaskDialog::SetSubtitle(QString subtitle)
{
    td_ptr->subtitle = subtitle;
}

void TaskDialog::SetMessage(QString message)
{
    td_ptr->message = message;
}

void TaskDialog::SetCenterToMainWindow(bool center)
{
    td_ptr->centerToMainWindow = center;
}

void TaskDialog::SetMovable(bool movable)
{
    td_ptr->movable = movable;
}

void TaskDialog::AddWidget(QWidget* widget)
{
    if (!widget || widget == td_ptr->contentWidget)
        return;
    delete td_ptr->contentWidget.data();
    widget->setParent(this);
    td_ptr->contentWidget = widget;
}

void TaskDialog::EnableButton(int index, bool enabled)
{
    if (index < 0 || index >= td_ptr->buttons.size())
        return;
    td_ptr->buttons[index]->setEnabled(enabled);
}

int TaskDialog::DialogResult() const
{
    return td_ptr->result;
}

QList<QPushButton*> TaskDialog::Buttons() const
{
    return td_ptr->buttons;
}

QWidget* TaskDialog::ContentWidget() const
{
    return td_ptr->contentWidget;
}

QRect TaskDialog::TitleRect() const
{
    return td_ptr->titleRect;
}

QRect TaskDialog::SubtitleRect() const
{
    return td_ptr->subtitleRect;
}

QRect TaskDialog::MessageRect() const
{
    return td_ptr->messageRect;
}

QRect TaskDialog::IconRect() const
{
    return td_ptr->iconRect;
}

QRect TaskDialog::CloseMarkRect() const
{
    return td_ptr->closeMarkRect;
}

QRect TaskDialog::HeaderRect() const
{
    return td_ptr->headerRect;
}

bool TaskDialog::HeaderHighlighted() const
{
    return td_ptr->headerHighlighted;
}

EDialogIcon TaskDialog::IconType() const
{
    return td_ptr->iconType;
}

void TaskDialog::InitParams()
{
    SetWindowTitle(QStringLiteral("task dialog"));
    setObjectName(OBJECT_NAME);
    setAttribute(Qt::WA_MouseTracking);
    // The translucent background is the dialog base's, which leaves it off on a display that
    // cannot blend it.
    setSizePolicy(td_ptr->sizePolicy, td_ptr->sizePolicy);
    CreateButtons();
    connect(this, &TaskDialog::CloseDialog, this, &QDialog::reject);
    SetShadow(true, 15, QPointF(0, 0), 0.65, QColor(192, 192, 192));
}

void TaskDialog::CreateButtons()
{
    const QList<EDialogButton> kinds = TaskDialogPrivate::GetButtonList(td_ptr->buttonSet);
    for (int i = 0; i < kinds.size(); ++i)
        td_ptr->buttons.append(CreateButton(kinds[i], i + 1));
}

namespace {

QString DefaultText(EDialogButton button)
{
    switch (button) {
    case DialogButtonClose:
        return String::CLOSE_BUTTON_TEXT;
    case DialogButtonOk:
        return String::OK_BUTTON_TEXT;
    case DialogButtonCancel:
        return String::CANCEL_BUTTON_TEXT;
    case DialogButtonYes:
        return String::YES_BUTTON_TEXT;
    case DialogButtonNo:
        return String::NO_BUTTON_TEXT;
    case DialogButtonFix:
        return String::FIX_BUTTON_TEXT;
    }
    return QString();
}

} // namespace

QPushButton* TaskDialog::CreateButton(EDialogButton button, int position)
{
    auto* pushButton = new QPushButton(this);
    pushButton->setStyleSheet(Styles::Instance()->DialogButtonSheet());
    pushButton->setAttribute(Qt::WA_MouseTracking);
    static const QString* const names[] = {&BUTTON1_OBJECT_NAME, &BUTTON2_OBJECT_NAME, &BUTTON3_OBJECT_NAME};
    if (position >= 1 && position <= 3)
        pushButton->setObjectName(*names[position - 1]);

    const int entry = position - 1;
    const bool hasEntry = entry >= 0 && entry < td_ptr->iconButtons.size();
    const SIconButton custom = hasEntry ? td_ptr->iconButtons[entry] : SIconButton();
    pushButton->setText(custom.text.isEmpty() ? DefaultText(button) : custom.text);
    QPixmap picture;
    if (!custom.icon.isEmpty())
        picture = QPixmap(custom.icon);
    else if (custom.text.isEmpty())
        picture = GetButtonIcon(button);
    if (!picture.isNull()) {
        pushButton->setIcon(QIcon(picture));
        pushButton->setIconSize(picture.size());
    }
    connect(pushButton, &QPushButton::clicked, this, &TaskDialog::OnButtonClicked);
    return pushButton;
}

QPixmap TaskDialog::GetButtonIcon(EDialogButton button)
{
    switch (button) {
    case DialogButtonClose:
    case DialogButtonCancel:
        return QPixmap(QStringLiteral(":/images/issue_ignore.png"));
    case DialogButtonOk:
    case DialogButtonYes:
        return QPixmap(QStringLiteral(":/images/message_box_button_yes.png"));
    case DialogButtonNo:
        return QPixmap(QStringLiteral(":/images/message_box_button_no.png"));
    case DialogButtonFix:
        return QPixmap(QStringLiteral(":/images/issue_fix.png"));
    }
    return QPixmap();
}

int TaskDialog::TextWidthLimit(int besideText)
{
    // Within the window the dialog is centred on (else its screen), and never wider than reads well.
    QRect area;
    if (Quarvel::Halvestra::UI::MainWindow* main = Quarvel::Halvestra::UI::MainWindow::FindMainWindow(*this))
        area = main->geometry();
    else if (QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen())
        area = shown->availableGeometry();
    const int dialog = qMin(kWidestDialog, area.isEmpty() ? kWidestDialog : area.width() - 2 * kRoomToTheWindow);
    const int m = TaskDialogPrivate::ShadowMargin;
    return qMax(dialog - 2 * m - 2 * td_ptr->sideMargin - besideText, 120);
}

QSize TaskDialog::GetTextSize()
{
    TaskDialogPrivate& d = *td_ptr;
    int pw = 0, ph = 0, gap = 0;
    const bool iconCounts = d.iconType != DialogIconNone && !d.title.isEmpty();
    if (iconCounts && d.iconPixmap.width() > 0) {
        pw = d.iconPixmap.width();
        ph = d.iconPixmap.height();
        gap = d.itemGap;
    }
    // Every text wraps within the room the window leaves.
    const int limit = TextWidthLimit(pw + gap);
    const QSize titleSize = WrappedSize(d.title, d.titleFont, limit);
    const QSize subSize = WrappedSize(d.subtitle, d.subtitleFont, limit);
    const QSize msgSize = WrappedSize(d.message, d.messageFont, limit);
    const int titleW = titleSize.width(), titleH = titleSize.height();
    const int subW = subSize.width(), subH = subSize.height();
    const int msgW = msgSize.width(), msgH = msgSize.height();
    const bool hasSubtitle = !d.subtitle.isEmpty();
    const bool hasMessage = !d.message.isEmpty();

    const int textWidth = qMax(titleW, qMax(subW, msgW));
    const int textHeight = titleH + (hasSubtitle ? subH + d.lineGap : 0) + (hasMessage ? msgH + d.lineGap : 0);

    const int width = qMax(textWidth + pw + gap + 2 * d.sideMargin, d.minimumWidth);
    const int height =
        qMax(textHeight + d.topMargin + d.lineGap + d.topMargin + d.buttonHeight, d.minimumHeight);

    const int left = d.sideMargin + pw + gap;
    const int textRight = width - d.sideMargin;
    const int titleHeight = (hasSubtitle || hasMessage) ? titleH : height - 120;
    d.titleRect = QRect(left, d.topMargin, textRight - left, titleHeight);
    d.subtitleRect = QRect(left, d.titleRect.top() + d.titleRect.height() + d.lineGap - 1, textRight - left, subH);
    d.messageRect =
        QRect(left, d.subtitleRect.top() + d.subtitleRect.height() + d.lineGap - 1, textRight - left, msgH);
    if (iconCounts)
        d.iconRect = QRect(d.sideMargin, d.titleRect.top() + (d.titleRect.height() - ph) / 2, pw, ph);
    else
        d.iconRect = QRect();
    return QSize(width, height);
}

void TaskDialog::ResizeDialog()
{
    if (td_ptr->contentWidget) {
        if (!td_ptr->title.isEmpty())
            ResizeWidgetWithTextDialog();
        else
            ResizeWidgetOnlyDialog();
    } else {
        ResizeTextOnlyDialog();
    }
}

void TaskDialog::ResizeTextOnlyDialog()
{
    const QSize text = GetTextSize();
    const int m = TaskDialogPrivate::ShadowMargin;
    resize(text.width() + 2 * m, text.height() + 2 * m);
    td_ptr->headerGradient.setStart(0, 0);
    td_ptr->headerGradient.setFinalStop(text.width(), td_ptr->headerHeight);
}

void TaskDialog::ResizeWidgetOnlyDialog()
{
    QWidget* content = td_ptr->contentWidget;
    if (!content)
        return;
    const int m = TaskDialogPrivate::ShadowMargin;
    resize(content->width() + 2 * m, content->height() + td_ptr->lineGap + td_ptr->buttonHeight + 2 * m);
    content->move(m, m);
}

void TaskDialog::ResizeWidgetWithTextDialog()
{
    QWidget* content = td_ptr->contentWidget;
    if (!content)
        return;
    const QSize text = GetTextSize();
    const int m = TaskDialogPrivate::ShadowMargin;
    const int cw = content->width(), ch = content->height();
    resize(qMax(text.width(), cw) + 2 * m, text.height() + ch - td_ptr->lineGap + 2 * m);
    const int x = text.width() > cw ? m + (text.width() - cw) / 2 : m;
    const int below = td_ptr->lineGap + td_ptr->topMargin + td_ptr->buttonHeight;
    content->move(x, m + text.height() - below);
}

void TaskDialog::AdjustSize()
{
    TaskDialogPrivate& d = *td_ptr;
    const int n = d.buttons.size();
    if (n == 0)
        return;
    const int m = TaskDialogPrivate::ShadowMargin;
    const int body = width() - 2 * m;
    const int bw = (body - d.itemGap * (n - 1)) / n;
    // One button never uses the step, so n - 1 is never a divisor then.
    const double step = n > 1 ? bw + double(body - n * bw) / (n - 1) : 0.0;
    double x = m;
    for (QPushButton* button : d.buttons) {
        button->setGeometry(int(x), height() - m - d.buttonHeight, bw, d.buttonHeight);
        x += step;
    }
    const QRect mark = QFontMetrics(d.closeMarkFont).boundingRect(QStringLiteral("X"));
    d.closeMarkRect = QRect(body - 2 * mark.width(), (d.headerHeight - mark.height()) / 2, mark.width(), mark.height());
    d.headerRect = QRect(0, 0, body, d.headerHeight);
}

bool TaskDialog::MouseOnHeader(QPoint pos) const
{
    const int m = TaskDialogPrivate::ShadowMargin;
    return td_ptr->movable && pos.y() >= m && pos.y() <= m + td_ptr->headerHeight && pos.x() >= m &&
           pos.x() <= width() - m;
}

void TaskDialog::OnButtonClicked()
{
    QObject* source = sender();
    if (!source)
        return;
    const QString name = source->objectName();
    int index = -1;
    if (name == BUTTON1_OBJECT_NAME)
        index = 0;
    else if (name == BUTTON2_OBJECT_NAME)
        index = 1;
    else if (name == BUTTON3_OBJECT_NAME)
        index = 2;
    if (index < 0 || !td_ptr->buttons.contains(qobject_cast<QPushButton*>(source)))
        return;
    const QList<EDialogButton> kinds = TaskDialogPrivate::GetButtonList(td_ptr->buttonSet);
    if (index >= kinds.size())
        return;
    const EDialogButton kind = kinds[index];
    td_ptr->result = TaskDialogPrivate::GetDialogResult(kind);
    if (kind == DialogButtonOk || kind == DialogButtonYes || kind == DialogButtonFix)
        accept();
    else
        reject();
}

void TaskDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int m = TaskDialogPrivate::ShadowMargin;
    const QPoint body = event->pos() - QPoint(m, m);
    if (td_ptr->closeMarkRect.contains(body)) {
        td_ptr->result = DialogResultCancelled;
        emit CloseDialog();
        return;
    }
    if (MouseOnHeader(event->pos())) {
        td_ptr->dragging = true;
        td_ptr->lastGlobalPos = event->globalPos();
    }
}

void TaskDialog::mouseReleaseEvent(QMouseEvent*)
{
    td_ptr->dragging = false;
}

void TaskDialog::mouseMoveEvent(QMouseEvent* event)
{
    const int m = TaskDialogPrivate::ShadowMargin;
    const bool onHeader = MouseOnHeader(event->pos());
    if (onHeader != td_ptr->headerHighlighted) {
        td_ptr->headerHighlighted = onHeader;
        update();
    }
    const bool onMark = td_ptr->closeMarkRect.contains(event->pos() - QPoint(m, m));
    setCursor(td_ptr->headerHighlighted && !onMark ? Qt::SizeAllCursor : Qt::ArrowCursor);
    if (td_ptr->dragging) {
        if (event->buttons() & Qt::LeftButton) {
            move(pos() + event->globalPos() - td_ptr->lastGlobalPos);
            td_ptr->lastGlobalPos = event->globalPos();
        } else {
            td_ptr->dragging = false;
        }
    }
}

void TaskDialog::leaveEvent(QEvent* event)
{
    td_ptr->dragging = false;
    td_ptr->headerHighlighted = false;
    update();
    SDialog::leaveEvent(event);
}

void TaskDialog::paintEvent(QPaintEvent*)
{
    const TaskDialogPrivate& d = *td_ptr;
    const int m = TaskDialogPrivate::ShadowMargin;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(m, m);
    // The card under the text and the buttons, the band between them included.
    painter.fillRect(QRect(0, 0, width() - 2 * m, height() - 2 * m), d.bodyColor);

    QColor markColor = d.closeMarkColor;
    if (d.headerHighlighted) {
        painter.fillRect(d.headerRect, QBrush(d.headerGradient));
        markColor = Qt::white;
    }
    painter.setPen(markColor);
    painter.setFont(d.closeMarkFont);
    painter.drawText(d.closeMarkRect, QStringLiteral("X"));

    if (!d.title.isEmpty()) {
        painter.setPen(d.titleColor);
        DrawWrapped(painter, d.titleRect, d.titleAlignment, d.title, d.titleFont);
    }
    if (!d.subtitle.isEmpty()) {
        painter.setPen(d.subtitleColor);
        DrawWrapped(painter, d.subtitleRect, Qt::AlignCenter, d.subtitle, d.subtitleFont);
    }
    if (!d.message.isEmpty()) {
        painter.setPen(d.messageColor);
        DrawWrapped(painter, d.messageRect, Qt::AlignCenter, d.message, d.messageFont);
    }
    if (d.iconType != DialogIconNone && !d.title.isEmpty())
        painter.drawPixmap(d.iconRect, d.iconPixmap);
}

void TaskDialog::showEvent(QShowEvent* event)
{
    ResizeDialog();
    AdjustSize();
    Quarvel::Halvestra::UI::MainWindow* main =
        td_ptr->centerToMainWindow ? Quarvel::Halvestra::UI::MainWindow::FindMainWindow(*this) : nullptr;
    if (!main) {
        // Not centred: the standard dialog placement.
        QDialog::showEvent(event);
        return;
    }
    const QRect g = main->geometry();
    move((g.left() + g.right()) / 2 - width() / 2, (g.top() + g.bottom()) / 2 - height() / 2);
}

// Message box functions.

void TaskDialog::SetRunFunction(RunFunction run)
{
    RunStep() = std::move(run);
}

int TaskDialog::Run(TaskDialog* dialog)
{
    if (!dialog)
        return DialogResultNone;
    // The parent may die in the nested loop and take the dialog with it.
    QPointer<TaskDialog> guard(dialog);
    int result = DialogResultNone;
    if (RunStep()) {
        result = RunStep()(*dialog);
    } else {
        dialog->exec();
        result = guard ? guard->DialogResult() : DialogResultNone;
    }
    delete guard.data();
    return result;
}

int TaskDialog::ShowMessageBox(TaskDialog* dialog)
{
    return Run(dialog);
}

int TaskDialog::ShowMessage(QWidget* parent, QString title)
{
    return Run(new TaskDialog(title, DialogButtonsOk, DialogIconNone, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, buttons, DialogIconNone, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, EDialogButtons buttons, EDialogIcon icon)
{
    return Run(new TaskDialog(title, buttons, icon, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, EDialogButtons buttons, EDialogIcon icon,
                            const QList<SIconButton>& iconButtons)
{
    return Run(new TaskDialog(title, buttons, icon, iconButtons, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, QString message)
{
    return Run(new TaskDialog(title, message, DialogButtonsOk, DialogIconNone, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, message, buttons, DialogIconNone, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons,
                            EDialogIcon icon)
{
    return Run(new TaskDialog(title, message, buttons, icon, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons,
                            EDialogIcon icon, const QList<SIconButton>& iconButtons)
{
    return Run(new TaskDialog(title, message, buttons, icon, iconButtons, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, QString message, QString subtitle)
{
    return Run(new TaskDialog(title, message, subtitle, DialogButtonsOk, DialogIconNone, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, QString message, QString subtitle,
                            EDialogButtons buttons)
{
    return Run(new TaskDialog(title, message, subtitle, buttons, DialogIconNone, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, QString message, QString subtitle,
                            EDialogButtons buttons, EDialogIcon icon)
{
    return Run(new TaskDialog(title, message, subtitle, buttons, icon, parent));
}

int TaskDialog::ShowMessage(QWidget* parent, QString title, QString message, QString subtitle,
                            EDialogButtons buttons, EDialogIcon icon, const QList<SIconButton>& iconButtons)
{
    return Run(new TaskDialog(title, message, subtitle, buttons, icon, iconButtons, parent));
}

int TaskDialog::ShowErrorMessage(QWidget* parent, QString title)
{
    return Run(new TaskDialog(title, DialogButtonsOk, DialogIconError, parent));
}

int TaskDialog::ShowErrorMessage(QWidget* parent, QString title, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, buttons, DialogIconError, parent));
}

int TaskDialog::ShowErrorMessage(QWidget* parent, QString title, QString message)
{
    return Run(new TaskDialog(title, message, DialogButtonsOk, DialogIconError, parent));
}

int TaskDialog::ShowErrorMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, message, buttons, DialogIconError, parent));
}

int TaskDialog::ShowWarningMessage(QWidget* parent, QString title)
{
    return Run(new TaskDialog(title, DialogButtonsOk, DialogIconWarning, parent));
}

int TaskDialog::ShowWarningMessage(QWidget* parent, QString title, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, buttons, DialogIconWarning, parent));
}

int TaskDialog::ShowWarningMessage(QWidget* parent, QString title, QString message)
{
    return Run(new TaskDialog(title, message, DialogButtonsOk, DialogIconWarning, parent));
}

int TaskDialog::ShowWarningMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, message, buttons, DialogIconWarning, parent));
}

int TaskDialog::ShowQuestionMessage(QWidget* parent, QString title)
{
    return Run(new TaskDialog(title, DialogButtonsOk, DialogIconQuestion, parent));
}

int TaskDialog::ShowQuestionMessage(QWidget* parent, QString title, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, buttons, DialogIconQuestion, parent));
}

int TaskDialog::ShowQuestionMessage(QWidget* parent, QString title, QString message)
{
    return Run(new TaskDialog(title, message, DialogButtonsOk, DialogIconQuestion, parent));
}

int TaskDialog::ShowQuestionMessage(QWidget* parent, QString title, QString message, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, message, buttons, DialogIconQuestion, parent));
}

int TaskDialog::ShowWidgetWithMessage(QWidget* parent, QString title, QWidget* content)
{
    return Run(new TaskDialog(title, content, DialogButtonsOk, parent));
}

int TaskDialog::ShowWidgetWithMessage(QWidget* parent, QString title, QWidget* content, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, content, buttons, parent));
}

int TaskDialog::ShowWidgetWithMessage(QWidget* parent, QString title, QString message, QWidget* content)
{
    return Run(new TaskDialog(title, message, content, DialogButtonsOk, parent));
}

int TaskDialog::ShowWidgetWithMessage(QWidget* parent, QString title, QString message, QWidget* content,
                                      EDialogButtons buttons)
{
    return Run(new TaskDialog(title, message, content, buttons, parent));
}

int TaskDialog::ShowWidgetWithMessage(QWidget* parent, QString title, QString message, QString subtitle,
                                      QWidget* content)
{
    return Run(new TaskDialog(title, message, subtitle, content, DialogButtonsOk, parent));
}

int TaskDialog::ShowWidgetWithMessage(QWidget* parent, QString title, QString message, QString subtitle,
                                      QWidget* content, EDialogButtons buttons)
{
    return Run(new TaskDialog(title, message, subtitle, content, buttons, parent));
}

int TaskDialog::ShowWidget(QWidget* parent, QWidget* content, EDialogButtons buttons)
{
    return Run(new TaskDialog(content, buttons, parent));
}

int TaskDialog::ShowWidget(QWidget* parent, QWidget* content, EDialogButtons buttons,
                           const QList<SIconButton>& iconButtons)
{
    return Run(new TaskDialog(content, buttons, iconButtons, parent));
}

VIEWKIT_NAMESPACE_END
