/*
 * Builds a dialog whose widgets edit variables that belong to the caller. The typed Add methods
 * make a widget and hand it to Add with two functions, one reading the widget into the variable
 * and one writing the variable to the widget. OK runs accept, which reads the widgets, validates,
 * and only then commits; a complaint keeps the form open. The variables are held by reference and
 * must outlive the form. Groups have to be started before ScrollFieldsWithinScreen, which moves
 * the first layout items into a pane that showEvent fits to the screen.
 */
#include "app/ui/RecordForm.h"
#include "app/ui/FormKeys.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/ui/CColorButton.h"
#include "app/ui/FormText.h"
#include "platform/Prompts.h"

RecordFormBase::RecordFormBase(const QString& title, korvo::Prompts* prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts) {
    setWindowTitle(title);
    // The order of items matters later: the fields are item 0, followed by the complaint line and
    // the buttons. StartGroup and ScrollFieldsWithinScreen rely on these positions.
    m_layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    m_layout->addLayout(m_form);
    m_complaint = ComplaintLabel(this);
    m_layout->addWidget(m_complaint);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &RecordFormBase::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_layout->addWidget(m_buttons);
    SetFormKeys(*this, m_buttons->button(QDialogButtonBox::Ok));
}

// Appends the row to the current m_form, which is the top layout or the latest group. Bindings are
// kept in the order of the calls, and ReadWidgets checks them in that order.
QWidget* RecordFormBase::Add(const QString& label, QWidget* widget, std::function<bool()> read,
                             std::function<void()> write) {
    m_form->addRow(label, widget);
    m_bindings.push_back({label, widget, std::move(read), std::move(write)});
    // Fills the widget at once, so the variable must already hold its starting value when the
    // field is added.
    m_bindings.back().write();
    return widget;
}

void RecordFormBase::AddReal(const QString& label, float& field) {
    auto* edit = new QLineEdit(this);
    Add(
        label, edit,
        [edit, &field] {
            // A number beyond single precision (1e39) would be kept as an infinity.
            const auto v = ParseNumber(edit->text());
            if (!v || !std::isfinite(static_cast<float>(*v))) return false;
            field = static_cast<float>(*v);
            return true;
        },
        [edit, &field] {
            // The shortest text that reads back as the same float: 0.8 rather than its double.
            QString text;
            // Six digits are tried first, and nine are enough to tell any two floats apart. 0.8
            // stops at six; 1234567 gives 1.23457e+06 at six, which reads back as 1234570, so
            // seven digits are used.
            for (int digits = 6; digits <= 9; ++digits) {
                text = QString::number(static_cast<double>(field), 'g', digits);
                if (static_cast<float>(text.toDouble()) == field) break;
            }
            edit->setText(text);
        });
}

void RecordFormBase::AddReal(const QString& label, double& field) {
    auto* edit = new QLineEdit(this);
    Add(
        label, edit,
        [edit, &field] {
            const auto v = ParseNumber(edit->text());
            if (v) field = *v;
            return v.has_value();
        },
        [edit, &field] { edit->setText(FormatNumber(field)); });
}

void RecordFormBase::AddUnsigned(const QString& label, unsigned& field) {
    auto* edit = new QLineEdit(this);
    Add(
        label, edit,
        [edit, &field] {
            const auto v = ParseUnsigned(edit->text());
            if (v) field = *v;
            return v.has_value();
        },
        [edit, &field] { edit->setText(QString::number(field)); });
}

void RecordFormBase::AddInt(const QString& label, int& field) {
    auto* edit = new QLineEdit(this);
    Add(
        label, edit,
        [edit, &field] {
            // toInt clears ok for empty text, fractions and numbers outside the range of int, and
            // the variable then keeps its old value.
            bool ok = false;
            const int v = edit->text().trimmed().toInt(&ok);
            if (ok) field = v;
            return ok;
        },
        [edit, &field] { edit->setText(QString::number(field)); });
}

