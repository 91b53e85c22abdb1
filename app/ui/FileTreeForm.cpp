/*
 * Lets the user pick folders from a tree that is read level by level, and edits the caller's
 * record with them. The model owns the tree's items, and each widget carries a pointer to its
 * item, so after every change of the model Fill rebuilds the widgets concerned. Edits travel the
 * other way through the record: handlers read the fields into it, change it, and ShowRecord writes
 * it back to the fields. The record changes while the user works, not only at OK.
 */
#include "app/ui/FileTreeForm.h"
#include "app/ui/FormKeys.h"

#include <filesystem>

#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Prompts.h"

namespace {
// The data slot of a tree widget item that holds the pointer to its model item, kept apart from
// the roles Qt uses itself.
constexpr int kItemRole = Qt::UserRole + 1;

// The pointer is borrowed from m_model and is good only as long as the model keeps that item. A
// null widget, as Qt passes when there is no current item, gives null.
CDirTreeCtrl::Item* ItemOf(QTreeWidgetItem* widget) {
    return widget ? static_cast<CDirTreeCtrl::Item*>(widget->data(0, kItemRole).value<void*>()) : nullptr;
}
}  // namespace

FileTreeForm::FileTreeForm(FileTreeDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_record(record), m_prompts(prompts) {
    setWindowTitle(tr("Open Time Set From MultiView"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromStdString(record.m_startPath), this));
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumSize(360, 300);
    layout->addWidget(m_tree, 1);

    auto* grid = new QGridLayout;
    // Builds one button with its edit, sets the member through the reference, and returns the
    // button so that it can be connected below.
    auto row = [&](int r, const QString& text, QLineEdit*& edit) {
        auto* button = new QPushButton(text, this);
        edit = new QLineEdit(this);
        grid->addWidget(button, r, 0);
        grid->addWidget(edit, r, 1);
        return button;
    };
    QPushButton* first = row(0, tr("--> First Folder"), m_first);
    QPushButton* last = row(1, tr("--> Last Folder"), m_last);
    QPushButton* angle = row(2, tr("--> MultiView Angle"), m_selection);
    layout->addLayout(grid);
    auto* everyRow = new QHBoxLayout;
    everyRow->addWidget(new QLabel(tr("Open Every"), this));
    m_every = new QLineEdit(this);
    m_every->setMaximumWidth(60);
    everyRow->addWidget(m_every);
    everyRow->addWidget(new QLabel(tr("Files"), this));
    everyRow->addStretch(1);
    layout->addLayout(everyRow);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &FileTreeForm::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, box->button(QDialogButtonBox::Ok));

    // Run before a button changes the record, because the ShowRecord that follows would otherwise
    // replace freshly typed text with older values.
    auto readEdits = [this] {
        m_record.m_firstFolder = m_first->text().toStdString();
        m_record.m_lastFolder = m_last->text().toStdString();
        m_record.m_selection = m_selection->text().toStdString();
        ReadEvery();
    };
    // The folder buttons take the folder highlighted in the tree, also when the view field
    // holds a view name (the one remembered from the last time, or "--> MultiView Angle"'s).
    auto toFolder = [this, readEdits](void (FileTreeDlg::*copy)()) {
        // Puts the highlighted folder into m_selection just for the copy, then restores the typed
        // text. With "/data/t01" highlighted and "left" in the view field, the copy runs on
        // "/data/t01" and the view field shows "left" again. With nothing highlighted, the typed
        // text itself is used.
        readEdits();
        const std::string typed = m_record.m_selection;
        CDirTreeCtrl::Item* item = ItemOf(m_tree->currentItem());
        if (item) m_record.m_selection = m_model.GetFullPath(item);
        (m_record.*copy)();
        m_record.m_selection = typed;
        ShowRecord();
    };
    connect(first, &QPushButton::clicked, this, [toFolder] { toFolder(&FileTreeDlg::ToFirstFolder); });
    connect(last, &QPushButton::clicked, this, [toFolder] { toFolder(&FileTreeDlg::ToLastFolder); });
    connect(angle, &QPushButton::clicked, this, [this, readEdits] {
        readEdits();
        m_record.ToMultiViewAngle();
        ShowRecord();
    });
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* widget) {
        CDirTreeCtrl::Item* item = ItemOf(widget);
        // An item the model already counts as expanded needs no second reading.
        if (!item || item->expanded) return;
        m_model.Expand(item);
        Fill(widget, *item);
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* widget) {
        CDirTreeCtrl::Item* item = ItemOf(widget);
        if (!item) return;
        m_model.Collapse(item);
        // The child widgets are rebuilt so that none keeps a pointer from before the collapse.
        Fill(widget, *item);
    });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* widget, QTreeWidgetItem*) {
        CDirTreeCtrl::Item* item = ItemOf(widget);
        if (!item) return;
        // The folder fields and the step are saved because ShowRecord rewrites them. The view
        // field is not read, since the new pick is handed to Select.
        m_record.m_firstFolder = m_first->text().toStdString();
        m_record.m_lastFolder = m_last->text().toStdString();
        ReadEvery();
        m_record.Select(m_model.GetFullPath(item));
        ShowRecord();
    });

    m_model.DisplayTree("", true);
    for (const auto& top : m_model.TopItems()) {
        auto* widget = new QTreeWidgetItem(m_tree);
        Fill(widget, *top);
    }
    // The fields show what the record remembers before the tree's first selection reads them
    // (it reads the folder fields back into the record); that first selection is the tree's
    // starting place, not the user's pick, so a remembered MultiView angle stays.
    ShowRecord();
    // Copied before SelectPath, whose change of the current item runs the handler above and so
    // calls Select on the record.
    const std::string remembered = record.m_selection;
    // If the model cannot select the start path, the current directory is tried instead.
    if (!SelectPath(record.m_startPath)) SelectPath(QDir::currentPath().toStdString());
    if (!remembered.empty()) m_record.m_selection = remembered;
    ShowRecord();
    resize(460, 560);
}

