/*
 * Shows a C2DVoronoiPropertyDlg as a paged Qt dialog and leaves the decisions to that object.
 * Controls are registered under the record's ids, so one generic routine can fill, check and
 * enable them. A finished edit, a click or a page change is passed to the record by id, and
 * Refresh then redraws everything from the record's answers. Commands first commit edits that are
 * still open. The record is held by reference and has to outlive the form.
 */
#include "app/ui/VoronoiForms.h"
#include "app/ui/FormKeys.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/VoronoiDialogs.h"

using D = C2DVoronoiPropertyDlg;

VoronoiPropertyForm::VoronoiPropertyForm(C2DVoronoiPropertyDlg& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(dialog) {
    setWindowTitle(tr("Voronoi Interface"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    m_pages = new QStackedWidget(this);
    for (const D::PageInfo& page : D::Pages()) {
        auto* button = new QPushButton(QString::fromUtf8(page.text), this);
        // Checkable and auto-exclusive buttons act as tabs: checking one unchecks its siblings, so
        // one page is marked at a time.
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setAutoDefault(false);
        m_controls[page.button] = button;
        buttons->addWidget(button);
        // Pages are found by their button's id, not by position. An id in m_pageIndex also tells
        // Refresh that the control is a page button.
        m_pageIndex[page.button] = m_pages->addWidget(BuildPage(page.button));
        // A copy for the handler, which runs long after the loop variable is gone.
        const int id = page.button;
        connect(button, &QPushButton::clicked, this, [this, id] {
            CommitEdits();
            m_dialog.OnCommand(id);
            Refresh();
        });
    }
    layout->addLayout(buttons);
    layout->addWidget(m_pages);
    auto* box = new QDialogButtonBox(this);
    // The action role keeps the button box from emitting accepted or rejected, so a click
    // generates without closing the dialog.
    auto* generate = box->addButton(tr("Generate"), QDialogButtonBox::ActionRole);
    generate->setAutoDefault(false);
    box->addButton(QDialogButtonBox::Cancel);
    // Registered like the other controls so that Refresh can enable or disable it as the record
    // says.
    m_controls[D::kGenerate] = generate;
    connect(generate, &QPushButton::clicked, this, [this] {
        CommitEdits();
        m_dialog.OnCommand(D::kGenerate);
        Refresh();
    });
    // Cancel closes the form without a word to the record, so values already handed over by
    // earlier edits are not rolled back here.
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter generates once and closes the dialog; "Generate" generates and keeps it open, so
    // it is not drawn as the default button (a default button takes Enter when it has the
    // focus).
    SetFormKeys(*this, [this] { accept(); });
    layout->addWidget(box);
    // Needs the pages and controls in place: Refresh then fills them and brings the record's
    // current page to the front.
    m_dialog.ShowPage(D::kPatch);
    Refresh();
}

// Registers the edit twice, by id for the record and by label for Field. The row takes ownership
// through the page's layout. An editable field reports when editing finishes, not at each
// keystroke, and the whole form is refreshed because one value may change others.
QLineEdit* VoronoiPropertyForm::AddEdit(QFormLayout* form, const QString& label, int id, bool readOnly) {
    auto* edit = new QLineEdit;
    edit->setReadOnly(readOnly);
    form->addRow(label, edit);
    m_controls[id] = edit;
    m_fields[label] = edit;
    if (!readOnly)
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, id] {
            m_dialog.OnKillFocus(id, edit->text().toStdString());
            Refresh();
        });
    return edit;
}

// The click has already toggled the button when the handler runs; Refresh then sets it to what the
// record decided, along with the buttons that depend on it. The link is to clicked, which
// setChecked does not emit, so Refresh cannot call back into the record.
QAbstractButton* VoronoiPropertyForm::AddButton(QAbstractButton* button, int id) {
    m_controls[id] = button;
    connect(button, &QAbstractButton::clicked, this, [this, id] {
        m_dialog.OnClicked(id);
        Refresh();
    });
    return button;
}

// Builds one page and registers its controls as a side effect. The page has no parent until the
// stacked widget takes it, and an id without a case gives an empty page.
QWidget* VoronoiPropertyForm::BuildPage(int button) {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    switch (button) {
    case D::kPatch:
        AddEdit(form, tr("Length"), D::kLength);
        form->addRow(new QLabel(tr("(Diameter for circular mesh)")));
        AddEdit(form, tr("Width"), D::kWidth);
        AddEdit(form, tr("X-Gain"), D::kXGain);
        AddEdit(form, tr("Y-Gain"), D::kYGain);
        break;
    case D::kBoundaries: {
        auto group = [&](const QString& title, std::initializer_list<std::pair<const char*, int>> items) {
            auto* box = new QGroupBox(title);
            auto* row = new QHBoxLayout(box);
            for (const auto& [text, id] : items) {
                auto* radio = new QRadioButton(tr(text));
                // The record decides which radios are on. Qt refuses to uncheck the checked button
                // of an exclusive set, so with exclusivity left on, Refresh could not clear a
                // group in which no choice applies.
                radio->setAutoExclusive(false);
                row->addWidget(AddButton(radio, id));
            }
            form->addRow(box);
        };
        group(tr("All Boundaries"), {{"Straight", D::kAllStraight}, {"Free", D::kAllFree}, {"Mixed", D::kAllMixed}});
        group(tr("Top"), {{"Straight", D::kTopStraight}, {"Free", D::kTopFree}});
        group(tr("Right"), {{"Straight", D::kRightStraight}, {"Free", D::kRightFree}});
        group(tr("Bottom"), {{"Straight", D::kBottomStraight}, {"Free", D::kBottomFree}});
        group(tr("Left"), {{"Straight", D::kLeftStraight}, {"Free", D::kLeftFree}});
        // The casts to int make each pair the same type, a text and an id, which the braced list
        // needs. These boxes also go into m_fields; the radios do not, as "Straight" and "Free"
        // repeat from group to group and would collide as keys. Control finds those by id.
        for (auto [text, id] : {std::pair{"Circular Mesh", int(D::kCircular)}, std::pair{"Periodic Mesh", int(D::kPeriodic)},
                                std::pair{"Hex Mesh", int(D::kHex)}}) {
            auto* check = new QCheckBox(tr(text));
            form->addRow(AddButton(check, id));
            m_fields[tr(text)] = check;
        }
        AddEdit(form, tr("Random Variation on Hex Forming Point Locs"), D::kHexVariation);
        break;
    }
    case D::kFormingPoints:
        AddEdit(form, tr("Minimum spacing between forming points"), D::kSpacing);
        // Read-only: it reports nothing to the record, and Refresh updates it even while it has
        // the focus.
        AddEdit(form, tr("The selected patch size and spacing will allow for about (points)"), D::kMaxPoints, true);
        AddEdit(form, tr("Number of Cells To Generate"), D::kNumberOfCells);
        AddEdit(form, tr("Minimum space between corner points"), D::kMinSideLength);
        break;
    case D::kAdvanced1: {
        AddEdit(form, tr("Search Range"), D::kSearchRange);
        form->addRow(new QLabel(tr("(Radius of area around a forming point in which to consider other forming points)")));
        AddEdit(form, tr("Max Tries"), D::kMaxTries);
        form->addRow(new QLabel(tr("(Maximum number of attempts to add a new forming point before quitting)")));
        AddEdit(form, tr("Characteristic Length"), D::kCharacteristicLength, true);
        AddEdit(form, tr("Seed Number"), D::kSeed);
        auto* random = new QCheckBox(tr("Random Seed"));
        form->addRow(AddButton(random, D::kRandomSeed));
        m_fields[tr("Random Seed")] = random;
        auto* output = new QCheckBox(tr("Generate Output File"));
        form->addRow(AddButton(output, D::kOutputFile));
        break;
    }
    case D::kAdvanced2:
        AddEdit(form, tr("Number of rows to reflect when straight patch edge required"), D::kReflectBand);
        AddEdit(form, tr("Forming Point-Free Band (%)"), D::kFreeBand);
        AddEdit(form, tr("X-Offset"), D::kXOffset);
        AddEdit(form, tr("Y-Offset"), D::kYOffset);
        break;
    default: break;
    }
    return page;
}

// Makes the widgets match the record. An editable field with the focus keeps its text, so a
// refresh caused elsewhere does not wipe out half-typed input. Page buttons and "Generate" are
// left out of the IsChecked query, but their enabled state still comes from the record.
void VoronoiPropertyForm::Refresh() {
    for (auto& [id, widget] : m_controls) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (!edit->hasFocus() || edit->isReadOnly()) edit->setText(QString::fromStdString(m_dialog.ItemText(id)));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && m_pageIndex.count(id) == 0 &&
                                                                        id != D::kGenerate) {
            button->setChecked(m_dialog.IsChecked(id));
        }
        widget->setEnabled(m_dialog.IsEnabled(id));
    }
    // The page shown follows the record, not the button clicked: if the record stays on its page,
    // that page's button is checked again and the clicked one is released.
    if (auto it = m_pageIndex.find(m_dialog.CurrentPage()); it != m_pageIndex.end()) {
        m_pages->setCurrentIndex(it->second);
        if (auto* button = qobject_cast<QAbstractButton*>(m_controls[it->first])) button->setChecked(true);
    }
}

// An edit still being typed in counts as left when the dialog acts.
void VoronoiPropertyForm::CommitEdits() {
    // Covers all pages, hidden ones included, but sends only text that differs from the record's:
    // with "10" in the record and "12" typed, OnKillFocus gets "12", while an untouched "10" is
    // skipped. It does not refresh; that is left to the caller.
    for (auto& [id, widget] : m_controls)
        if (auto* edit = qobject_cast<QLineEdit*>(widget);
            edit && !edit->isReadOnly() && edit->text().toStdString() != m_dialog.ItemText(id))
            m_dialog.OnKillFocus(id, edit->text().toStdString());
}

// Labels are compared in their translated form, since that is how they were stored.
QWidget* VoronoiPropertyForm::Field(const QString& label) const {
    const auto it = m_fields.find(label);
    return it == m_fields.end() ? nullptr : it->second;
}

QWidget* VoronoiPropertyForm::Control(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// Reached by Enter. The dialog closes only if the record answers kOk; any other answer leaves it
// open. The base class is named explicitly because a plain accept() would call this function
// again.
void VoronoiPropertyForm::accept() {
    CommitEdits();
    if (m_dialog.OnCommand(D::kOk) == D::kOk) QDialog::accept();
}
