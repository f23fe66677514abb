/*
 * Builds the main window in which a person's data, measurements and ticked statements are entered,
 * and turns them into a biological age. The constructor makes the controls, files each in a table
 * by position, and derives from that table the tab order and the inputs a preset stores. Slider
 * handlers write captions, and the calculation reads most numbers back from those captions, so
 * code that sets a slider must also refresh them. Presets pass through the catalogue as position
 * and value pairs. Messages and modal windows go through the replaceable prompter.
 */
#include "form1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextLayout>
#include <cstdint>
#include <utility>

#include "accessibility.h"
#include "age_calc.h"
#include "age_string.h"
#include "app_info.h"
#include "artwork.h"
#include "command.h"
#include "fonts.h"
#include "form_about.h"
#include "history_and_print.h"
#include "history_and_print_module.h"
#include "history_store.h"
#include "input_ranges.h"
#include "link_label.h"
#include "panel3d.h"
#include "preset_box.h"
#include "preset_list_view.h"
#include "preset_texts.h"
#include "presets.h"
#include "prompter.h"
#include "result_form.h"
#include "result_menu.h"
#include "saturate.h"
#include "slider.h"
#include "sqlite_store.h"
#include "twips.h"
#include "utf8_text.h"
#include "window_helpers.h"

namespace ui {

namespace {

// A slider moves one step of its input at a time and holds the count of steps; stored presets
// hold those counts, so they must not change.
struct SliderSpan {
    int min, max, start;
};

// Turns a range in real units into slider steps. Systolic pressure with a step of 10, from 40 to
// 360 and starting at 110, becomes 4 to 36 starting at 11. The division drops remainders, so the
// asserts below first prove that each value divides evenly.
constexpr SliderSpan SpanOf(core::InputRange range, int start) {
    return {range.min / range.step, range.max / range.step, start / range.step};
}

// A start of 115 with a step of 10 would give count 11 and come back as 110. Checking at compile
// time stops such a range or start value from building.
constexpr bool IsWholeSteps(core::InputRange range, int start) {
    return range.min % range.step == 0 && range.max % range.step == 0 && start % range.step == 0 &&
           range.Contains(start);
}

// The default member values of Assessment are the window's start values, so changing a default
// there also moves the sliders, the health rating and the checks below.
constexpr core::Assessment kStartInputs{};
static_assert(IsWholeSteps(core::kAgeRange, kStartInputs.Age));
static_assert(IsWholeSteps(core::kBodyMassRange, kStartInputs.BodyMass));
static_assert(IsWholeSteps(core::kSystolicRange, kStartInputs.Systolic));
static_assert(IsWholeSteps(core::kDiastolicRange, kStartInputs.Diastolic));
static_assert(IsWholeSteps(core::kBreathHoldRange, kStartInputs.BreathHold));
static_assert(IsWholeSteps(core::kBalanceRange, kStartInputs.Balance));
// The rating is a combo box index rather than a step count, so it only has to lie within its
// range.
static_assert(core::kHealthRatingRange.Contains(kStartInputs.HealthRating));

constexpr SliderSpan kAgeSpan = SpanOf(core::kAgeRange, kStartInputs.Age);
constexpr SliderSpan kBodyMassSpan = SpanOf(core::kBodyMassRange, kStartInputs.BodyMass);
constexpr SliderSpan kSystolicSpan = SpanOf(core::kSystolicRange, kStartInputs.Systolic);
constexpr SliderSpan kDiastolicSpan = SpanOf(core::kDiastolicRange, kStartInputs.Diastolic);
constexpr SliderSpan kBreathHoldSpan = SpanOf(core::kBreathHoldRange, kStartInputs.BreathHold);
constexpr SliderSpan kBalanceSpan = SpanOf(core::kBalanceRange, kStartInputs.Balance);
// The pressure sliders' stored counts, in tens of mmHg.
static_assert(kSystolicSpan.min == 4 && kSystolicSpan.max == 36 && kSystolicSpan.start == 11);
// Changing the step or the limits of a pressure range breaks the build here, because presets
// already stored would then be read back as different pressures.
static_assert(kDiastolicSpan.min == 4 && kDiastolicSpan.max == 24 && kDiastolicSpan.start == 8);

// mmHg from a pressure slider's count of steps.
int PressureOf(int steps, core::InputRange range) {
    // The product is formed in 64 bits and only then narrowed, so an extreme count cannot overflow
    // int. Normal input is plain multiplication: 11 steps of 10 give 110.
    return core::SaturateCast<int>(std::int64_t{steps} * range.step);
}

// Despite the name it sets whichever palette role is passed; the bottom bar uses it for
// backgrounds too. The Disabled group is left out, so a disabled widget keeps its former colour
// for that role.
void SetTextColour(QWidget* w, QPalette::ColorRole role, controls::OleColor colour) {
    QPalette pal = w->palette();
    const QColor c = controls::ToQColor(colour);
    for (auto group : {QPalette::Active, QPalette::Inactive}) pal.setColor(group, role, c);
    w->setPalette(pal);
}

// Works only while the caption begins with its number, so a new caption format must keep the
// number in front.
int LeadingNumberOf(const QLabel* label) {
    return core::LeadingNumber(label->text().toStdString());
}

// Where the check boxes of the left and right column stand, in twips.
struct CheckPlace {
    double left, top, width, height;
};

// Rows are 285 twips apart. The left column holds indexes 0 to 13, so index 3 stands at 270 + 855
// = 1125. The right column restarts at index 14, and index 24 stands at 270 + 2850 = 3120. The
// last two places are set by hand, and everything above 25 gets the tall final place.
CheckPlace CheckPlacement(int index) {
    if (index <= 13) {
        double width = 5385;
        if (index == 0)
            width = 2775;
        else if (index <= 4)
            width = 3240;
        else if (index == 5)
            width = 3585;
        else if (index <= 7)
            width = 3675;
        else if (index == 8)
            width = 4125;
        else if (index <= 12)
            width = 4395;
        return {210, 270.0 + 285.0 * index, width, 300};
    }
    if (index <= 24)
        return {5700, 270.0 + 285.0 * (index - 14), index <= 21 ? 4980.0 : 5175.0, 300};
    if (index == 25) return {5700, 3420, 5175, 300};
    return {5700, 3735, 5160, 540};
}

}  // namespace

// Returns the text with line breaks put in where it would exceed the width in pixels, for widgets
// that do not wrap by themselves. The result depends on the font, so pass the one the widget will
// draw with.
QString WrapToWidth(const QString& text, const QFont& font, int width) {
    // Most captions fit on one line; measuring is much cheaper than laying them out.
    if (!text.contains(QLatin1Char('\n')) && QFontMetrics(font).horizontalAdvance(text) <= width)
        return text.trimmed();
    QTextLayout layout(text, font);
    QStringList lines;
    layout.beginLayout();
    // Each line needs its width before its length can be read, since setting the width is what
    // decides how much text it takes. createLine gives an invalid line once the text is used up,
    // which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Trimming drops the space at which the line was broken, so it does not show as an indent
        // or widen the line.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

// A null store is replaced by a SqliteStore, so store_ is set before the catalogue is made from
// it. With presetsLater true, Form_Load skips the preset list, and it stays unfilled until
// LoadPresetList is called.
Form1::Form1(std::unique_ptr<presets::SettingsStore> store, QWidget* parent, bool presetsLater)
    : QWidget(parent),
      store_(store ? std::move(store) : std::make_unique<presets::SqliteStore>()),
      prompter_(std::make_unique<Prompter>()),
      module_(&HistoryAndPrintModule::Program()),
      presetsLater_(presetsLater) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Расчет биологического возраста"));
    ExposeAsWindow(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The layout uses fixed twip positions, so the window cannot be resized. At 15 twips to a
    // pixel it measures 739 by 590.
    setFixedSize(controls::TwipsToPixels(11085), controls::TwipsToPixels(8850));
    // Child widgets inherit this font unless given their own. The group boxes rely on that for
    // their titles, while the labels, sliders and buttons inside set theirs explicitly.
    setFont(SmallFont(true));
    // Without tracking, Qt reports moves only while a button is held, and mouseMoveEvent could not
    // take the hover colour off the link.
    setMouseTracking(true);

    // The build steps fill controls_ through Register. BuildStoredInputs and SetTabOrder read that
    // table, so they have to come after all five.
    BuildTopStrip();
    BuildFrame2();
    BuildFrame3();
    BuildFrame1();
    BuildBottomBar();
    BuildStoredInputs();
    SetTabOrder();

    // Needs the finished list of stored inputs, and must exist before Form_Load, which may ask it
    // for the preset names.
    catalogue_ = std::make_unique<presets::PresetCatalogue>(*store_, storedInputs_);
    connect(combo2_, &PresetBox::Change, this, &Form1::Combo2_Change);
    connect(combo2_, &PresetBox::Click, this, &Form1::Combo2_Click);
    connect(command2_, &controls::Command::Click, this, &Form1::Command2_Click);
    connect(command3_, &controls::Command::Click, this, &Form1::Command3_Click);
    connect(command1_, &controls::Command::Click, this, &Form1::Command1_Click);
    InstallCalculateShortcut();
    InstallPresetBoxMenu();
    InstallKeyboardRoutes();

    Form_Load();

    option1_[0]->setFocus();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Form1::~Form1() {
    // The catalogue refers to the store; let it go first.
    catalogue_.reset();
}

// Null restores the standard Prompter, so prompter_ is never null and the handlers use it without
// a check.
void Form1::setPrompter(std::unique_ptr<Prompter> prompter) {
    prompter_ = prompter ? std::move(prompter) : std::make_unique<Prompter>();
}

// Null is allowed and means no history: ShowHistory then does nothing and the history entry in the
// preset box's menu is disabled.
void Form1::setHistoryStore(std::unique_ptr<presets::HistoryStore> history) {
    history_ = std::move(history);
}

// Gives the preset name to record with a calculation, or a null string if there is none. Only the
// name is compared, so moving a slider after loading a preset does not detach the result from it.
QString Form1::LoadedPresetName() const {
    const QString& name = currentPreset_;
    if (name.isNull()) return QString();
    // A name typed over it since means the user has moved on to someone else.
    if (combo2_->Text() != name) return QString();
    for (int i = 0; i < combo2_->ListCount(); ++i)
        if (combo2_->List(i) == name) return name;
    return QString();  // deleted since
}

// A blank name or a missing history store ends the call without a message. The feature module is
// asked only after that, and a null answer from it ends the call too.
void Form1::ShowHistory(const QString& name) {
    if (!history_ || name.trimmed().isEmpty()) return;
    if (HistoryAndPrint* features = module_->FeaturesOrSay(*prompter_, this))
        features->ShowHistory(this, *history_, name, *prompter_);
}

void Form1::InstallCalculateShortcut() {
    // The flat button takes the space bar only under the pointer and has no access key, by
    // design; the keyboard calculates with Ctrl+Enter, either Enter key, anywhere in the window.
    // Plain Enter and Space still do nothing there.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt treats Return on the main keyboard and Enter on the number pad as different keys, so
        // each needs its own shortcut. The window owns both.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcut calls the handler directly and bypasses the button, so the button's
            // enabled state has to be checked here.
            if (command1_->EnabledCtrl()) Command1_Click();
        });
    }
    command1_->setAccessibleDescription(QStringLiteral("Сочетание клавиш: Ctrl+Enter"));
}

