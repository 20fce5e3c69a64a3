// The main window's components, where they sit, and the resize rules that keep the results proportional.
#include "mainwin/Form1Unit.h"
#include "ui/Fonts.h"

#include "mainwin/LayoutRules.h"
#include "mainwin/NumericEdit.h"
#include "mainwin/PolarityLamp.h"
#include "ui/SpinEdit.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QValueAxis>

namespace varnis
{

namespace
{

// Sets the object name and hands back the same pointer with its own type, so a widget can be
// created, named and stored in one expression.
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The font is copied from the new label and only made bold. Its family and size are left as they
// are, so the window-font pass in createComponents can still give it the window's family and size
// while keeping the bold weight.
QLabel *boldLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *l = named(new QLabel(text, parent), name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The two halves use the sunken bevel, with layout::BevelWidth as its line width. The top and
// heat-sink bars pass false and get no frame.
QFrame *panel(const char *name, QWidget *parent, bool loweredBevel)
{
    auto *p = named(new QFrame(parent), name);
    if (loweredBevel) {
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setLineWidth(layout::BevelWidth);
    } else {
        p->setFrameStyle(QFrame::NoFrame);
    }
    return p;
}

// A large value label that fills its group box and follows the box's height.
QLabel *valueLabel(const char *name, QGroupBox *group)
{
    // The label starts as "---", the same text ClearResults writes, so a fresh window already
    // reads as having no result. The label becomes the group's only layout item, so each group box
    // can hold one value label.
    auto *l = named(new QLabel(QStringLiteral("---"), group), name);
    l->setAlignment(Qt::AlignCenter);
    // This font is set in pixels, so the window-font loop in createComponents leaves it alone.
    l->setFont(pixelFont(QStringLiteral("Times New Roman"), 27));
    auto *lay = new QVBoxLayout(group);
    // The bottom margin leaves a strip of layout::ValueBottomStrip pixels free below the value,
    // inside the group box.
    lay->setContentsMargins(2, 0, 2, layout::ValueBottomStrip);
    lay->addWidget(l);
    return l;
}

QGroupBox *group(const QString &caption, const char *name, QWidget *parent)
{
    return named(new QGroupBox(caption, parent), name);
}

} // namespace

// The order of steps matters. Each create call assigns the members that the next addWidget uses.
// createMenus needs RefTEdit from createTopBar for its popup. The font loop runs after every
// widget exists, because it only reaches children already created.
void TForm1::createComponents()
{
    // The window's default font: an Arial-metric sans keeps the captions within their design widths.
    QFont windowFont = pixelFont(QStringLiteral("Liberation Sans"), 11);
    // Used when the Liberation Sans family is not installed, so a sans-serif face is chosen rather
    // than the system default.
    windowFont.setStyleHint(QFont::SansSerif);
    setFont(windowFont);
    auto *central = named(new QWidget(this), "ClientArea");
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    createTopBar(central);
    // RzPanel1 is only valid here because createTopBar has just assigned it.
    v->addWidget(RzPanel1);
    createHeatSinkBar(central);
    v->addWidget(PanelHeatSink);

    // The halves are placed by FormResize, not by a layout: a layout would make the left half's width a
    // minimum of the window, which could then not be made narrower again after growing.
    auto *halves = named(new QWidget(central), "Halves");
    createLeftHalf(halves);
    createRightHalf(halves);
    // Heights still come from the halves' contents, as a layout would have them.
    halves->setMinimumHeight(
        std::max(Panel2->minimumSizeHint().height(), Panel1->minimumSizeHint().height()));
    // A stretch of 1 gives the halves all the height left after the fixed-height top and heat-sink
    // bars.
    v->addWidget(halves, 1);
    setCentralWidget(central);

    createStatusBar();
    createMenus();

    // Under an application style sheet the window's font does not pass down to the children by itself:
    // every component whose size was not set here (all sizes here are in pixels) takes the window's font,
    // keeping its own weight.
    for (QWidget *w : findChildren<QWidget *>()) {
        QFont f = w->font();
        // QFont::pixelSize returns -1 for a font sized in points. Fonts built by pixelFont or
        // given a pixel size here report a real value and are skipped.
        if (f.pixelSize() != -1)
            continue;
        f.setFamily(windowFont.family());
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(windowFont.pixelSize());
        w->setFont(f);
    }

    // Runs once every panel exists, so each one it watches is already in place.
    watchPanelResizes();
    // The menu bar's height is added on top, so the area below the menu bar gets the full
    // layout::ClientHeight.
    resize(layout::ClientWidth, layout::ClientHeight + menuBar()->sizeHint().height());
}

void TForm1::createTopBar(QWidget *parent)
{
    RzPanel1 = panel("RzPanel1", parent, false);
    // The top bar keeps a fixed height, so extra window height never goes to it.
    RzPanel1->setFixedHeight(layout::TopBarHeight);
    auto *h = new QHBoxLayout(RzPanel1);
    h->setContentsMargins(4, 1, 4, 1);
    h->setSpacing(4);

    RzLabel4 = boldLabel(QStringLiteral("Cooler type ID"), "RzLabel4", RzPanel1);
    TECListBox = named(new QComboBox(RzPanel1), "TECListBox");
    TECListBox->setEditable(true);
    // The combo box is editable, but NoInsert stops typed text from being added to the list when
    // Enter is pressed.
    TECListBox->setInsertPolicy(QComboBox::NoInsert);
    TECListBox->setMaxVisibleItems(15);
    TECListBox->setFixedWidth(124);
    RzLabel1 = boldLabel(QStringLiteral("N"), "RzLabel1", RzPanel1);
    edNumber = named(new QLineEdit(QStringLiteral("0"), RzPanel1), "edNumber");
    edNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edNumber->setFixedWidth(50);
    // RzPanel4 is an empty widget with a fixed 13-pixel width that acts as a gap between the
    // number field and the reference temperature.
    RzPanel4 = named(new QWidget(RzPanel1), "RzPanel4");
    RzPanel4->setFixedWidth(13);
    RzLabel2 = boldLabel(QStringLiteral("Reference T, \u00b0\u0421 "), "RzLabel2", RzPanel1);
    RefTEdit = named(new SpinEdit(RzPanel1), "RefTEdit");
    // The range is 0..100 in steps of 0.1 with one decimal, and typing is off. The value therefore
    // changes only by stepping or through setValue, as T20C1Click, T301Click and AmbientT1Click
    // do.
    RefTEdit->setRange(0, 100);
    RefTEdit->setIncrement(0.1);
    RefTEdit->setDecimals(1);
    RefTEdit->setTypingAllowed(false);
    RefTEdit->setFixedWidth(65);
    LabelMode = boldLabel(QString(), "LabelMode", RzPanel1);
    LabelMode->setAlignment(Qt::AlignCenter);
    // It takes what is left of the bar and clips a long text rather than widening the window.
    LabelMode->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Each entry is cast to QWidget* so the braced list deduces a single element type.
    for (QWidget *w : {static_cast<QWidget *>(RzLabel4), static_cast<QWidget *>(TECListBox),
                       static_cast<QWidget *>(RzLabel1), static_cast<QWidget *>(edNumber), RzPanel4,
                       static_cast<QWidget *>(RzLabel2), static_cast<QWidget *>(RefTEdit)})
        h->addWidget(w);
    h->addWidget(LabelMode, 1);
}

void TForm1::createHeatSinkBar(QWidget *parent)
{
    // The heat-sink bar has a fixed height and is built hidden (see the end of this method).
    PanelHeatSink = panel("PanelHeatSink", parent, false);
    PanelHeatSink->setFixedHeight(layout::HeatSinkBarHeight);
    auto *h = new QHBoxLayout(PanelHeatSink);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(6);

    RzLabel6 = named(new QLabel(QStringLiteral("Heat Sink:"), PanelHeatSink), "RzLabel6");
    RzLabel6->setFont(pixelFont(QStringLiteral("Arial"), 12, true));
    h->addWidget(RzLabel6);

    RzPanel5 = panel("RzPanel5", PanelHeatSink, false);
    // RzPanel5 has a fixed width of 472 pixels, so the fields keep their places whatever the
    // window's width. The trailing stretch takes up the rest of the bar.
    RzPanel5->setFixedWidth(472);
    auto *p5 = new QVBoxLayout(RzPanel5);
    p5->setContentsMargins(0, 0, 0, 0);
    RzSplitter1 = named(new QSplitter(Qt::Vertical, RzPanel5), "RzSplitter1");
    // Neither pane can be collapsed to zero height. Together with the disabled handle below, this
    // keeps both rows visible.
    RzSplitter1->setChildrenCollapsible(false);
    RzSplitter1->setHandleWidth(1);
    p5->addWidget(RzSplitter1);

    // Every heat-sink field starts at 0, with its display pattern, a maximum number of characters
    // and a fixed width.
    auto numeric = [](const char *name, QWidget *parentWidget, const QString &pattern, int maxChars,
                      int width) {
        auto *e = named(new NumericEdit(parentWidget), name);
        e->setDisplayPattern(pattern);
        e->setMaxLength(maxChars);
        e->setFixedWidth(width);
        e->setValue(0);
        return e;
    };
    auto *upper = named(new QWidget(RzSplitter1), "RzSplitter1UpperLeft");
    auto *uh = new QHBoxLayout(upper);
    uh->setContentsMargins(0, 0, 0, 0);
    uh->setSpacing(3);
    L_HSDS = named(new QLabel(QStringLiteral("Dimensions, mm x mm"), upper), "L_HSDS");
    SA = numeric("SA", upper, QStringLiteral("0.##;(0.##)"), 5, 42);
    RzLabel8 = named(new QLabel(QStringLiteral("x"), upper), "RzLabel8");
    SB = numeric("SB", upper, QStringLiteral("0.##;(0.##)"), 5, 42);
    // Of the three dimension fields, only SB is given a range here, from 0 to 99.
    SB->setRange(0, 99);
    L_HSC = named(new QLabel(QStringLiteral(" Thermal conductivity, W/K x mm"), upper), "L_HSC");
    KS = numeric("KS", upper, QStringLiteral("0.#########"), 8, 70);
    for (QWidget *w :
         {static_cast<QWidget *>(L_HSDS), static_cast<QWidget *>(SA), static_cast<QWidget *>(RzLabel8),
          static_cast<QWidget *>(SB), static_cast<QWidget *>(L_HSC), static_cast<QWidget *>(KS)})
        uh->addWidget(w);
    // The stretch after the fields keeps them packed to the left instead of spreading across the
    // pane.
    uh->addStretch(1);

    auto *lower = named(new QWidget(RzSplitter1), "RzSplitter1LowerLeft");
    auto *lh = new QHBoxLayout(lower);
    lh->setContentsMargins(0, 0, 0, 0);
    lh->setSpacing(3);
    L_HST = named(new QLabel(QStringLiteral("Thickness, mm"), lower), "L_HST");
    SL = numeric("SL", lower, QStringLiteral("0.##;(0.##)"), 5, 42);
    lh->addWidget(L_HST);
    lh->addWidget(SL);
    lh->addStretch(1);
    RzSplitter1->addWidget(upper);
    RzSplitter1->addWidget(lower);
    // With stretch factors of 49 and 51, the panes share the height almost equally, and the lower
    // one gets slightly more.
    RzSplitter1->setStretchFactor(0, 49);
    RzSplitter1->setStretchFactor(1, 51);
    // Index 1 is the handle between the two panes. A QSplitter never shows the handle at index 0,
    // which sits before the first widget.
    RzSplitter1->handle(1)->setEnabled(false); // the splitter is locked
    h->addWidget(RzPanel5);

    RzPanel6 = panel("RzPanel6", PanelHeatSink, false);
    // The width is the 75-pixel button plus 2 pixels on each side. The button is placed by
    // setGeometry at x 2, not by a layout.
    RzPanel6->setFixedWidth(75 + 4);
    AppHSButton = named(new QPushButton(QStringLiteral("Apply"), RzPanel6), "AppHSButton");
    AppHSButton->setGeometry(2, 7, 75, 25);
    h->addWidget(RzPanel6);
    h->addStretch(1);

    // The bar starts hidden, and it is built fully before it is hidden.
    PanelHeatSink->setVisible(false);
}

void TForm1::createStatusBar()
{
    RzStatusBar1 = named(new QStatusBar(this), "RzStatusBar1");
    // The status bar has a fixed height. The size grip is turned off so it cannot stretch the
    // bar's corner.
    RzStatusBar1->setFixedHeight(layout::StatusBarHeight);
    RzStatusBar1->setSizeGripEnabled(false);
    Status_ID_Label = named(new QLabel(RzStatusBar1), "Status_ID_Label");
    Status_ID_Label->setFixedWidth(162);
    RzStatusPane2 = named(new StatusPane(RzStatusBar1), "RzStatusPane2");
    RzStatusPane = named(new QLabel(RzStatusBar1), "RzStatusPane");
    RzStatusPane->setFixedWidth(162);
    LED_Polarity = named(new PolarityLamp(RzStatusBar1), "LED_Polarity");
    LED_Polarity->setToolTip(QStringLiteral("Check Polarity Status"));
    // The lamp starts hidden. ClearResults and mnCheckPolarityClick later show it or hide it from
    // the polarity settings.
    LED_Polarity->setVisible(false);
    RzStatusBar1->addWidget(Status_ID_Label);
    // Only RzStatusPane2 stretches. The ID label on the left, and RzStatusPane and the polarity
    // lamp on the right, keep their own widths.
    RzStatusBar1->addWidget(RzStatusPane2, 1);
    RzStatusBar1->addPermanentWidget(RzStatusPane);
    RzStatusBar1->addPermanentWidget(LED_Polarity);
    setStatusBar(RzStatusBar1);
}

void TForm1::createLeftHalf(QWidget *parent)
{
    Panel2 = panel("Panel2", parent, true);
    auto *v = new QVBoxLayout(Panel2);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The rows and the groups are placed by the resize rules below, not by a layout.
    PanelMesLabel = named(new QWidget(Panel2), "PanelMesLabel");
    // Each row widget holds two of the group boxes below it. The rows have no layout of their own,
    // so their geometry comes only from the resize rules.
    Panel1_0 = named(new QWidget(PanelMesLabel), "Panel1_0");
    Panel1_1 = named(new QWidget(PanelMesLabel), "Panel1_1");
    Panel1_2 = named(new QWidget(PanelMesLabel), "Panel1_2");
    RzGroupBox3 = group(QStringLiteral("Ambient Temperature, K"), "RzGroupBox3", Panel1_0);
    RzGroupBox7 = group(QStringLiteral("Ambient Temperature, \u00b0\u0421"), "RzGroupBox7", Panel1_0);
    RzGroupBox4 = group(QStringLiteral("Time Constant, sec"), "RzGroupBox4", Panel1_1);
    RzGroupBox6 = group(QStringLiteral("Resistance, Ohm"), "RzGroupBox6", Panel1_1);
    RzGroupBox5 = group(QStringLiteral("Maximum DT, K"), "RzGroupBox5", Panel1_2);
    RzGroupBox9 = group(QStringLiteral("Figure-of-Merit, 1000/K"), "RzGroupBox9", Panel1_2);
    LabelTK = valueLabel("LabelTK", RzGroupBox3);
    LabelTC = valueLabel("LabelTC", RzGroupBox7);
    LabelTime = valueLabel("LabelTime", RzGroupBox4);
    LabelR = valueLabel("LabelR", RzGroupBox6);
    LabelDT = valueLabel("LabelDT", RzGroupBox5);
    LabelZ = valueLabel("LabelZ", RzGroupBox9);

    // LabelRR is a child of the resistance group but not part of its layout, so it is free to
    // overlap LabelR. placeLabelRR positions it after each text change in ShowResults and
    // ClearResults.
    LabelRR = named(new QLabel(RzGroupBox6), "LabelRR");
    LabelRR->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelRR->setFont(pixelFont(QString(), 16, true));
    LabelRR->setStyleSheet(QStringLiteral("color: navy; background: transparent;"));
    LabelRR->resize(71, 20);
    // raise keeps the label stacked above LabelR, which was added to the same group box earlier.
    LabelRR->raise();

    // The value rows take all the height the fixed-height Corrections group leaves.
    v->addWidget(PanelMesLabel, 1);
    // createCorrections assigns RzGroupBox2, so it must run before the next line adds that group.
    createCorrections(Panel2);
    v->addWidget(RzGroupBox2);
}

void TForm1::createCorrections(QWidget *parent)
{
    RzGroupBox2 = group(QStringLiteral("Corrections"), "RzGroupBox2", parent);
    // The group has the same fixed height as the Control group on the right, so the bottoms of
    // both halves line up.
    RzGroupBox2->setFixedHeight(layout::BottomGroupHeight);

    // The tag stored here is read back by Corr0Click and becomes settings.CorrMode. For example,
    // Manual has tag 1 and sets CorrMode to 1. Each button is sized to its text and then placed at
    // a fixed spot.
    auto radio = [this](const QString &text, const char *name, int tag, int left, int top) {
        auto *r = named(new QRadioButton(text, RzGroupBox2), name);
        r->setProperty("Tag", tag);
        r->adjustSize();
        r->move(left, top);
        return r;
    };
    // Coeff0Click reads the tag as an index into settings.CoeffMode. It accepts only 0 to 2, which
    // are the three tags given below.
    auto check = [this](const QString &text, const char *name, int tag, int left, int top) {
        auto *c = named(new QCheckBox(text, RzGroupBox2), name);
        c->setProperty("Tag", tag);
        c->adjustSize();
        c->move(left, top);
        return c;
    };
    // These fields only display values. They are read-only and take no focus, and the code sets
    // their values, for example to 0 in ClearResults.
    auto field = [this](const char *name, const QString &pattern, int left, int top, int width) {
        auto *e = named(new NumericEdit(RzGroupBox2), name);
        e->setDisplayPattern(pattern);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setProperty("termDisplay", true);                          // pale yellow, see the style sheet
        e->setFont(pixelFont(QStringLiteral("Liberation Sans"), 10)); // eight decimals and a sign fit
        e->setGeometry(left, top, width, 18);
        e->setValue(0);
        return e;
    };

    Corr0 = radio(QStringLiteral("Default"), "Corr0", 0, 8, 16);
    NumericEdit1 = field("NumericEdit", QStringLiteral("#0.#####;(#0.#####)"), 72, 16, 51);
    Coeff0 = check(QStringLiteral("Inter-pellets input"), "Coeff0", 0, 46, 36);
    NumericEdit2 = field("NumericEdit2", QStringLiteral("#0.########;(#0.########)"), 165, 34, 66);
    Coeff1 = check(QStringLiteral("Joule heating"), "Coeff1", 1, 46, 56);
    NumericEdit3 = field("NumericEdit3", QStringLiteral("#0.########;-#0.########"), 165, 54, 66);
    Coeff2 = check(QStringLiteral("Leading wires"), "Coeff2", 2, 46, 75);
    NumericEdit4 = field("NumericEdit4", QStringLiteral("#0.########;(#0.########)"), 165, 74, 66);
    Corr1 = radio(QStringLiteral("Manual"), "Corr1", 1, 8, 96);
    // The manual factor field stays editable and starts at 1. RzNumericEdit5KeyUp turns a value of
    // 0 back into 1.
    RzNumericEdit5 = named(new NumericEdit(RzGroupBox2), "RzNumericEdit5");
    RzNumericEdit5->setDisplayPattern(QStringLiteral("#0.####;(#0.####)"));
    RzNumericEdit5->setRange(1, 3);
    RzNumericEdit5->setGeometry(72, 96, 41, 18);
    RzNumericEdit5->setValue(1);
    Corr2 = radio(QStringLiteral("None"), "Corr2", 2, 8, 117);

    // A QButtonGroup is exclusive by default, so only one of the three correction radios can be
    // checked. The button ids match the tags.
    CorrGroup = new QButtonGroup(this);
    CorrGroup->addButton(Corr0, 0);
    CorrGroup->addButton(Corr1, 1);
    CorrGroup->addButton(Corr2, 2);
}

void TForm1::createRightHalf(QWidget *parent)
{
    Panel1 = panel("Panel1", parent, true);
    auto *v = new QVBoxLayout(Panel1);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    RzGroupBox1 = group(QString(), "RzGroupBox1", Panel1);
    auto *g = new QVBoxLayout(RzGroupBox1);
    g->setContentsMargins(2, 2, 2, 2);
    g->setSpacing(0);
    // createChart assigns Chart1, so it must come before the view is added to the layout.
    createChart(RzGroupBox1);
    g->addWidget(Chart1, 1);
    LabelZPM = named(new QLabel(QStringLiteral("Figure-of-Merit (+/-) : --- / --- ,1000/K"), RzGroupBox1),
                     "LabelZPM");
    LabelTimePM =
        named(new QLabel(QStringLiteral("Time Constant (+/-) : --- / --- ,sec"), RzGroupBox1), "LabelTimePM");
    for (QLabel *l : {LabelZPM, LabelTimePM}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFont(pixelFont(QStringLiteral("Arial"), 13));
        g->addWidget(l);
    }
    // The chart group takes the height left above the fixed-height Control group.
    v->addWidget(RzGroupBox1, 1);
    createControl(Panel1);
    v->addWidget(RzGroupBox8);
}

void TForm1::createChart(QWidget *parent)
{
    // The chart has no parent. The QChartView created at the end of this method takes ownership of
    // it.
    Chart = new QChart();
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->legend()->hide();
    Chart->setBackgroundBrush(Qt::white);
    Chart->setBackgroundRoundness(0);
    Chart->setMargins(QMargins(2, 2, 6, 2));
    // No padding around the chart: at the design size with the heat-sink bar shown, the plot is only
    // just high enough for the left axis title.
    Chart->layout()->setContentsMargins(0, 0, 0, 0);
    // Animation is off, so new points and axis ranges appear at once.
    Chart->setAnimationOptions(QChart::NoAnimation);

    BottomAxis = new QValueAxis(Chart);
    BottomAxis->setTitleText(QStringLiteral("time, sec"));
    // Both axes start at 0..1, the same ranges ClearResults restores.
    BottomAxis->setRange(0, 1);
    BottomAxis->setLabelFormat(QStringLiteral("%.6g")); // the localized form needs a precision
    LeftAxis = new QValueAxis(Chart);
    LeftAxis->setTitleText(QStringLiteral("Seeback voltage, mV"));
    LeftAxis->setRange(0, 1);
    LeftAxis->setLabelFormat(QStringLiteral("%.6g"));
    QFont axisFont = pixelFont(QString(), 10);
    for (QValueAxis *a : {BottomAxis, LeftAxis}) {
        a->setLabelsFont(axisFont);
        a->setTitleFont(axisFont);
    }
    Chart->addAxis(BottomAxis, Qt::AlignBottom);
    Chart->addAxis(LeftAxis, Qt::AlignLeft);

    // The series indexes follow addSamplePoint and addFitPoint. Series1 gets polarity 0 samples
    // and Series2 their fit. Series3 gets the samples of any other polarity and Series4 that fit.
    const struct {
        QLineSeries **series;
        const char *name;
        QColor color;
    } defs[] = {{&Series1, "Series1", Qt::blue},
                {&Series2, "Series2", Qt::red},
                {&Series3, "Series3", Qt::darkGreen},
                {&Series4, "Series4", QColor(128, 0, 128)}};
    for (const auto &d : defs) {
        auto *s = new QLineSeries(Chart);
        s->setObjectName(QLatin1String(d.name));
        s->setName(QLatin1String(d.name));
        QPen pen(d.color);
        pen.setWidthF(1.5);
        s->setPen(pen);
        // The series is added to the chart before it is attached to the axes, which Qt Charts
        // requires. The axes were already added above.
        Chart->addSeries(s);
        s->attachAxis(BottomAxis);
        s->attachAxis(LeftAxis);
        *d.series = s;
    }

    Chart1 = named(new QChartView(Chart, parent), "Chart1");
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setFrameStyle(QFrame::NoFrame);
    // The chart is looked at, never worked with: no Tab stop that would show no focus.
    Chart1->setFocusPolicy(Qt::NoFocus);
}

void TForm1::createControl(QWidget *parent)
{
    // The Control group has the same fixed height as Corrections on the left.
    RzGroupBox8 = group(QStringLiteral("Control"), "RzGroupBox8", parent);
    RzGroupBox8->setFixedHeight(layout::BottomGroupHeight);

    auto caption = [this](const QString &text, const char *name, int top) {
        auto *l = named(new QLabel(text, RzGroupBox8), name);
        l->setFont(pixelFont(QStringLiteral("Arial"), 11, true));
        l->adjustSize();
        l->move(8, top);
        return l;
    };
    // Each spin box sits 4 pixels higher than its caption's top, to line the two up side by side,
    // at x 144 with a size of 75 by 21.
    auto spin = [this](const char *name, int labelTop) {
        auto *s = named(new SpinEdit(RzGroupBox8), name);
        s->setGeometry(144, labelTop - 4, 75, 21);
        return s;
    };
    LabelCurrentCaption = caption(QStringLiteral("Current, mA"), "LabelCurrentCaption", 17);
    LabelTmeasCaption = caption(QStringLiteral("Measuring Time, sec"), "LabelTmeasCaption", 41);
    LabelTstepCaption = caption(QStringLiteral("Time Step, msec"), "LabelTstepCaption", 65);

    ISpinEdit = spin("ISpinEdit", 17);
    // The current range is 1..80 in whole steps. ISpinEditChange pulls any value above the maximum
    // back down.
    ISpinEdit->setRange(1, 80);
    ISpinEdit->setIncrement(1);
    ISpinEdit->setDecimals(0);
    ISpinEdit->setValue(1);
    TmSpinEdit = spin("TmSpinEdit", 41);
    // The measuring time is in seconds with one decimal. TmSpinEditChange stores it as truncated
    // milliseconds, so 2.5 becomes 2500.
    TmSpinEdit->setRange(0, 100);
    TmSpinEdit->setIncrement(0.1);
    TmSpinEdit->setDecimals(1);
    TSpinEdit = spin("TSpinEdit", 65);
    // Typing is off, so stepping by 20 from the starting 20 gives only 40, 60, 80 and 100.
    TSpinEdit->setRange(20, 100);
    TSpinEdit->setIncrement(20);
    TSpinEdit->setDecimals(0);
    TSpinEdit->setTypingAllowed(false);
    TSpinEdit->setValue(20);

    MButton = named(new QPushButton(QStringLiteral("Measure"), RzGroupBox8), "MButton");
    QFont bf = MButton->font();
    bf.setBold(true);
    MButton->setFont(bf);
    MButton->setGeometry(17, 88, 308, 41);
}

void TForm1::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    File1 = named(bar->addMenu(QStringLiteral("&File")), "File1");
    Reconnect1 = named(File1->addAction(QStringLiteral("&Reconnect")), "Reconnect1");
    File1->addSeparator();
    Exit1 = named(File1->addAction(QStringLiteral("E&xit")), "Exit1");