// Makes a widget and everything below it match a model item. Old child widgets are deleted and new
// ones are made recursively, so pointers to child widgets do not survive a call.
void FileTreeForm::Fill(QTreeWidgetItem* widget, const CDirTreeCtrl::Item& item) {
    // Without the blocker, setExpanded and the removal of children would emit tree signals and run
    // the handlers in the middle of the rebuild.
    const QSignalBlocker blocker(m_tree);
    widget->setText(0, QString::fromStdString(item.text));
    widget->setData(0, kItemRole, QVariant::fromValue<void*>(const_cast<CDirTreeCtrl::Item*>(&item)));
    qDeleteAll(widget->takeChildren());
    if (item.HasPlaceholder()) {
        // Unread: an empty child gives the expand mark.
        widget->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    } else {
        widget->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        for (const auto& child : item.children) Fill(new QTreeWidgetItem(widget), *child);
    }
    // Takes effect only for an item that is already in the tree, which is why new items are
    // created with their parent.
    widget->setExpanded(item.expanded);
    // A folder and a file look apart as the style draws them, an open folder open.
    std::error_code ec;
    // The disk is asked last, only for a childless item that has a parent. With the error code a
    // path that cannot be read counts as a file instead of throwing.
    const bool folder = !item.children.empty() || item.parent == nullptr ||
                        std::filesystem::is_directory(m_model.GetFullPath(&item), ec);
    widget->setIcon(0, style()->standardIcon(!folder ? QStyle::SP_FileIcon
                                             : item.expanded ? QStyle::SP_DirOpenIcon
                                                             : QStyle::SP_DirIcon));
}

bool FileTreeForm::SelectPath(const std::string& path) {
    if (!m_model.SetSelPath(path)) return false;
    // The model read the folders along the path: the widgets follow it.
    for (int k = 0; k < m_tree->topLevelItemCount(); ++k) Fill(m_tree->topLevelItem(k), *m_model.TopItems()[k]);
    const CDirTreeCtrl::Item* target = m_model.Selected();
    // Fill has replaced the widgets below the top level, so the one to select is found again by
    // its model pointer.
    QTreeWidgetItemIterator it(m_tree);
    for (; *it; ++it)
        if (ItemOf(*it) == target) {
            // If this changes the current item, the handler connected in the constructor passes
            // the path on to the record.
            m_tree->setCurrentItem(*it);
            m_tree->scrollToItem(*it);
            break;
        }
    return true;
}

// Compares with fixed English keys, not with the translated captions on the buttons.
QWidget* FileTreeForm::Field(const QString& label) const {
    if (label == "First Folder") return m_first;
    if (label == "Last Folder") return m_last;
    if (label == "MultiView Angle") return m_selection;
    if (label == "Open Every") return m_every;
    return nullptr;
}

void FileTreeForm::ReadEvery() {
    // A step typed before a button or a pick in the tree is kept; one that is no whole number
    // of 1 or more stays in its field for OK to refuse.
    bool ok = false;
    // " 3 " gives 3. An empty text or "2.5" fails to convert, while "0" converts and is turned
    // down by the test for 1 or more.
    const int every = m_every->text().trimmed().toInt(&ok);
    if (ok && every >= 1) m_record.m_every = every;
    else m_everyTyped = m_every->text();
}

void FileTreeForm::ShowRecord() {
    m_first->setText(QString::fromStdString(m_record.m_firstFolder));
    m_last->setText(QString::fromStdString(m_record.m_lastFolder));
    m_selection->setText(QString::fromStdString(m_record.m_selection));
    // A refused text is put back once and then forgotten. After "abc" and a button press,
    // ReadEvery saves "abc", this line shows it again, and m_every keeps its last good step.
    m_every->setText(m_everyTyped.isEmpty() ? QString::number(m_record.m_every) : m_everyTyped);
    m_everyTyped.clear();
}

void FileTreeForm::accept() {
    bool ok = false;
    const int every = m_every->text().trimmed().toInt(&ok);
    // Tested before the record is written, so a refused OK changes nothing in it and leaves the
    // dialog open.
    if (!ok || every < 1) {
        m_prompts.Message("Open Every must be a whole number of 1 or more", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Warning, "Korvo");
        return;
    }
    m_record.m_firstFolder = m_first->text().toStdString();
    m_record.m_lastFolder = m_last->text().toStdString();
    m_record.m_selection = m_selection->text().toStdString();
    m_record.m_every = every;
    QDialog::accept();
}