void RecordFormBase::AddColour(const QString& label, std::uint32_t& field, std::function<void()> chosen) {
    auto* button = new CColorButton(tr("Color"), this);
    button->setObjectName(label);
    // The click changes just the swatch; the variable receives the colour when OK reads the
    // widgets. The label is captured by value because the reference does not outlive this call.
    // Its '&' marks a keyboard shortcut and is taken out of the picker's title.
    connect(button, &QPushButton::clicked, this, [this, button, label, chosen = std::move(chosen)] {
        korvo::Prompts& prompts = m_prompts ? *m_prompts : korvo::AppPrompts();
        const auto colour = prompts.ChooseColour(QString(label).remove('&').toStdString(), button->m_backgroundColour);
        if (!colour) return;
        button->SetSwatch(*colour);
        // Runs after the swatch is updated but before the variable is, so a callback that needs
        // the new colour must not take it from the variable.
        if (chosen) chosen();
    });
    Add(
        label, button,
        [button, &field] {
            field = button->m_backgroundColour;
            return true;
        },
        [button, &field] { button->SetSwatch(field); });
}

void RecordFormBase::AddCheck(const QString& label, int& field) {
    auto* box = new QCheckBox(this);
    Add(
        label, box,
        [box, &field] {
            // A value other than 0 shows as checked and is stored as 1, so a 5 comes back as 1
            // after OK.
            field = box->isChecked() ? 1 : 0;
            return true;
        },
        [box, &field] { box->setChecked(field != 0); });
}

void RecordFormBase::AddChoice(const QString& label, int& field, const QStringList& options) {
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(holder);
    for (int k = 0; k < options.size(); ++k) {
        auto* button = new QRadioButton(options[k], holder);
        // The button's id is its index in options, and that index is what the variable holds.
        group->addButton(button, k);
        row->addWidget(button);
    }
    Add(
        label, holder,
        [group, &field] {
            field = group->checkedId();
            return true;
        },
        [group, &field] {
            // A value without a matching button leaves the selection as it was. If nothing is
            // selected, checkedId reads back as -1.
            if (QAbstractButton* button = group->button(field)) button->setChecked(true);
        });
}

void RecordFormBase::AddList(const QString& label, int& field, const QStringList& options) {
    auto* box = new QComboBox(this);
    box->addItems(options);
    Add(
        label, box,
        [box, &field] {
            field = box->currentIndex();
            return true;
        },
        [box, &field] { box->setCurrentIndex(field); });
}

void RecordFormBase::AddTextList(const QString& label, std::string& field, const QStringList& options) {
    auto* box = new QComboBox(this);
    box->addItems(options);
    Add(
        label, box,
        [box, &field] {
            field = box->currentText().toStdString();
            return true;
        },
        [box, &field] { box->setCurrentText(QString::fromStdString(field)); });
}

void RecordFormBase::AddText(const QString& label, std::string& field) {
    auto* edit = new QLineEdit(this);
    Add(
        label, edit,
        [edit, &field] {
            field = edit->text().toStdString();
            return true;
        },
        [edit, &field] { edit->setText(QString::fromStdString(field)); });
}

void RecordFormBase::AddReadOnly(const QString& label, const std::string& value) {
    auto* edit = new QLineEdit(QString::fromStdString(value), this);
    edit->setReadOnly(true);
    // The binding does nothing in either direction, but it lets Field find the widget. The text is
    // fixed at this point and WriteWidgets does not refresh it.
    Add(label, edit, [] { return true; }, [] {});
}

// The label must match exactly, including any '&'. If two fields share a label the first one added
// is returned.
QWidget* RecordFormBase::Field(const QString& label) const {
    for (const Binding& b : m_bindings)
        if (b.label == label) return b.widget;
    return nullptr;
}

// Stops at the first field that cannot be read, gives it the focus and names it in the message.
// Fields before it have already been stored by then, while those after it have not. An empty
// result means that all were read.
QString RecordFormBase::ReadWidgets() {
    for (const Binding& b : m_bindings)
        if (!b.read()) {
            b.widget->setFocus();
            return tr("Please enter a number for \"%1\".").arg(QString(b.label).remove('&').trimmed());
        }
    return {};
}

// Shows the variables' present values again, replacing whatever was typed but not yet read.
void RecordFormBase::WriteWidgets() {
    for (const Binding& b : m_bindings) b.write();
}