void Form1::InstallPresetBoxMenu() {
    // The preset box's own edit menu, and the history of the name it shows.
    QLineEdit* edit = combo2_->lineEdit();
    if (!edit) return;
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& pos) {
        // A new menu is made for each request, because its last entry depends on the name and the
        // module state at that moment. popup returns at once, so the menu lives on the heap and
        // deletes itself when closed.
        QMenu* menu = edit->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        const QString name = combo2_->Text();
        const QString caption = QStringLiteral("История…");
        // An empty string means that no failure is known. Otherwise the entry stays visible but
        // disabled, with the failure worked into its caption.
        const QString missing = module_->KnownFailure();
        QAction* history = menu->addAction(
            missing.isEmpty() ? caption
                              : HistoryAndPrintModule::UnavailableCaption(caption, missing));
        history->setObjectName(QStringLiteral("PresetHistoryAction"));
        history->setEnabled(history_ && !name.trimmed().isEmpty() && missing.isEmpty());
        // The name is captured by value, so the history opens for the name shown when the menu was
        // opened, even if the text changes meanwhile.
        connect(history, &QAction::triggered, this, [this, name] { ShowHistory(name); });
        menu->popup(edit->mapToGlobal(pos));
    });
}

// Files the widget under its position in kForm1Controls and names it from the same entry. That
// position is how presets, tab order and ControlWidget find the widget, so each control in the
// table must pass through here.
void Form1::Register(QWidget* widget, Control control, int index) {
    const int position = PositionOf(control, index);
    Q_ASSERT_X(position >= 0, "Form1", "a control missing from kForm1Controls");
    // The assert disappears in release builds. An unlisted control is then left unnamed and
    // unfiled instead of being written outside the array.
    if (position < 0) return;
    const auto p = static_cast<std::size_t>(position);
    widget->setObjectName(ObjectNameOf(kForm1Controls[p]));
    controls_[p] = widget;
}

