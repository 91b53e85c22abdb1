/*
 * Runs the cell sorting setup window: the user makes or loads a tissue, gives its cells types,
 * sets tensions and control values, and starts a simulation. Three maps keyed by label tie the
 * widgets to m_record: m_fields finds a widget, m_read takes its text into the record, m_show puts
 * the value back. An action first calls ReadFields, so that it works with what is typed, and calls
 * ShowFields after the record has changed. The tissue itself lives in the document's current
 * entry, and the views are told when it changes.
 */
#include "app/ui/SortingSimWindow.h"
#include "app/ui/FormKeys.h"

#include <algorithm>
#include <filesystem>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ModelTransform.h"
#include "app/ui/CKorvoView.h"
#include "app/ui/CMainFrame.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "platform/Prompts.h"

// Lays out the groups, then sets the document up for picking cells and shows the record's values.
// The document and the frame are kept by reference and must outlive the window. The view is kept
// as a function, asked again at each use, because it may be null.
SortingSimWindow::SortingSimWindow(CKorvoDoc& doc, std::function<CKorvoView*()> view, CMainFrame& frame, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_doc(doc), m_view(std::move(view)), m_frame(frame) {
    setWindowTitle(tr("Cell Sorting Setup"));
    // Closing deletes the window, and m_record with it; a plain pointer to the window is dangling
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Two columns, so that the window fits a laptop's screen.
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* layout = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(layout);
    // `group` captures this variable by reference, so pointing it at the other layout further down
    // sends the later groups into the right-hand column.
    QVBoxLayout* column = left;
    auto group = [&](const QString& title) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        column->addWidget(box);
        return form;
    };
    QFormLayout* mesh = group(tr("1. Mesh"));
    AddInt(mesh, tr("Number"), m_record.m_Number);
    auto* generateRow = new QHBoxLayout;
    AddButton(generateRow, tr("Generate"), [this] { Generate(); });
    mesh->addRow(generateRow);
    m_runs = new QComboBox;
    m_runs->setAccessibleName(tr("Load a Mesh"));
    mesh->addRow(tr("Load a Mesh"), m_runs);
    // Registered by hand so that Field finds the list. It has no reader or shower, since choosing
    // a run is an action and not a value of the record.
    m_fields[tr("Load a Mesh")] = m_runs;
    // `activated` comes when the user picks an item, not when the program changes the current one.
    // FillRunList can therefore refill the list without loading a run.
    connect(m_runs, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) LoadRun(m_runs->itemText(index).toStdString());
    });
    QFormLayout* types = group(tr("2. Cell Types: a. Random Distribution"));
    AddReal(types, tr("Type A %"), m_record.m_TypePercent[0]);
    AddReal(types, tr("Type B %"), m_record.m_TypePercent[1]);
    AddReal(types, tr("Type C %"), m_record.m_TypePercent[2]);
    auto* colourRow = new QHBoxLayout;
    static const char* const colourNames[3] = {"Type A Color", "Type B Color", "Type C Color"};
    // AddButton files a button under its text, and these three share the text "Color", so each
    // replaces the one before in m_fields. They are filed again under names of their own, and the
    // shared key is removed after the loop.
    for (int type = 0; type < 3; ++type) {
        m_colourButtons[type] = AddButton(colourRow, tr("Color"), [this, type] { ChooseColour(type); });
        m_fields[tr(colourNames[type])] = m_colourButtons[type];
    }
    m_fields.erase(tr("Color"));
    types->addRow(colourRow);
    auto* applyRow = new QHBoxLayout;
    AddButton(applyRow, tr("Apply"), [this] { ApplyRandomTypes(); });
    types->addRow(applyRow);
    auto* byHand = new QHBoxLayout;
    AddButton(byHand, tr("Change to Type A"), [this] { ChangeSelectedTo(0); });
    AddButton(byHand, tr("Change to Type B"), [this] { ChangeSelectedTo(1); });
    AddButton(byHand, tr("Change to Type C"), [this] { ChangeSelectedTo(2); });
    types->addRow(new QLabel(tr("b. Custom Distribution: Click on cells to select them")));
    types->addRow(byHand);
    QFormLayout* tensions = group(tr("3a. Interface Tensions (M is Liquid Medium)"));
    // The addresses are of members of m_record, which the readers and showers use for as long as
    // the window lives.
    const std::pair<const char*, double*> pairs[] = {
        {"A-A", &m_record.m_AA}, {"A-B", &m_record.m_AB}, {"B-B", &m_record.m_BB},
        {"A-M", &m_record.m_AM}, {"B-M", &m_record.m_BM}, {"C-C", &m_record.m_CC},
        {"A-C", &m_record.m_AC}, {"B-C", &m_record.m_BC}, {"C-M", &m_record.m_CM}};
    for (const auto& [label, field] : pairs) AddReal(tensions, tr(label), *field);
    AddReal(tensions, tr("Random Variation (%)"), m_record.m_RandomVariation);
    AddReal(tensions, tr("Max Variation Rate (%/Time)"), m_record.m_MaxVariationRate);
    left->addStretch();
    column = layout;
    QFormLayout* controls = group(tr("3b. Control Parameters"));
    AddReal(controls, tr("Viscosity"), m_record.m_Viscosity);
    AddReal(controls, tr("Step Size"), m_record.m_StepSize);
    AddInt(controls, tr("Num Steps"), m_record.m_NumSteps);
    AddInt(controls, tr("Output Every"), m_record.m_OutputEvery);
    QFormLayout* lengths = group(tr("3c. Neighbour Changing Lengths (% of Avg Cell Radius)"));
    AddReal(lengths, tr("Min"), m_record.m_MinLength);
    AddReal(lengths, tr("New"), m_record.m_NewLength);
    AddReal(lengths, tr("Max"), m_record.m_MaxLength);
    QFormLayout* output = group(tr("4. Output Directory"));
    auto* folder = new QLineEdit;
    output->addRow(folder);
    folder->setAccessibleName(tr("Output Directory"));
    m_fields[tr("Output Directory")] = folder;
    // Any text is accepted here, as the empty string means no complaint. The run name is checked
    // later, in Run.
    m_read[tr("Output Directory")] = [this, folder] {
        m_record.m_OutputFolder = folder->text().toStdString();
        return std::string();
    };
    m_show[tr("Output Directory")] = [this, folder] { folder->setText(QString::fromStdString(m_record.m_OutputFolder)); };
    auto* changeRow = new QHBoxLayout;
    AddButton(changeRow, tr("Change"), [this] { ChangeOutputFolder(); });
    output->addRow(changeRow);
    QFormLayout* name = group(tr("5. Test Name"));
    auto* run = new QLineEdit;
    name->addRow(run);
    m_fields[tr("Test Name")] = run;
    m_read[tr("Test Name")] = [this, run] {
        m_record.m_RunName = run->text().toStdString();
        return std::string();
    };
    m_show[tr("Test Name")] = [this, run] { run->setText(QString::fromStdString(m_record.m_RunName)); };
    auto* buttons = new QHBoxLayout;
    AddButton(buttons, tr("Run"), [this] { Run(); });
    AddButton(buttons, tr("Stop"), [this] { Stop(); });
    AddButton(buttons, tr("Done"), [this] { close(); });
    // Generate, Run and the type changes are each the user's own choice: Enter presses none
    // of them (it would replace the tissue or start a run), Escape closes as "Done" does.
    SetFormKeys(*this, nullptr);
    layout->addStretch();
    layout->addLayout(buttons);

    // Beside the main window rather than over the view, so that the cells stay visible.
    if (parent) move(parent->window()->pos() + QPoint(800, 0));
    for (int type = 0; type < 3; ++type) PaintColourButton(type);
    // Cells are picked by clicking them in the view, so the view selects polygons, without
    // the selection rectangle, and draws thin cell edges.
    m_doc.m_isModelDocument = 1;
    m_doc.m_settings.m_nSelectionKind = 2;
    m_doc.m_settings.m_bShowSelectionRect = false;
    m_doc.m_modelOptions.m_ElementLineThickness = 1;
    FillRunList();
    // Puts a free name into the record only; the ShowFields that follows brings it into the edit.
    // In the reverse order the edit would keep the old name, and the next ReadFields would read
    // that back.
    m_record.NextFreeTestName();
    ShowFields();
}