    Options1 = named(bar->addMenu(QStringLiteral("&Options")), "Options1");
    TECBase2 = named(Options1->addAction(QStringLiteral("TEC Base Editor")), "TECBase2");
    Options1->addSeparator();
    ModeMenu = named(Options1->addMenu(QStringLiteral("Mode")), "ModeMenu");
    // A QActionGroup is exclusive by default, so only one mode stays checked. The whole Mode
    // submenu is then hidden.
    auto *modeGroup = new QActionGroup(this);
    Mode0 = named(ModeMenu->addAction(QStringLiteral("Normal")), "Mode0");
    Mode1 = named(ModeMenu->addAction(QStringLiteral("Extended")), "Mode1");
    Mode2 = named(ModeMenu->addAction(QStringLiteral("Expert")), "Mode2");
    for (QAction *a : {Mode0, Mode1, Mode2}) {
        a->setCheckable(true);
        modeGroup->addAction(a);
    }
    ModeMenu->menuAction()->setVisible(false);
    // The TEC Base submenu is created empty here. TECBaseGroup is made alongside it for grouping
    // actions.
    TECBase1 = named(Options1->addMenu(QStringLiteral("TEC Base")), "TECBase1");
    TECBaseGroup = new QActionGroup(this);
    CoolerType1 = named(Options1->addMenu(QStringLiteral("Cooler type")), "CoolerType1");
    CModeGroup = new QActionGroup(this);
    CMode0 = named(CoolerType1->addAction(QStringLiteral("Single Stage")), "CMode0");
    CMode1 = named(CoolerType1->addAction(QStringLiteral("Single Stage + Heat Sink")), "CMode1");
    CMode2 = named(CoolerType1->addAction(QStringLiteral("Two Stage")), "CMode2");
    // Qt's function-key codes are consecutive, so Key_F1 + tag gives Shift+F1 to Shift+F3. For
    // example, CMode1 has tag 1 and gets Shift+F2.
    int tag = 0;
    for (QAction *a : {CMode0, CMode1, CMode2}) {
        a->setCheckable(true);
        a->setProperty("Tag", tag);
        a->setShortcut(QKeySequence(Qt::SHIFT | (Qt::Key_F1 + tag)));
        CModeGroup->addAction(a);
        ++tag;
    }
    Options1->addSeparator();
    ShowResistance1 = named(Options1->addAction(QStringLiteral("Show measured R")), "ShowResistance1");
    ShowResistance1->setCheckable(true);
    // The option starts checked, so ShowResults shows LabelRR until the user unchecks it.
    ShowResistance1->setChecked(true);
    Heater1 = named(Options1->addMenu(QStringLiteral("Heater")), "Heater1");
    // The Heater submenu is disabled from the start, and its items cannot be reached while it
    // stays so.
    Heater1->menuAction()->setEnabled(false);
    mnCheckPolarity = named(Heater1->addAction(QStringLiteral("Check Polarity")), "mnCheckPolarity");
    mnCheckPolarity->setCheckable(true);
    Heater1->addSeparator();
    mnHeaterPeriod = named(Heater1->addAction(QStringLiteral("Heater on Period")), "mnHeaterPeriod");
    // This separator is hidden together with the hidden Test Tec item below it.
    Options1->addSeparator()->setVisible(false);
    TestTec1 = named(Options1->addAction(QStringLiteral("Test Tec")), "TestTec1");
    TestTec1->setVisible(false);

    // History is a plain action placed directly on the menu bar, with no submenu. History1Click
    // opens the report window modally.
    History1 = named(bar->addAction(QStringLiteral("&History")), "History1");

    Help1 = named(bar->addMenu(QStringLiteral("&Help")), "Help1");
    About1 = named(Help1->addAction(QStringLiteral("&About")), "About1");

    // This context menu offers two fixed reference temperatures and the ambient one. Their
    // handlers set RefTEdit.
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    T20C1 = named(PopupMenu1->addAction(QStringLiteral("20\u00b0C")), "T20C1");
    T301 = named(PopupMenu1->addAction(QStringLiteral("30\u00b0\u0421")), "T301");
    PopupMenu1->addSeparator();
    AmbientT1 = named(PopupMenu1->addAction(QStringLiteral("Ambient T")), "AmbientT1");
    // This needs RefTEdit, which createTopBar has already created, because createComponents calls
    // createMenus after it.
    RefTEdit->setPopupMenu(PopupMenu1);
}

} // namespace varnis