// A position outside the table gives null, which InputValue and SetInputValue rely on before they
// index kForm1Controls with the same number.
QWidget* Form1::ControlWidget(int position) const {
    if (position < 0 || position >= static_cast<int>(controls_.size())) return nullptr;
    return controls_[static_cast<std::size_t>(position)];
}

QLabel* Form1::AddLabel(QWidget* parent, Control control, const QString& text, double left,
                        double top, double width, double height) {
    // The object name is left empty because Register sets it on the next line.
    QLabel* label = MakeLabel(parent, QString(), text, SmallFont(), left, top, width, height);
    Register(label, control);
    return label;
}

controls::Slider* Form1::MakeSlider(QWidget* parent, Control control, const QString& accessibleName,
                                    double left, double top, double width) {
    auto* slider = new controls::Slider(parent);
    Register(slider, control);
    slider->setAccessibleName(accessibleName);
    slider->setFont(SmallFont());
    PlaceTwips(slider, left, top, width, 195);
    // Sends the slider's focus events through eventFilter, which passes them on to the slider's
    // own focus methods.
    slider->installEventFilter(this);
    return slider;
}

controls::Command* Form1::MakeButton(QWidget* parent, Control control) {
    auto* button = new controls::Command(parent);
    Register(button, control);
    button->setFont(SmallFont());
    return button;
}

void Form1::BuildTopStrip() {
    // The text is a placeholder; Form_Load replaces it with the application version.
    label18_ = AddLabel(this, Control::Label18, QStringLiteral("1.0.0"), 2955, 60, 780, 285);
    label18_->setFont(TahomaFont(kLargeFontPixels, true));
    SetTextColour(label18_, QPalette::WindowText, 0x00FFFFFF);

    mail0_ = new LinkLabel(0, QStringLiteral("О программе"), this);
    mail0_->setFont(TahomaFont(kSmallFontPixels, true, true));
    mail0_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    PlaceTwips(mail0_, 9480, 120, 1470, 255);
    connect(mail0_, &LinkLabel::MouseMove, this, &Form1::Mail_MouseMove);
    connect(mail0_, &LinkLabel::MouseDown, this, [this](int index) { Mail_MouseDown(index); });
    connect(mail0_, &LinkLabel::MouseUp, this, [this](int index) { Mail_MouseUp(index); });
    // The keyboard does not reach the link; assistive tools press it as the mouse does.
    ExposeAsLink(mail0_, [this] {
        // Pressing opens the About window and releasing restores the link colour, so both are
        // needed, in this order.
        Mail_MouseDown(0);
        Mail_MouseUp(0);
    });
    Register(mail0_, Control::Mail, 0);

    auto* image1 = new QLabel(this);
    Register(image1, Control::Image1);
    image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image1->setPixmap(resources::InfoIcon().pixmap(QSize(16, 16), devicePixelRatioF()));
    PlaceTwips(image1, 9540, 105, 240, 240);
    HideFromAssistiveTools(image1);  // the link's sign; the link itself is named
}