void SortingSimWindow::FillRunList() {
    m_runs->clear();
    for (const std::string& name : m_record.ListRuns()) m_runs->addItem(QString::fromStdString(name));
    // A combo box makes its first item current when it is filled from empty. Clearing that keeps
    // the list from naming a run that was not loaded.
    m_runs->setCurrentIndex(-1);
}

// Replaces the shown entry by a stored run and takes over that run's settings. False means that a
// field was refused, the user kept the present work, or the file could not be loaded.
bool SortingSimWindow::LoadRun(const std::string& name) {
    // Playback is stopped before the entry it may be showing is replaced.
    if (CKorvoView* view = m_view()) view->OnStop();
    if (!ReadFields()) return false;
    const std::string file = m_record.RunFile(name);
    // The run takes the shown entry's place: work on it not saved is saved or let go first.
    if (m_doc.GetCurrentEntry() && !m_doc.MayLeaveCurrentImage(file)) return false;
    if (!LoadSortingRun(m_doc, file)) {
        m_doc.Prompts().Error("Cell Sorting Setup: the run " + name + " cannot be loaded from " + file + ".");
        return false;
    }
    // The settings stored with the model replace those typed; without an entry or a model the
    // typed ones stay.
    if (const CImageEntry* entry = m_doc.GetCurrentEntry(); entry && entry->m_pModel)
        m_record.ReadRunSettings(*entry->m_pModel);
    // The edge widths take the scale of the model now shown, not of the first one drawn.
    m_doc.m_widthRangesSet = false;
    // Proposes a free name, so that the next Run does not aim at the run just loaded.
    m_record.NextFreeTestName();
    ShowFields();
    return true;
}

