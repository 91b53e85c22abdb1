#pragma once

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QDialogButtonBox;
class QFormLayout;
class QGridLayout;
class QLabel;
class QScrollArea;
class QShowEvent;
class QVBoxLayout;

namespace korvo {
class Prompts;
}

// A dialog form over a record: each field is a widget bound to a member of the record being
// edited. OK reads every widget (a text that is not a number of the field's kind is refused,
// naming the field), asks the record's check, and only then commits; a refusal is shown in
// the form and, when prompts are given, as a message, and the form stays open. Cancel leaves
// the record as it was.
class RecordFormBase : public QDialog {
    Q_OBJECT
public:
    RecordFormBase(const QString& title, korvo::Prompts* prompts, QWidget* parent);

    // Fields in the order they are shown.
    void AddReal(const QString& label, float& field);
    void AddReal(const QString& label, double& field);
    void AddUnsigned(const QString& label, unsigned& field);
    void AddInt(const QString& label, int& field);
    // A "Color" button whose face shows the colour (0x00BBGGRR); a click asks for a new one.
    // `chosen` (may be empty) runs once a colour was chosen, not when the chooser is closed
    // without one.
    void AddColour(const QString& label, std::uint32_t& field, std::function<void()> chosen = {});
    void AddCheck(const QString& label, int& field);
    // Radio buttons, one per option; the field holds the index of the chosen one (-1: none).
    void AddChoice(const QString& label, int& field, const QStringList& options);
    // A drop-down list; the field holds the index.
    void AddList(const QString& label, int& field, const QStringList& options);
    // A drop-down list of texts; the field holds the text.
    void AddTextList(const QString& label, std::string& field, const QStringList& options);
    void AddText(const QString& label, std::string& field);
    void AddReadOnly(const QString& label, const std::string& value);
    // A text across the whole row (word-wrapped), bound to nothing.
    void AddNote(const QString& text);
    // The fields added after this go into a titled group box; the groups fill a grid of
    // `columns` columns below the fields added before the first group.
    void StartGroup(const QString& title, int columns = 3);

    // The widget of a field by its label (tests), null when none.
    QWidget* Field(const QString& label) const;
    // Reads every widget into its field: "" or the complaint.
    QString ReadWidgets();
    // Shows every field's value.
    void WriteWidgets();
    QString Complaint() const;

    void accept() override;

protected:
    // Puts the fields and groups added so far into a scrolling pane: the form then opens no
    // larger than the screen's free area, its buttons always in view. Call once, after the
    // fields.
    void ScrollFieldsWithinScreen();
    void showEvent(QShowEvent* event) override;
    // The record's check of the edited values ("" when fine), and the hand-over on OK.
    virtual std::string ValidateEdited() = 0;
    virtual void Commit() = 0;
    void Refuse(const QString& text);
    QVBoxLayout* MainLayout() const { return m_layout; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

private:
    struct Binding {
        QString label;
        QWidget* widget;
        std::function<bool()> read;    // widget -> field; false when the text is not valid
        std::function<void()> write;   // field -> widget
    };
    QWidget* Add(const QString& label, QWidget* widget, std::function<bool()> read, std::function<void()> write);

    korvo::Prompts* m_prompts;
    QVBoxLayout* m_layout = nullptr;
    QFormLayout* m_form = nullptr;
    QGridLayout* m_groups = nullptr;
    QLabel* m_complaint = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::vector<Binding> m_bindings;
};

// The usual case: the form edits a copy of a record and assigns it back on OK.
template <class Record>
class RecordForm : public RecordFormBase {
public:
    RecordForm(Record& record, const QString& title, korvo::Prompts* prompts, QWidget* parent)
        : RecordFormBase(title, prompts, parent), m_target(record), m_edit(record) {}
    Record& Edited() { return m_edit; }

protected:
    std::string ValidateEdited() override { return m_edit.Validate(); }
    void Commit() override { m_target = m_edit; }

    Record& m_target;
    Record m_edit;
};