void Form1::BuildFrame2() {
    frame2_ = new QGroupBox(QStringLiteral("Биологические данные"), this);
    Register(frame2_, Control::Frame2);
    PlaceTwips(frame2_, 75, 795, 10935, 930);

    AddLabel(frame2_, Control::Label1, QStringLiteral("Пол:"), 210, 285, 465, 195);
    // The order matters: index 0 is male and index 1 is female, and both Option1_Click and
    // CurrentAssessment decide the sex by asking whether option 0 is checked.
    const struct {
        QString text;
        double top, height;
    } options[2] = {{QStringLiteral("Мужской"), 285, 255}, {QStringLiteral("Женский"), 570, 285}};
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(options[i].text, frame2_);
        Register(option, Control::Option1, i);
        option->setFont(SmallFont());
        PlaceTwips(option, 840, options[i].top, 1125, options[i].height);
        option1_[static_cast<std::size_t>(i)] = option;
    }
    // Checked before the signals are connected, because Option1_Click uses sliders and labels that
    // do not exist yet at this point.
    option1_[0]->setChecked(true);
    for (int i = 0; i < 2; ++i) {
        // A preset that checks an option switches the sex just as a click does.
        connect(option1_[static_cast<std::size_t>(i)], &QRadioButton::toggled, this,
                [this, i](bool checked) {
                    // Switching the sex emits toggled from both buttons, once with false and once
                    // with true. Reacting only to true runs the handler once per switch.
                    if (checked) Option1_Click(i);
                });
    }

    auto* panel = new controls::Panel3d(frame2_);
    Register(panel, Control::Panel3d1);
    PlaceTwips(panel, 2490, 240, 30, 570);

    AddLabel(frame2_, Control::Label3, QStringLiteral("Возраст:"), 3435, 240, 705, 255);
    slider2_ = MakeSlider(frame2_, Control::Slider2, QStringLiteral("Возраст"), 4230, 255, 5610);
    label12_ = AddLabel(frame2_, Control::Label12, QStringLiteral("XX лет"), 9960, 255, 885, 225);
    label2_ =
        AddLabel(frame2_, Control::Label2, QStringLiteral("Масса тела:"), 3180, 555, 960, 255);
    // Option1_Click does not run for the start state, so the body mass controls are disabled by
    // hand: the two labels in this method and the slider in Form_Load.
    label2_->setEnabled(false);
    slider3_ = MakeSlider(frame2_, Control::Slider3, QStringLiteral("Масса тела"), 4230, 585, 5610);
    // Narrowed in the same way as in Slider2_Scroll, so a screen reader speaks the same age as the
    // caption shows.
    slider2_->setAccessibleValueText(
        [](long long v) { return FromStd(core::AgeString(core::SaturateCast<std::int16_t>(v))); });
    slider3_->setAccessibleValueText(
        [](long long v) { return FromStd(core::MassCaption(core::SaturateCast<int>(v))); });
    label13_ = AddLabel(frame2_, Control::Label13, QStringLiteral("XX кг"), 9960, 585, 885, 225);
    label13_->setEnabled(false);
}