// Gives the selected cells a type by hand. `type` is 0, 1 or 2 for A, B or C and indexes the names
// and colours unchecked.
void SortingSimWindow::ChangeSelectedTo(int type) {
    if (!ReadFields()) return;
    static const char* const buttons[3] = {"Change to Type A", "Change to Type B", "Change to Type C"};
    CMekonData* model = ModelOrSay(buttons[type]);
    if (!model) return;
    // A selected element counts only if it is a Cell2D or a Cell. With nothing but another kind of
    // element selected, the user is told that no cell is selected. The pointer is tested first
    // because m_Selected is read through it.
    const bool selected = std::any_of(model->m_Elements.begin(), model->m_Elements.end(), [](const auto& element) {
        return element.second && element.second->m_Selected &&
               (dynamic_cast<const Cell2D*>(element.second.get()) || dynamic_cast<const Cell*>(element.second.get()));
    });
    if (!selected) {
        m_doc.Prompts().Inform(std::string("Cell Sorting Setup / ") + buttons[type] +
                               ": no cell is selected (click on cells to select them); nothing was changed.");
        return;
    }
    static const char* const names[3] = {"TypeA", "TypeB", "TypeC"};
    const int* colour = m_record.m_Colours[type];
    model->SetSelectedCellsTo(names[type], colour[0], colour[1], colour[2]);
    m_doc.UpdateAllViews();
}

// Adds a row and files its edit, reader and shower under the label. The label must be unique in
// the window, since a second row with the same one would replace the first in the maps. The
// functions keep the address of the field, so it must live as long as the window.
void SortingSimWindow::AddReal(QFormLayout* form, const QString& label, double& field) {
    auto* edit = new QLineEdit;
    edit->setAccessibleName(label);
    form->addRow(label, edit);
    m_fields[label] = edit;
    double* target = &field;
    m_read[label] = [edit, target, label] {
        return CSortingSimDlg::ReadReal(label.toStdString(), edit->text().toStdString(), *target);
    };
    // QString::number gives six significant digits by default, so 0.12345678 is shown as 0.123457.
    m_show[label] = [edit, target] { edit->setText(QString::number(*target)); };
}

void SortingSimWindow::AddInt(QFormLayout* form, const QString& label, int& field) {
    auto* edit = new QLineEdit;
    edit->setAccessibleName(label);
    form->addRow(label, edit);
    m_fields[label] = edit;
    int* target = &field;
    // Differs from AddReal in the parser: the text is read by ReadWhole. The label goes along for
    // the complaint.
    m_read[label] = [edit, target, label] {
        return CSortingSimDlg::ReadWhole(label.toStdString(), edit->text().toStdString(), *target);
    };
    m_show[label] = [edit, target] { edit->setText(QString::number(*target)); };
}

