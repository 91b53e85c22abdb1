/*
 * Replaces one cell id by another in the active document, either in the current image or in every
 * image. Both actions take the same path: TakeIds moves the two texts into the record, the active
 * document is asked for, and the record does the replacing. The outcome goes to one of two labels,
 * m_complaint for refusals and m_result for what was done.
 */
#include "app/ui/FindReplaceForm.h"
#include "app/ui/FormKeys.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/NothingDone.h"
#include "app/ui/FormText.h"
#include "platform/Prompts.h"

// The function is stored, not a document, so each press works on the document active at that
// moment.
FindReplaceForm::FindReplaceForm(std::function<CKorvoDoc*()> activeDocument, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_activeDocument(std::move(activeDocument)) {
    setWindowTitle(CFindReplaceDlg::kCaption);
    m_from = new QLineEdit(QString::number(m_record.m_from), this);
    m_to = new QLineEdit(QString::number(m_record.m_to), this);
    m_from->setAccessibleName("From");
    m_to->setAccessibleName("To");
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("From", this), 0, 0);
    fields->addWidget(new QLabel("To", this), 0, 1);
    fields->addWidget(m_from, 1, 0);
    fields->addWidget(m_to, 1, 1);
    auto* findNext = new QPushButton("Find Next", this);
    auto* replace = new QPushButton("Replace", this);
    auto* replaceAll = new QPushButton("Repalce All", this);
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    // "Find Next" has no search of its own: it says where the cell ids are found.
    connect(findNext, &QPushButton::clicked, this, [this] {
        // Both labels are created further down; that is fine because the lambda reads the members
        // only when the button is clicked.
        m_complaint->hide();
        m_result->setText(QString::fromStdString(NothingDoneText(
            "Find Next",
            "the cell id under \"From\" is found and replaced by Replace (this image) and Repalce All (every image)")));
    });
    connect(replace, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(replaceAll, &QPushButton::clicked, this, [this] { OnReplaceAll(); });
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {findNext, replace, replaceAll, ok, cancel}) buttons->addWidget(b);
    m_complaint = ComplaintLabel(this);
    m_result = new QLabel(this);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(m_complaint);
    left->addWidget(m_result);
    left->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);
    // Enter replaces in the current image ("OK" only closes the window, as Escape does).
    SetFormKeys(*this, replace);
}

// Finds a button by its exact caption, so a changed caption also changes what callers must pass.
// Null when none matches.
QPushButton* FindReplaceForm::Button(const QString& text) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// The label keeps its old text while hidden, so a hidden one is reported as no complaint.
QString FindReplaceForm::Complaint() const { return m_complaint->isHidden() ? QString() : m_complaint->text(); }

// The record does the parsing and decides what counts as an id. Both replace actions call this
// first, so they work on the numbers now in the fields.
bool FindReplaceForm::TakeIds() {
    if (!m_record.TakeIds(m_from->text().toStdString(), m_to->text().toStdString())) {
        ShowComplaint(m_complaint, CFindReplaceDlg::kBadId);
        return false;
    }
    m_complaint->hide();
    return true;
}

// Returns -1 when the ids are refused or no document is active, otherwise the record's count of
// changed models. From 5 to 9 with a count of 3 the label reads "Cell 5 became 9 in 3 model(s).";
// a count of 0 is a normal outcome, not a complaint.
int FindReplaceForm::OnReplaceAll() {
    if (!TakeIds()) return -1;
    // An empty function would throw when called, so it is treated like having no document.
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    if (!doc) {
        ShowComplaint(m_complaint, "No image is open to replace the cell id in.");
        return -1;
    }
    const int changed = m_record.ReplaceAll(*doc);
    m_result->setText(changed > 0 ? QString("Cell %1 became %2 in %3 model(s).").arg(m_record.m_from).arg(m_record.m_to).arg(changed)
                                  : QString("No model was changed."));
    return changed;
}

// Returns -3 when the ids are refused or no document is active; otherwise the record's own result
// is passed on, where 1 means replaced.
int FindReplaceForm::OnReplace() {
    if (!TakeIds()) return -3;
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    if (!doc) {
        ShowComplaint(m_complaint, "No image is open to replace the cell id in.");
        return -3;
    }
    std::string message;
    const int result = m_record.Replace(*doc, &message);
    if (result == 1) {
        m_complaint->hide();
        m_result->setText(QString::fromStdString(message));
    } else {
        ShowComplaint(m_complaint, QString::fromStdString(message));
        // Clears the text of an earlier success so that it does not stand beside the new
        // complaint.
        m_result->clear();
    }
    return result;
}