void Form1::BuildFrame3() {
    frame3_ = new QGroupBox(QStringLiteral("Измерьте следующие показатели"), this);
    Register(frame3_, Control::Frame3);
    PlaceTwips(frame3_, 75, 1770, 10935, 1515);

    AddLabel(frame3_, Control::Label4, QStringLiteral("Артериальное давление:"), 255, 300, 1950,
             240);
    slider4_ = MakeSlider(frame3_, Control::Slider4, QStringLiteral("Систолическое давление"), 2460,
                          315, 3810);
    AddLabel(frame3_, Control::Label14, QStringLiteral("/"), 6435, 300, 120, 270);
    slider5_ = MakeSlider(frame3_, Control::Slider5, QStringLiteral("Диастолическое давление"),
                          6600, 315, 3240);
    label15_ = AddLabel(frame3_, Control::Label15, QStringLiteral("XX / XX"), 9960, 315, 915, 255);
    // The pressure sliders store steps of tens of mmHg; the caption and assistive tools speak mmHg.
    const std::pair<controls::Slider*, core::InputRange> pressures[] = {
        {slider4_, core::kSystolicRange}, {slider5_, core::kDiastolicRange}};
    for (const auto& [pressure, range] : pressures) {
        pressure->setAccessibleScale(range.step);
        // Prints the number as it arrives and so depends on the scale set just above: a slider
        // standing at 11 has to be spoken as 110.
        pressure->setAccessibleValueText(
            [](long long v) { return QStringLiteral("%1 мм рт. ст.").arg(v); });
    }
    label6_ =
        AddLabel(frame3_, Control::Label6,
                 QStringLiteral("На сколько Вы можете задержать дыхание после полного вдоха:"), 255,
                 630, 5430, 285);
    slider6_ =
        MakeSlider(frame3_, Control::Slider6, QStringLiteral("Задержка дыхания"), 5445, 645, 4395);
    label7_ = AddLabel(frame3_, Control::Label7, QStringLiteral("XX сек"), 9960, 660, 945, 225);
    AddLabel(frame3_, Control::Label8,
             QStringLiteral("Станьте на ОДНУ ЛЕВУЮ ногу, опустите руки по швам и закройте глаза."),
             240, 975, 6105, 210);
    AddLabel(frame3_, Control::Label9, QStringLiteral("Сколько Вы так простояли не пошатнувшись?"),
             240, 1200, 3540, 285);
    slider7_ = MakeSlider(frame3_, Control::Slider7, QStringLiteral("Время на одной ноге"), 6030,
                          1125, 3810);
    label5_ = AddLabel(frame3_, Control::Label5, QStringLiteral("XX сек"), 9960, 1140, 945, 225);
    for (controls::Slider* time : {slider6_, slider7_})
        time->setAccessibleValueText(
            [](long long v) { return FromStd(core::TimeCaption(core::SaturateCast<int>(v))); });
}

void Form1::BuildFrame1() {
    frame1_ = new QGroupBox(QStringLiteral("Отметьте верные утверждения"), this);
    Register(frame1_, Control::Frame1);
    PlaceTwips(frame1_, 75, 3330, 10935, 4755);

    const auto& texts = core::StatementTexts();
    const QFont regular = SmallFont();
    // One index ties together the statement text, the Check1 control, its place in the layout and
    // its slot in Assessment::Statements. Reordering the texts would change what a ticked box
    // means to the calculation and to stored presets.
    for (int i = 0; i < core::kStatementCount; ++i) {
        const QString text = FromStd(texts[static_cast<std::size_t>(i)]);
        auto* check = new QCheckBox(frame1_);
        Register(check, Control::Check1, i);
        check->setFont(regular);
        const CheckPlace place = CheckPlacement(i);
        PlaceTwips(check, place.left, place.top, place.width, place.height);
        // Check boxes do not wrap by themselves; the tall last one holds two lines.
        const int indicator =
            check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) +
            check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check);
        // The box and its gap take part of the width, so the text may use only the rest, less one
        // pixel. The widget must already be placed, since its width is read here.
        check->setText(WrapToWidth(text, regular, check->width() - indicator - 1));
        // Uses the unwrapped text, so the line breaks added for display do not reach assistive
        // tools.
        check->setAccessibleName(text);
        check1_[static_cast<std::size_t>(i)] = check;
    }

    QLabel* label10 =
        AddLabel(frame1_, Control::Label10,
                 QStringLiteral("Состояние своего здоровья оцениваю как"), 2295, 4380, 3450, 285);
    combo1_ = new QComboBox(frame1_);
    // Labelled by the caption through the buddy; the current entry is what it says.
    label10->setBuddy(combo1_);
    ExposeCurrentEntryAsValue(combo1_);
    Register(combo1_, Control::Combo1);
    combo1_->setFont(regular);
    combo1_->setEditable(false);
    // The order of the entries is significant: the index of the chosen one is what gets calculated
    // with and stored.
    for (std::string_view item : core::HealthRatingTexts()) combo1_->addItem(FromStd(item));
    PlaceTwips(combo1_, 5700, 4320, 2445, 315);
}

void Form1::BuildBottomBar() {
    // The sunken single border, on whole device pixels at any scale.
    picture1_ = new controls::SunkenPanel(this);
    Register(picture1_, Control::Picture1);
    // Qt fills a child widget with its own Window colour only when this is on; the colour set next
    // would otherwise not show.
    picture1_->setAutoFillBackground(true);
    SetTextColour(picture1_, QPalette::Window, controls::SystemColor(controls::kColorAppWorkspace));
    PlaceTwips(picture1_, 75, 8160, 10935, 630);
    ExposeAsGroup(picture1_, QStringLiteral("Сохранения"));
    // Positions inside the bar count from the inside of its border.
    const QPoint inside(picture1_->frameWidth(), picture1_->frameWidth());
    auto place = [&](QWidget* w, double l, double t, double wd, double h) {
        w->setGeometry(controls::TwipsRect(l, t, wd, h).translated(inside));
    };

    auto* label11 = new QLabel(QStringLiteral("Сохранения:"), picture1_);
    Register(label11, Control::Label11);
    label11->setFont(SmallFont(true));
    label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label11->setAutoFillBackground(true);
    SetTextColour(label11, QPalette::Window, controls::SystemColor(controls::kColorAppWorkspace));
    SetTextColour(label11, QPalette::WindowText,
                  controls::SystemColor(controls::kColorBtnHighlight));
    place(label11, 90, 180, 1215, 270);

    combo2_ = new PresetBox(picture1_);
    Register(combo2_, Control::Combo2);
    combo2_->setAccessibleName(QStringLiteral("Сохранения"));
    combo2_->setFont(SmallFont());
    place(combo2_, 1275, 135, 2715, 315);
    LayOutListAsUniformRows(*combo2_);
    label11->setBuddy(combo2_);
    // The typing field is what takes the focus; it is the preset box to a screen reader too.
    if (QLineEdit* field = combo2_->lineEdit()) field->setAccessibleName(combo2_->accessibleName());

    // The preset buttons start switched off; the preset logic switches them.
    command2_ = MakeButton(picture1_, Control::Command2);
    LoadButtonDesign(command2_, QString(), resources::FloppyIcon(), 16, false);
    command2_->setAccessibleName(QStringLiteral("Сохранить"));
    command2_->setToolTip(QStringLiteral("Сохранить"));
    place(command2_, 4065, 90, 435, 390);

    command3_ = MakeButton(picture1_, Control::Command3);
    LoadButtonDesign(command3_, QString(), resources::SmallCrossIcon(), 16, false);
    command3_->setAccessibleName(QStringLiteral("Удалить"));
    command3_->setToolTip(QStringLiteral("Удалить"));
    place(command3_, 4545, 90, 435, 390);

    command1_ = MakeButton(picture1_, Control::Command1);
    LoadButtonDesign(command1_, QStringLiteral("Рассчитать"), resources::CheckIcon(), 24);
    place(command1_, 9150, 60, 1650, 465);
}

