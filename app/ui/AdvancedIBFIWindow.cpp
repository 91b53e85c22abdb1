/*
 * Builds a tool window of display settings in which each input is tied by reference to one field
 * of a settings record owned by the window. The constructor creates the record, lays out the
 * groups and stores a small reader function for each input except the colour buttons, which write
 * to the record as soon as a colour is chosen. Apply runs the readers to bring the record up to
 * date, then hands it to ApplyAdvancedIBFISettings with the document active at that moment. Number
 * fields are read first because only their readers can refuse, and a refusal stops the rest.
 */
#include "app/ui/AdvancedIBFIWindow.h"
#include "app/ui/FormKeys.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "digitizing/CDrawMekon2DOptions.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ui/CColorButton.h"
#include "app/ui/CRangeSlider.h"
#include "app/ui/FormText.h"
#include "platform/Prompts.h"

// The helper lambdas below live only during construction, but the readers and click handlers they
// create outlive it. Those hold references into *m_record, so the record must not be replaced
// while the window exists.
AdvancedIBFIWindow::AdvancedIBFIWindow(CKorvoApp& app, std::function<CKorvoDoc*()> activeDocument,
                                       std::function<void()> applied, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_app(app), m_activeDocument(std::move(activeDocument)), m_applied(std::move(applied)) {
    setWindowTitle(tr(CAdvancedIBFISettingsDlg::kTitle));
    setObjectName("AdvancedDisplaySettings");
    // Without a callback or an active document, the inputs start from default-constructed options.
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    const CDrawMekon2DOptions defaults;
    m_record = std::make_unique<CAdvancedIBFISettingsDlg>(doc ? doc->m_modelOptions : defaults,
                                                          app.m_GlobalSettings.m_strRawImageFolder);
    CAdvancedIBFISettingsDlg& r = *m_record;
    auto* layout = new QGridLayout(this);
    int groupIndex = 0;
    QGroupBox* group = nullptr;
    QGridLayout* rows = nullptr;
    int row = 0;
    std::string groupTitle;   // names the group's fields for screen readers and its colour dialog
    // Must run before any field helper, since it sets the `group` and `rows` they add to and
    // restarts the row count. Groups fill a grid three wide: the eighth has groupIndex 7, so it
    // goes to row 7 / 3 = 2, column 7 % 3 = 1.
    auto startGroup = [&](const char* title) {
        groupTitle = title;
        group = new QGroupBox(tr(title), this);
        rows = new QGridLayout(group);
        row = 0;
        layout->addWidget(group, groupIndex / 3, groupIndex % 3);
        ++groupIndex;
    };
    // Any nonzero field shows as checked and is read back as 1, so a stored 5 becomes 1 on Apply.
    auto check = [&](const char* text, int& field) {
        auto* box = new QCheckBox(tr(text), group);
        box->setChecked(field != 0);
        rows->addWidget(box, row++, 0, 1, 2);
        m_readers.push_back([box, &field] { field = box->isChecked() ? 1 : 0; });
    };
    auto whole = [&](const char* text, int& field) {
        auto* spin = new QSpinBox(group);
        // The range has to be set before the value: a new QSpinBox allows only 0 to 99 and would
        // cut a stored 150 to 99.
        spin->setRange(-1000, 100000);
        spin->setValue(field);
        spin->setAccessibleName(QString::fromStdString(groupTitle + " " + text));
        rows->addWidget(new QLabel(tr(text), group), row, 0);
        rows->addWidget(spin, row++, 1);
        m_readers.push_back([spin, &field] { field = spin->value(); });
    };
    auto real = [&](const char* text, double& field) {
        // A text field, not a spin box: a spin box rounds to its decimals and clamps to its
        // range, so Apply would rewrite bounds the user never touched. A value whose text was
        // not edited is kept exactly as it was.
        auto* edit = new QLineEdit(FormatNumber(field), group);
        const std::string name = groupTitle + " " + text;
        edit->setAccessibleName(QString::fromStdString(name));
        rows->addWidget(new QLabel(tr(text), group), row, 0);
        rows->addWidget(edit, row++, 1);
        // Returns an empty string when the field is accepted or unedited, otherwise the message to
        // show. It is mutable because `shown` moves on to each accepted text, so later calls
        // compare with the last accepted entry and not the first one.
        m_realReaders.push_back([edit, &field, name, shown = edit->text()]() mutable -> std::string {
            if (edit->text() == shown) return {};
            const auto value = ParseNumber(edit->text());
            if (!value) return "Advanced Display Settings: " + name + " is not a number: " + edit->text().toStdString();
            field = *value;
            shown = edit->text();
            return {};
        });
    };
    auto colour = [&](std::uint32_t& field) {
        auto* button = new CColorButton(tr("Color"), group);
        button->SetSwatch(field);
        rows->addWidget(button, row++, 0, 1, 2);
        // Copied because groupTitle changes with the next group and is gone by the time the button
        // is clicked.
        const std::string name = groupTitle;
        // The choice goes into the record at once but reaches the document only through Apply. A
        // dialog that returns no colour leaves field and swatch as they were.
        connect(button, &QPushButton::clicked, this, [this, button, &field, name] {
            // The colour dialog starts on this button's own colour.
            if (const auto chosen = m_app.Prompts().ChooseColour(name + " Color", field)) {
                field = *chosen;
                button->SetSwatch(field);
                update();
            }
        });
    };
    // One slider edits two fields, the ends of a colour band, and both are read back together. The
    // slider is returned so that the window can keep a pointer to it.
    auto band = [&](double& left, double& right) {
        auto* slider = new CRangeSlider(group);
        slider->SetBounds(CAdvancedIBFISettingsDlg::kWaveLower, CAdvancedIBFISettingsDlg::kWaveUpper);
        slider->SetSelectedRange(left, right);
        slider->setFixedHeight(22);
        rows->addWidget(slider, row++, 0, 1, 2);
        m_readers.push_back([slider, &left, &right] {
            left = slider->State().m_left;
            right = slider->State().m_right;
        });
        return slider;
    };
    // The order of these calls is the order on screen, both of groups and of rows within a group.
    startGroup("Mesh");
    whole("Line Width", r.m_ElementLineThickness);
    colour(r.m_ColorElement);
    startGroup("Edges");
    check("Show IDs", r.m_ShowEdgeGroupText);
    whole("Point Size", r.m_EdgeTextSize);
    colour(r.m_ColorEdgeText);
    startGroup("Nodes");
    check("Show", r.m_ShowNodes);
    whole("Radius", r.m_NodeSize);
    colour(r.m_ColorNode);
    startGroup("Cells");
    check("Show IDs", r.m_ShowElementText);
    whole("Point Size", r.m_ElementTextSize);
    colour(r.m_ColorElementText);
    startGroup("Tangent Vectors");
    check("Show", r.m_drawVectorVectors);
    whole("Line Width", r.m_vecvecLineThickness);
    colour(r.m_vecvecLineColour);
    real("Length Scale Factor", r.m_vecvecScaleFactor);
    startGroup("Circle Fit Arcs");
    check("Show", r.m_drawFitCircles);
    whole("Line Width", r.m_circleLineThickness);
    colour(r.m_circleLineColour);
    startGroup("Residual Vectors");
    check("Show", r.m_ResidualVectors);
    whole("Line Width", r.m_vectorLineThickness);
    colour(r.m_ArrowLineColour);
    startGroup("Tensions");
    check("Show", r.m_drawEdgeSpecial1);
    whole("Line Width", r.m_EdgeSpecial1LineThickness);
    real("Min", r.m_edgeSpecial1Min);
    real("Max", r.m_edgeSpecial1Max);
    m_edgeBand = band(r.m_edgeWaveLeft, r.m_edgeWaveRight);
    check("Show Legend", r.m_showLegend);
    startGroup("Pressures");
    check("Show", r.m_drawElementSpecial1);
    real("Min", r.m_ElemSpecial1Min);
    real("Max", r.m_ElemSpecial1Max);
    m_elementBand = band(r.m_elementWaveLeft, r.m_elementWaveRight);
    check("Show Legend", r.m_ElSpecialShowLegend);

    auto* raw = new QGroupBox(tr("Raw Images Folder"), this);
    auto* rawLayout = new QHBoxLayout(raw);
    m_rawFolder = new QLineEdit(QString::fromStdString(r.m_rawImageFolder), raw);
    m_rawFolder->setAccessibleName("Raw Images Folder");
    rawLayout->addWidget(m_rawFolder, 1);
    auto* browse = new QPushButton(tr("Browse"), raw);
    connect(browse, &QPushButton::clicked, this, [this] {
        if (const auto folder = m_app.Prompts().ChooseFolder("Select Raw Image Folder", m_rawFolder->text().toStdString()))
            m_rawFolder->setText(QString::fromStdString(folder->string()));
    });
    rawLayout->addWidget(browse);
    // The nine groups above fill rows 0 to 2, so the folder takes row 3 and the buttons row 4. A
    // tenth group would land on row 3 as well.
    layout->addWidget(raw, 3, 0, 1, 3);
    m_readers.push_back([this] { m_record->m_rawImageFolder = m_rawFolder->text().toStdString(); });

    auto* buttons = new QHBoxLayout;
    auto* applyButton = new QPushButton(tr("Apply"), this);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(applyButton, &QPushButton::clicked, this, [this] { Apply(); });
    // The window stays open when Apply returns false, so the entries can be corrected.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Apply()) close();
    });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch(1);
    buttons->addWidget(applyButton);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 4, 0, 1, 3);
    SetFormKeys(*this, ok);
}

bool AdvancedIBFIWindow::Apply() {
    // Stops at the first refusal, before the other inputs are read or the settings handed on.
    // Number fields accepted earlier in the loop keep their new values in the record.
    for (auto& read : m_realReaders)
        if (const std::string refusal = read(); !refusal.empty()) {
            m_app.Prompts().Warn(refusal + "\nNothing was applied.");
            return false;
        }
    for (const auto& read : m_readers) read();
    // The document is asked for again because another one may have become active since the window
    // was built; null is passed on when there is none. The m_applied callback runs only after
    // success.
    if (!ApplyAdvancedIBFISettings(*m_record, m_app, m_activeDocument ? m_activeDocument() : nullptr)) return false;
    if (m_applied) m_applied();
    return true;
}