// The layout must already hang below the window or be added to it later, as that is what gives the
// button its parent. The button is filed under its text, so two buttons with one text share a key.
QPushButton* SortingSimWindow::AddButton(QLayout* layout, const QString& text, std::function<void()> action) {
    auto* button = new QPushButton(text);
    layout->addWidget(button);
    m_fields[text] = button;
    connect(button, &QPushButton::clicked, this, [action] { action(); });
    return button;
}

// Stops at the first refused field, reports it and puts the focus there. Fields read before it
// have already reached m_record, so a false result does not mean an unchanged record. The order is
// that of the map, not that of the rows on screen.
bool SortingSimWindow::ReadFields() {
    for (auto& [label, read] : m_read)
        if (const std::string why = read(); !why.empty()) {
            m_doc.Prompts().Message("Cell Sorting Setup: " + why, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
            if (QWidget* field = Field(label)) field->setFocus();
            return false;
        }
    return true;
}

// Overwrites whatever is typed. Past the constructor, its callers have run ReadFields first, so no
// typed value is lost.
void SortingSimWindow::ShowFields() {
    for (auto& [label, show] : m_show) show();
}

// Finds edits, the run list and buttons alike, and gives null for an unknown label.
QWidget* SortingSimWindow::Field(const QString& label) const {
    const auto it = m_fields.find(label);
    return it == m_fields.end() ? nullptr : it->second;
}

// Makes a new tissue from the settings and puts it in place of the current entry's model. The
// settings are checked before the user is asked about unsaved changes, so that nobody agrees to a
// replacement that is then refused.
void SortingSimWindow::Generate() {
    if (!ReadFields()) return;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    if (!entry) return;
    if (const std::string why = m_record.CheckSettings(); !why.empty()) {
        m_doc.Prompts().Message("Cell Sorting Setup: " + why, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        return;
    }
    // The new tissue takes the model's place: changes of the document not saved yet would go
    // with it without a word.
    if (entry->m_pModel && !entry->m_pModel->m_Nodes.empty() && m_doc.IsModified() &&
        !m_doc.Prompts().AskYesNo("Cell Sorting Setup / Generate replaces the model of " + entry->m_strName +
                                  ", and the document has changes that are not saved. Continue? No keeps the model "
                                  "as it is."))
        return;
    // Playback stops only once the user has agreed, and before the model is exchanged.
    if (CKorvoView* view = m_view()) view->OnStop();
    std::string why;
    std::vector<std::string> notes;
    std::unique_ptr<CMekonData> model = m_record.GenerateTissue(why, notes);
    // The notes are written before the result is tested, so they reach the output even when no
    // tissue was made.
    for (const std::string& note : notes) m_doc.App().WriteOutput("Cell Sorting Setup: " + note + "\n");
    // The new model is still apart from the document here, so a failure leaves the old one in
    // place.
    if (!model) {
        m_doc.Prompts().Message("Cell Sorting Setup: " + why + "\nThe model was not changed.", korvo::PromptButtons::Ok,
                                korvo::PromptIcon::Error);
        return;
    }
    // Ownership moves to the entry; `model` must not be used after this, nor a pointer to the
    // entry's former model.
    CKorvoDoc::PutGeneratedModel(*entry, std::move(model));
    m_doc.m_isModelDocument = 1;
    m_doc.m_settings.m_nSelectionKind = 2;
    // Lets the edge widths be ranged anew for this model. The transform is updated before the
    // views, so that they draw with the new one.
    m_doc.m_widthRangesSet = false;
    UpdateModelTransform(m_doc);
    m_doc.UpdateAllViews();
    ShowFields();
}

// Gives the current model, or tells the user that there is no tissue and returns null. A model
// without elements counts as none. The entry keeps ownership, so the pointer holds only until the
// model is replaced. `button` names the action in the message.
CMekonData* SortingSimWindow::ModelOrSay(const char* button) {
    CImageEntry* entry = m_doc.GetCurrentEntry();
    if (!entry || !entry->m_pModel || entry->m_pModel->m_Elements.empty()) {
        m_doc.Prompts().Inform(std::string("Cell Sorting Setup / ") + button +
                               ": there is no tissue; First Generate or Load a mesh. Nothing was changed.");
        return nullptr;
    }
    return entry->m_pModel.get();
}

void SortingSimWindow::ApplyRandomTypes() {
    if (!ReadFields()) return;
    CMekonData* model = ModelOrSay("Apply");
    if (!model) return;
    // Refused as Generate refuses them: shares that type no cell gave every cell one type.
    if (const std::string why = m_record.CheckShares(); !why.empty()) {
        m_doc.Prompts().Message("Cell Sorting Setup / Apply: " + why + " Nothing was changed.", korvo::PromptButtons::Ok,
                                korvo::PromptIcon::Warning);
        return;
    }
    // Asks for Cell2D alone, whereas changing types by hand also takes Cell. A null element needs
    // no test of its own, as dynamic_cast of a null pointer gives null.
    if (std::none_of(model->m_Elements.begin(), model->m_Elements.end(), [](const auto& element) {
            return dynamic_cast<const Cell2D*>(element.second.get()) != nullptr;
        })) {
        m_doc.Prompts().Inform("Cell Sorting Setup / Apply: the model has no Cell2D elements, which the types are "
                               "given to; nothing was changed.");
        return;
    }
    m_record.ApplyRandomTypes(*model, true);
    m_doc.UpdateAllViews();
}

// Reads the fields first, so that the chooser starts from the folder now typed and the closing
// ShowFields keeps the other entries. Closing the chooser without a folder changes neither the
// list nor the run name.
void SortingSimWindow::ChangeOutputFolder() {
    if (!ReadFields()) return;
    const auto folder = m_doc.Prompts().ChooseFolder("Select Output Directory", m_record.m_OutputFolder);
    if (!folder) return;
    m_record.m_OutputFolder = folder->string();
    // The runs listed and the free name are those of the new folder, so both are found again after
    // the folder has changed.
    FillRunList();
    m_record.NextFreeTestName();
    ShowFields();
}

// Writes the current model and settings as a run, loads that file back as the shown entry and
// starts the simulation on it. The checks and questions come before WriteRun, so a No there leaves
// the disk as it was. The result is true only when the simulation was started.
bool SortingSimWindow::Run() {
    if (!ReadFields()) return false;
    CImageEntry* entry = m_doc.GetCurrentEntry();
    // A length no model file holds is refused at its field, before anything is written.
    std::string field;
    // The lengths are percentages of the average cell radius, so the check needs the model: 10 %
    // of a radius of 50 is a length of 5. Without a model the check is skipped, and the missing
    // tissue is reported further down. `field` receives the label of the refused length, which
    // Field turns into the edit to focus.
    if (const std::string why = entry && entry->m_pModel ? m_record.CheckLengths(entry->m_pModel->m_AverageCellRadius, &field)
                                                         : std::string();
        !why.empty()) {
        m_doc.Prompts().Message("Cell Sorting Setup: " + why, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        if (QWidget* widget = Field(QString::fromStdString(field))) widget->setFocus();
        return false;
    }
    // The run's model is loaded in place of the shown entry: its layers and digitisation not
    // saved are saved or let go first (the model itself goes into the run's file).
    if (entry && entry->m_pModel && m_record.m_MeshReady &&
        !m_doc.MayLeaveImageWork(m_record.RunFile(m_record.m_RunName)))
        return false;
    // A typed run name, or a typed output folder, may name an earlier run: its model, snapshots
    // and step table would be written over and mixed with the new run's. The next free name is
    // offered instead; No writes nothing.
    if (entry && entry->m_pModel && m_record.m_MeshReady && CSortingSimDlg::CheckRunName(m_record.m_RunName).empty() &&
        m_record.RunNameTaken()) {
        // Only asks for the name; the record keeps the typed one until the user says Yes.
        const std::string next = m_record.NextFreeName();
        const std::string folder = (std::filesystem::path(m_record.m_OutputFolder) / m_record.m_RunName).string();
        if (!m_doc.Prompts().AskYesNo("Cell Sorting Setup / Run: the output folder already holds " + m_record.m_RunName +
                                      " (" + folder + "), an earlier run's files. Run as " + next +
                                      " instead?\nYes runs as " + next + "; No writes nothing and keeps " +
                                      m_record.m_RunName + " as it is."))
            return false;
        m_record.m_RunName = next;
        // The edit must show the new name too, or the next ReadFields would put the refused one
        // back.
        ShowFields();
    }
    bool lost = false;   // a run model not written is work that failed; the other refusals are the fields'
    const std::string why = entry && entry->m_pModel ? m_record.WriteRun(*entry->m_pModel, &lost)
                                                     : std::string("First Generate or Load a mesh");
    if (!why.empty()) {
        // `lost` separates a file that could not be written, shown as an error, from settings the
        // user can correct, shown as a warning.
        m_doc.Prompts().Message(why, korvo::PromptButtons::Ok, lost ? korvo::PromptIcon::Error : korvo::PromptIcon::Warning);
        return false;
    }
    m_doc.m_widthRangesSet = false;
    // Loading can replace the shown entry, so `entry` is not used from here on.
    if (!LoadSortingRun(m_doc, m_record.m_LastRunFile)) {
        m_doc.Prompts().Error("Cell Sorting Setup: the run's model file " + m_record.m_LastRunFile +
                              " was written but could not be loaded back.");
        return false;
    }
    // The new run now belongs in the list, and its name is taken, so a free one is proposed for
    // the next run.
    FillRunList();
    m_record.NextFreeTestName();
    ShowFields();
    m_doc.m_settings.m_nSlideShowDirection = 0;
    if (CKorvoView* view = m_view()) view->OnPlay();
    // Starts from m_LastRunFile and not from the run name, which by now is the proposal for the
    // next run.
    return m_frame.StartSimulation(m_record.m_LastRunFile);
}

// Ends a running simulation; when none is running it says so and changes nothing.
void SortingSimWindow::Stop() {
    if (!m_frame.IsSimulationRunning()) {
        m_doc.Prompts().Inform("Cell Sorting Setup / Stop: no simulation is running; nothing was stopped.");
        return;
    }
    m_frame.StopSimulation();
    m_doc.m_settings.m_nSlideShowDirection = 0;
}

// Changes the colour kept for a type and repaints its button. Cells already typed are not touched
// here.
void SortingSimWindow::ChooseColour(int type) {
    int* colour = m_record.m_Colours[type];
    // Packs red into the lowest byte, then green, then blue: 255, 128, 0 becomes 0x000080FF. Each
    // part must lie in 0 to 255, or it would spill into its neighbour's byte.
    const std::uint32_t initial = static_cast<std::uint32_t>(colour[0]) | static_cast<std::uint32_t>(colour[1]) << 8 |
                                  static_cast<std::uint32_t>(colour[2]) << 16;
    const auto chosen = m_doc.Prompts().ChooseColour("Color", initial);
    if (!chosen) return;
    // Takes the bytes apart in the same order. The shift binds before the mask, so 0x000080FF
    // gives 255, then 128, then 0.
    colour[0] = static_cast<int>(*chosen & 0xFFu);
    colour[1] = static_cast<int>(*chosen >> 8 & 0xFFu);
    colour[2] = static_cast<int>(*chosen >> 16 & 0xFFu);
    PaintColourButton(type);
}

// Sets the face from the record, so the record must hold the new colour before this is called.
void SortingSimWindow::PaintColourButton(int type) {
    const int* colour = m_record.m_Colours[type];
    m_colourButtons[type]->setStyleSheet(
        QString("background-color: rgb(%1, %2, %3)").arg(colour[0]).arg(colour[1]).arg(colour[2]));
}

void SortingSimWindow::keyReleaseEvent(QKeyEvent* event) {
    // The view's keys keep working while this window has the focus.
    if (CKorvoView* view = m_view())
        QCoreApplication::postEvent(view, new QKeyEvent(event->type(), event->key(), event->modifiers(), event->text(),
                                                        event->isAutoRepeat(), event->count()));
    // The view gets a copy because postEvent takes ownership of a heap event and deletes it after
    // delivery, while `event` still belongs to Qt's caller. This window then handles the original
    // as usual.
    QWidget::keyReleaseEvent(event);
}