// Collects the controls whose values a preset holds, in table order, each with its position and
// kind. It must run after the rating box is filled, because the number of choices is counted here;
// for other kinds that number stays 0.
void Form1::BuildStoredInputs() {
    for (std::size_t p = 0; p < kForm1Controls.size(); ++p) {
        Q_ASSERT_X(controls_[p], "Form1", "a listed control was never made");
        const auto kind = StoredKindOf(kForm1Controls[p].name);
        if (!kind) continue;
        presets::StoredInput input{static_cast<int>(p), *kind, 0};
        if (*kind == presets::InputKind::Combo) {
            if (const auto* combo = qobject_cast<const QComboBox*>(controls_[p]))
                input.choices = combo->count();
        }
        storedInputs_ << input;
    }
}

// Qt takes the tab order in pairs, so an order of a, b, c is set as a to b, then b to c. With
// fewer than two entries nothing is set.
void Form1::SetTabOrder() {
    const QList<int> order = FocusOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(ControlWidget(order[i - 1]), ControlWidget(order[i]));
}

void Form1::Form_Load() {
    label18_->setText(AppVersion());

    const struct {
        controls::Slider* slider;
        SliderSpan span;
        void (Form1::*scroll)(int);
    } init[] = {
        {slider2_, kAgeSpan, &Form1::Slider2_Scroll},
        {slider3_, kBodyMassSpan, &Form1::Slider3_Scroll},
        {slider4_, kSystolicSpan, &Form1::Slider4_Scroll},
        {slider5_, kDiastolicSpan, &Form1::Slider5_Scroll},
        {slider6_, kBreathHoldSpan, &Form1::Slider6_Scroll},
        {slider7_, kBalanceSpan, &Form1::Slider7_Scroll},
    };
    // Limits go in before the start value. The Scroll signal is connected last, so each handler is
    // called once by hand to replace the XX placeholder in its caption. The pressure caption is
    // complete only after the second pressure slider's turn, when it holds 110 and 80.
    for (const auto& s : init) {
        s.slider->setMax(s.span.max);
        s.slider->setMin(s.span.min);
        s.slider->setValue(s.span.start);
        (this->*s.scroll)(s.span.start);
        // The start sex is male: no body mass.
        static_assert(kStartInputs.Sex == core::Gender::Male);
        if (s.slider == slider3_) slider3_->setEnable(false);
        // The signal passes the value by reference but the handlers take a copy, so they cannot
        // alter it. The method pointer is captured by copy because the table ends with this
        // method.
        connect(s.slider, &controls::Slider::Scroll, this,
                [this, scroll = s.scroll](int& value) { (this->*scroll)(value); });
    }

    combo1_->setCurrentIndex(kStartInputs.HealthRating);
    if (!presetsLater_) LoadPresetList();
}

void Form1::LoadPresetList() {
    combo2_->AddItems(catalogue_->List());
    UpdatePresetButtons();
}

// At most one of the two buttons is on. A listed entry can be deleted, a typed name that is not
// selected can be saved, and blank text allows neither.
void Form1::UpdatePresetButtons() {
    const bool selected = combo2_->ListIndex() != -1;
    command2_->setEnabledCtrl(!selected && !combo2_->Text().trimmed().isEmpty());
    command3_->setEnabledCtrl(selected);
}

// Takes a snapshot of the stored inputs as position and value pairs, the same form in which
// Combo2_Click receives a loaded preset.
presets::InputValues Form1::CurrentInputValues() const {
    presets::InputValues values;
    values.reserve(storedInputs_.size());
    for (const presets::StoredInput& input : storedInputs_)
        values.append({input.position, InputValue(input.position)});
    return values;
}