// isHidden reports whether the label itself was hidden, so the complaint can be queried even while
// the form is not on screen.
QString RecordFormBase::Complaint() const { return m_complaint->isHidden() ? QString() : m_complaint->text(); }

void RecordFormBase::Refuse(const QString& text) {
    ShowComplaint(m_complaint, text);
    // Without prompts of its own the form shows the complaint in its label alone; unlike the
    // colour picker, it does not fall back on AppPrompts.
    if (m_prompts) m_prompts->Warn(text.toStdString());
}

void RecordFormBase::accept() {
    QString complaint = ReadWidgets();
    // Validation runs on the variables, so it needs the widgets read first, and it is skipped when
    // reading has already failed.
    if (complaint.isEmpty()) complaint = QString::fromStdString(ValidateEdited());
    if (!complaint.isEmpty()) {
        Refuse(complaint);
        return;
    }
    Commit();
    QDialog::accept();
}

void RecordFormBase::ScrollFieldsWithinScreen() {
    if (m_scroll) return;
    // The top fields and the grid of groups move into the pane; what follows them (buttons,
    // the complaint line) stays below it.
    auto* pane = new QWidget;
    auto* paneLayout = new QVBoxLayout;
    paneLayout->setContentsMargins(0, 0, 0, 0);
    // Item 0 holds the top fields and item 1 the grid, if a group was started. Without a grid item
    // 1 is the complaint line, which has to stay outside the pane.
    const int moved = m_groups ? 2 : 1;
    for (int i = 0; i < moved && m_layout->count() > 0; ++i) paneLayout->addItem(m_layout->takeAt(0));
    pane->setLayout(paneLayout);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(pane);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_layout->insertWidget(0, m_scroll, 1);
}

void RecordFormBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored; skipping them keeps the size and place the user gave the form.
    if (!m_scroll || event->spontaneous()) return;
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen) return;
    // The pane asks for its whole fields when they fit, else for as much as the screen's free
    // area holds beside the rows below it and the window's frame and title; the form then
    // takes its size from its layout.
    const QRect free = screen->availableGeometry();
    const QSize pane = m_scroll->widget()->sizeHint();
    const QMargins margins = m_layout->contentsMargins();
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    // The height the form needs outside the pane. With 90 here, a free height of 800 and fields
    // 900 tall, the pane gets 800 - 40 - 90 = 670 and scrolls; fields 500 tall would be shown
    // whole.
    const int below = sizeHint().height() - m_scroll->sizeHint().height();
    constexpr int kFrame = 40;
    m_scroll->setMinimumSize(
        std::max(0, std::min(pane.width() + bar, free.width() - kFrame / 2 - margins.left() - margins.right())),
        std::max(0, std::min(pane.height(), free.height() - kFrame - below)));
    adjustSize();
    const QSize size = this->size();
    const QRect frame = frameGeometry();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow, when the form is wider than the free area. With free.left() 0, free.right() 1919
    // and a width of 600 the limit is 1299, so a form at 1500 moves to 1299.
    const int x = std::clamp(frame.x(), free.left(), std::max(free.left(), free.right() - size.width() - kFrame / 2));
    const int y = std::clamp(frame.y(), free.top(), std::max(free.top(), free.bottom() - size.height() - kFrame));
    move(x, y);
}

// Fields and notes added after this call go into the new group, since m_form now points at its
// layout. columns must be above zero, and should stay the same for the whole form: with 2, the
// third group has index 2 and lands in row 1, column 0.
void RecordFormBase::StartGroup(const QString& title, int columns) {
    if (!m_groups) {
        m_groups = new QGridLayout;
        // Position 1 puts the grid between the top fields and the complaint line.
        m_layout->insertLayout(1, m_groups);
    }
    const int index = m_groups->count();
    auto* box = new QGroupBox(title, this);
    m_form = new QFormLayout(box);
    m_groups->addWidget(box, index / columns, index % columns, Qt::AlignTop);
}

// A note takes a whole row and has no binding, so reading, writing and Field pass it by.
void RecordFormBase::AddNote(const QString& text) {
    auto* note = new QLabel(text, this);
    note->setWordWrap(true);
    m_form->addRow(note);
}