void Form1::Combo2_Change() {
    // The match ignores case: typing "test" selects and loads a listed "Test". Loading overwrites
    // the current inputs, so finishing a known name is enough to replace them.
    if (const int match = combo2_->IndexOfUpper(combo2_->Text().toUpper()); match >= 0) {
        combo2_->Select(match);
        Combo2_Click();  // a selection by code loads the preset as the user's does
    }
    UpdatePresetButtons();
}

// Loads the preset named in the box into the controls. If loading fails, an error is shown and no
// input is changed.
void Form1::Combo2_Click() {
    UpdatePresetButtons();
    const QString name = combo2_->Text();
    currentPreset_ = name;
    const presets::LoadOutcome loaded = catalogue_->Load(name);
    if (!loaded.loaded) {
        ShowError(PresetLoadFailedText(name, loaded));
    } else {
        for (const presets::InputValue& v : loaded.values) SetInputValue(v.position, v.value);
    }
    // CurrentAssessment reads the captions, so they must match the new slider values before
    // anything is calculated.
    RefreshCaptions();
}

void Form1::Command2_Click() {
    const QString name = combo2_->Text();
    if (name.trimmed().isEmpty()) return;
    // Saving under a name already in the list must not add a second row, so this is noted first
    // and used after the save succeeds.
    const bool listed = combo2_->IndexOf(name) >= 0;
    const presets::SaveOutcome saved = catalogue_->Save(name, CurrentInputValues());
    if (!saved.Done()) {
        // The failure text can be empty; the save then ends without a message. In either case the
        // list and the current preset name stay unchanged.
        if (const QString text = PresetSaveFailedText(name, saved); !text.isEmpty())
            ShowError(text);
        return;
    }
    // From here on the inputs belong to this preset, so LoadedPresetName can attach its name to
    // the next result.
    currentPreset_ = name;
    if (!listed) combo2_->AddItem(name);
    prompter_->Information(this, PresetSavedText(name));
}

void Form1::Command3_Click() {
    const QString name = combo2_->Text();
    if (!prompter_->AskYesNo(this, PresetDeleteQuestion(name))) return;
    const presets::DeleteOutcome deleted = catalogue_->Delete(name);
    if (!deleted.Done()) {
        // The selection and the inputs stay as they are.
        ShowError(PresetDeleteFailedText(name, deleted));
        return;
    }
    // Deleted now, or already gone (another copy deleted it): in either case no longer listed.
    for (int i = combo2_->IndexOf(name); i >= 0; i = combo2_->IndexOf(name)) combo2_->RemoveItem(i);
    // The text left in the box may still match another entry when case is ignored, which then gets
    // selected and loaded. If it does not, only the buttons are updated.
    Combo2_Change();
}

// Runs the scroll handlers with the present values. Besides the captions, this brings systolic_
// and diastolic_ up to date, which the calculation reads directly.
void Form1::RefreshCaptions() {
    Slider2_Scroll(slider2_->Value());
    Slider3_Scroll(slider3_->Value());
    Slider4_Scroll(slider4_->Value());
    Slider5_Scroll(slider5_->Value());
    Slider6_Scroll(slider6_->Value());
    Slider7_Scroll(slider7_->Value());
}

// Reduces a control to the integer a preset stores: 1 or 0 for a check box or option, the step
// count for a slider, the index for a combo box. A systolic pressure of 110 is therefore stored as
// 11. Unknown positions and controls that are not stored give 0.
int Form1::InputValue(int position) const {
    QWidget* w = ControlWidget(position);
    // The widget is tested first because ControlWidget has already checked the position; only then
    // may it index kForm1Controls.
    const auto kind =
        w ? StoredKindOf(kForm1Controls[static_cast<std::size_t>(position)].name) : std::nullopt;
    if (!kind) return 0;
    switch (*kind) {
        case presets::InputKind::Check:
        case presets::InputKind::Option:
            if (const auto* button = qobject_cast<const QAbstractButton*>(w))
                return button->isChecked() ? 1 : 0;
            break;
        case presets::InputKind::Slider:
            if (const auto* slider = qobject_cast<const controls::Slider*>(w))
                return slider->Value();
            break;
        case presets::InputKind::Combo:
            if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentIndex();
            break;
    }
    return 0;
}

// The reverse of InputValue, with the same meaning for each kind. It does not write the captions,
// so the caller follows it with RefreshCaptions. For buttons, any nonzero value means checked.
void Form1::SetInputValue(int position, int value) {
    QWidget* w = ControlWidget(position);
    const auto kind =
        w ? StoredKindOf(kForm1Controls[static_cast<std::size_t>(position)].name) : std::nullopt;
    if (!kind) return;
    switch (*kind) {
        case presets::InputKind::Check:
        case presets::InputKind::Option:
            // Qt refuses to clear the marked button of the exclusive sex pair: a record with
            // both options false keeps the present sex.
            if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setChecked(value != 0);
            break;
        case presets::InputKind::Slider:
            if (auto* slider = qobject_cast<controls::Slider*>(w)) slider->setValue(value);
            break;
        case presets::InputKind::Combo:
            if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentIndex(value);
            break;
    }
}

void Form1::ShowError(const QString& text) { prompter_->Error(this, text); }

void Form1::Slider2_Scroll(int value) {
    label12_->setText(FromStd(core::AgeString(core::SaturateCast<std::int16_t>(value))));
}

void Form1::Slider3_Scroll(int value) { label13_->setText(FromStd(core::MassCaption(value))); }

// The caption shows both pressures, so each of the two handlers updates its own member and takes
// the other from the last call.
void Form1::Slider4_Scroll(int value) {
    systolic_ = PressureOf(value, core::kSystolicRange);
    label15_->setText(FromStd(core::PressureCaption(systolic_, diastolic_)));
}

void Form1::Slider5_Scroll(int value) {
    diastolic_ = PressureOf(value, core::kDiastolicRange);
    label15_->setText(FromStd(core::PressureCaption(systolic_, diastolic_)));
}

void Form1::Slider6_Scroll(int value) { label7_->setText(FromStd(core::TimeCaption(value))); }

void Form1::Slider7_Scroll(int value) { label5_->setText(FromStd(core::TimeCaption(value))); }

// Men enter a breath-holding time and women a body mass, so one group of controls goes on as the
// other goes off. The argument is ignored and the state is read from option 0. A disabled slider
// keeps its value and caption.
void Form1::Option1_Click(int) {
    const bool male = option1_[0]->isChecked();
    slider6_->setEnable(male);
    label13_->setEnabled(!male);
    label2_->setEnabled(!male);
    slider3_->setEnable(!slider6_->Enable());
    label6_->setEnabled(male);
    label7_->setEnabled(male);
}

// By design, not by mistake: age, mass and the two times are read back out of their captions
// (LeadingNumberOf) rather than from the sliders. The captions always show the slider values,
// so the calculation uses exactly what the user sees; the result window copies the age
// caption itself.
core::Assessment Form1::CurrentAssessment() const {
    // Body mass and breath-holding time are both filled in whatever the sex, including the one
    // whose slider is disabled.
    core::Assessment a;
    a.Age = LeadingNumberOf(label12_);
    a.BodyMass = LeadingNumberOf(label13_);
    a.BreathHold = LeadingNumberOf(label7_);
    a.Balance = LeadingNumberOf(label5_);
    // The pressure caption holds two numbers and a leading-number read would find only the first,
    // so both come from the members the scroll handlers keep in mmHg.
    a.Systolic = systolic_;
    a.Diastolic = diastolic_;
    for (std::size_t i = 0; i < check1_.size(); ++i) a.Statements[i] = check1_[i]->isChecked();
    a.HealthRating = combo1_->currentIndex();
    a.Sex = option1_[0]->isChecked() ? core::Gender::Male : core::Gender::Female;
    return a;
}

// Calculates from the current inputs, fills the result window and shows it modally. The record
// gathers the inputs, result, breakdown, time and preset name, and is then handed to the result
// menu.
void Form1::Command1_Click() {
    ResultRecord record;
    record.inputs = CurrentAssessment();
    record.result = core::ComputeAges(record.inputs, record.breakdown);
    record.calendarAgeText = label12_->text();
    record.computedAt = QDateTime::currentDateTime();
    record.presetName = LoadedPresetName();
    // Refers into the record, which is moved into the menu below, so all the labels must be filled
    // before that point.
    const core::AgeResult& result = record.result;
    ResultForm form(this);
    form.Label2()->setText(label12_->text());
    form.Label3()->setText(FromStd(result.BiologicalAgeText));
    form.Label6()->setText(FromStd(result.DueBiologicalAgeText));
    form.SetVerdict(FromStd(result.VerdictText));
    // The menu gets a plain pointer to the history store, which the window still owns and which
    // may be null. The menu is declared after the form and so is destroyed before it.
    ResultMenu menu(form, std::move(record), *prompter_, history_.get(), lastHistoryName_);
    menu.setModule(*module_);
    prompter_->RunModal(form);
    // Kept for the next calculation, whose menu receives it. An empty name leaves the earlier one
    // in place.
    if (!menu.HistoryName().isEmpty()) lastHistoryName_ = menu.HistoryName();
}

void Form1::Mail_MouseMove(int index) {
    // Only one link here; the rule still covers the others.
    if (mail0_->Index() != index) mail0_->setForeColor(LinkLabel::kIdleColor);
    mail0_->setForeColor(LinkLabel::kHoverColor);
}

void Form1::Mail_MouseDown(int index) {
    mail0_->setForeColor(controls::SystemColor(controls::kColorHighlight));
    if (index != 0) return;
    FormAbout about(this);
    prompter_->RunModal(about);
}

void Form1::Mail_MouseUp(int) { DisLink(); }

void Form1::DisLink() { mail0_->setForeColor(LinkLabel::kIdleColor); }

// The banner is drawn on the window itself, so the child controls, including the version label and
// the link, appear on top of it.
void Form1::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, resources::Banner(devicePixelRatioF()));
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    // Moves over a control reach the window only because the control ignored them.
    if (!childAt(event->position().toPoint())) DisLink();
    QWidget::mouseMoveEvent(event);
}

// Only watches: the event is passed to the base class in every case, so the slider still receives
// its focus events as usual.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (controls::Slider* s : {slider2_, slider3_, slider4_, slider5_, slider6_, slider7_}) {
            if (watched != s) continue;
            if (event->type() == QEvent::FocusIn)
                s->UserControl_GotFocus();
            else
                s->UserControl_LostFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace ui
