/*
 * Builds three forms on RecordForm, which ties each captioned field to a member of the record that
 * Edited() returns. The constructors add the fields in the order they appear and then place the
 * extra buttons. A button that acts on the record while the form is open first calls ReadWidgets,
 * so that the action sees what was typed, and stops with Refuse when a field does not read. The
 * folder picker is different: it only changes the text of its field and leaves the record alone.
 */
#include "app/ui/ModelToolForms.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QGridLayout>
#include <QVBoxLayout>

#include "platform/Prompts.h"

ConvertXYFaceForm::ConvertXYFaceForm(CConvertXYFace2CellDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CConvertXYFace2CellDlg>(record, QObject::tr(CConvertXYFace2CellDlg::kTitle), prompts, parent),
      m_prompts(prompts) {
    CConvertXYFace2CellDlg& d = Edited();
    AddText(tr("Select Input Folder"), d.m_InputFolder);
    // Field() finds the widget by the caption given to AddText, so the two texts must stay equal;
    // the code below counts on a line edit being found here.
    m_folder = qobject_cast<QLineEdit*>(Field(tr("Select Input Folder")));
    m_browse = new QPushButton(tr("Browse"), this);
    // The button sits beside the folder field, in the field's row.
    if (auto* form = qobject_cast<QFormLayout*>(MainLayout()->itemAt(0)->layout())) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getWidgetPosition(m_folder, &row, &role);
        // The field's cell must be empty before the box goes in, since QFormLayout refuses a
        // widget for an occupied cell. removeItem hands the layout item to the caller, who has to
        // delete it; deleting the item leaves the line edit itself alive, and it moves into the
        // box.
        if (QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole)) {
            form->removeItem(item);
            delete item;
        }
        auto* box = new QWidget(this);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        // The stretch of 1 gives the spare width to the folder text, while the button keeps its
        // natural size.
        line->addWidget(m_folder, 1);
        line->addWidget(m_browse);
        form->setWidget(row, QFormLayout::FieldRole, box);
    } else {
        MainLayout()->insertWidget(1, m_browse);
    }
    connect(m_browse, &QPushButton::clicked, this, [this] { Browse(); });
    AddText(tr("XY Coordinate File Extension"), d.m_XYExtension);
    AddText(tr("Face File Extension"), d.m_FaceExtension);
    AddReal(tr("Tonus"), d.m_Tonus);
    AddReal(tr("Step Size"), d.m_StepSize);
    AddInt(tr("Number of Steps"), d.m_NumberSteps);
    AddReal(tr("Min Length"), d.m_MinLength);
    AddReal(tr("New Length"), d.m_NewLength);
    AddCheck(tr("Restore to Target"), d.m_RestoreToTarget);
    AddReal(tr("Target Area"), d.m_TargetArea);
    AddInt(tr("Num Restore Steps"), d.m_NumRestore);
    AddInt(tr("Output Every"), d.m_OutputEvery);
    // Index 1 is the place right after the field layout at index 0, so the note stands below the
    // fields although other items may already follow them.
    MainLayout()->insertWidget(1, new QLabel(tr(CConvertXYFace2CellDlg::kNote), this));

    auto* restore = qobject_cast<QCheckBox*>(Field(tr("Restore to Target")));
    QWidget* target = Field(tr("Target Area"));
    // toggled is emitted only when the tick changes, so the starting state is set by hand from the
    // record; the connection keeps it in step afterwards.
    target->setEnabled(d.TargetAreaEnabled());
    connect(restore, &QCheckBox::toggled, target, &QWidget::setEnabled);
}

// Does nothing without prompts, and a cancelled picker leaves the text as it was. The chosen
// folder goes into the line edit only; the record gets it when the form next reads its widgets,
// just like a typed one.
void ConvertXYFaceForm::Browse() {
    if (!m_prompts) return;
    const auto folder = m_prompts->ChooseFolder(CConvertXYFace2CellDlg::kBrowseTitle, m_folder->text().toStdString());
    if (folder) m_folder->setText(QString::fromStdString(folder->string()));
}

MekonVectorsForm::MekonVectorsForm(CMekonDispVectorsDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CMekonDispVectorsDlg>(record, QObject::tr(CMekonDispVectorsDlg::kTitle), prompts, parent) {
    CMekonDispVectorsDlg& d = Edited();
    AddCheck(tr("Show Displacement Vectors"), d.m_ShowDisplacement);
    AddCheck(tr("Show Special1 Vectors"), d.m_ShowSpecial1);
    AddCheck(tr("Show Special2 Vectors"), d.m_ShowSpecial2);
    AddCheck(tr("Show Special3 Vectors"), d.m_ShowSpecial3);
    AddCheck(tr("Show Vector Components"), d.m_ShowComponents);
    AddReal(tr("Scale Factor"), d.m_ScaleFactor);
    AddReal(tr("Cutoff Value"), d.m_Cutoff);
    // The shift's caption spans the row above its two fields.
    if (auto* form = qobject_cast<QFormLayout*>(MainLayout()->itemAt(0)->layout())) {
        auto* caption = new QLabel(tr(CMekonDispVectorsDlg::kShiftGroup), this);
        caption->setWordWrap(true);
        form->addRow(caption);
    }
    // Rows are appended in call order, so these two must come directly after the caption row for
    // it to stand above them.
    AddReal(tr("X"), d.m_ShiftX);
    AddReal(tr("Y"), d.m_ShiftY);
    AddUnsigned(tr("Line Width"), d.m_LineWidth);
    // A colour chosen takes effect at once; a chooser closed without one changes nothing.
    AddColour(tr("Line Colour"), d.m_LineColour, [this] { Update(); });
    AddUnsigned(tr("Arrow Head Radius"), d.m_HeadRadius);
    AddColour(tr("Arrow Head Colour"), d.m_HeadColour, [this] { Update(); });
    m_update = new QPushButton(tr("Update"), this);
    MainLayout()->insertWidget(1, m_update);
    connect(m_update, &QPushButton::clicked, this, [this] { Update(); });
}

// A field that does not read stops the update before the record's own Update runs, so the drawing
// options are not changed from a half-valid form. The button and both colour fields come through
// here, which means that choosing a colour also applies every other value typed so far.
bool MekonVectorsForm::Update() {
    const QString complaint = ReadWidgets();
    if (!complaint.isEmpty()) {
        Refuse(complaint);
        return false;
    }
    Edited().Update();
    return true;
}

MekonDisplayForm::MekonDisplayForm(CMekonDisplayDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CMekonDisplayDlg>(record, QObject::tr(CMekonDisplayDlg::kTitle), prompts, parent), m_prompts(prompts) {
    CMekonDisplayDlg& d = Edited();
    // Fields go into the group started last, so a new field belongs between its StartGroup and the
    // next one. Captions starting with Special are tied to the element members, those starting
    // with Tonus to the edge members.
    StartGroup(tr("Elements"));
    AddCheck(tr("Show Elements"), d.m_ShowElements);
    AddCheck(tr("Show Element IDs"), d.m_ShowElementText);
    AddUnsigned(tr("Line Width"), d.m_ElementLineThickness);
    AddColour(tr("Element Color"), d.m_ColorElement);
    AddUnsigned(tr("Element Text Pt Size"), d.m_ElementTextSize);
    AddColour(tr("Element Text Color"), d.m_ColorElementText);
    AddCheck(tr("No Fill (Edges Only)"), d.m_EdgesOnly);
    AddCheck(tr("As Ragged Patch"), d.m_RaggedPatch);
    AddCheck(tr("Soften Colors"), d.m_SoftenColors);
    AddUnsigned(tr("Truss Element Line Width"), d.m_TrussLineWidth);

    StartGroup(tr("Special"));
    AddCheck(tr("Show Special"), d.m_ShowElementSpecial);
    AddList(tr("Element Value"), d.m_ElementSpecialIndex, {"1", "2", "3"});
    AddReal(tr("Special Min"), d.m_ElemMin);
    AddReal(tr("Special Max"), d.m_ElemMax);
    AddReal(tr("Special Dead Zone Low"), d.m_ElDeadMin);
    AddReal(tr("Special Dead Zone High"), d.m_ElDeadMax);
    AddColour(tr("Special Dead Color"), d.m_ElDeadColor);
    // The four slots hold two low and high pairs in a row: 0 and 1 are the first range, 2 and 3
    // the second. The tonus wavelengths below use the same order.
    AddInt(tr("Special WaveLength Low 1"), d.m_ElWave[0]);
    AddInt(tr("Special WaveLength High 1"), d.m_ElWave[1]);
    AddInt(tr("Special WaveLength Low 2"), d.m_ElWave[2]);
    AddInt(tr("Special WaveLength High 2"), d.m_ElWave[3]);
    AddCheck(tr("Show Special Color Spectrum Legend"), d.m_ElShowLegend);
    AddUnsigned(tr("SVD U Column"), d.m_SvdColumn);

    StartGroup(tr("Tonus Forces (Special 1)"));
    AddCheck(tr("Show Tonus"), d.m_ShowEdgeSpecial);
    AddReal(tr("Tonus Min"), d.m_EdgeMin);
    AddReal(tr("Tonus Max"), d.m_EdgeMax);
    AddCheck(tr("Per Cell (Radial)"), d.m_PerLength);
    AddReal(tr("Tonus Dead Zone Low"), d.m_EdgeDeadMin);
    AddReal(tr("Tonus Dead Zone High"), d.m_EdgeDeadMax);
    AddColour(tr("Tonus Dead Color"), d.m_EdgeDeadColor);
    AddInt(tr("Tonus WaveLength Low 1"), d.m_EdgeWave[0]);
    AddInt(tr("Tonus WaveLength High 1"), d.m_EdgeWave[1]);
    AddInt(tr("Tonus WaveLength Low 2"), d.m_EdgeWave[2]);
    AddInt(tr("Tonus WaveLength High 2"), d.m_EdgeWave[3]);
    AddCheck(tr("Show Tonus Color Spectrum Legend"), d.m_EdgeShowLegend);
    AddChoice(tr("Value"), d.m_EdgeSource, {tr("Inversion"), tr("Applied Source"), tr("%Error")});
    AddCheck(tr("+stderr"), d.m_AddStdErr);
    AddCheck(tr("-sterr"), d.m_SubtractStdErr);
    AddCheck(tr("Show Tonus As Width"), d.m_TonusAsWidth);
    AddUnsigned(tr("Width Range"), d.m_WidthRange);
    AddCheck(tr("use Special1"), d.m_Special1AsWidth);

    StartGroup(tr("Edges"));
    AddUnsigned(tr("EdgeText Pt Size"), d.m_EdgeTextSize);
    AddColour(tr("Edge Text Color"), d.m_ColorEdgeText);
    AddCheck(tr("Show Edge IDs"), d.m_ShowEdgeText);
    AddCheck(tr("Show Group IDs"), d.m_ShowEdgeGroupText);

    StartGroup(tr("Nodes"));
    AddCheck(tr("Show Nodes"), d.m_ShowNodes);
    AddUnsigned(tr("Node Radius"), d.m_NodeSize);
    AddColour(tr("Node Color"), d.m_ColorNode);
    AddUnsigned(tr("Node Text Pt Size"), d.m_NodeTextSize);
    AddColour(tr("Node Text Color"), d.m_ColorNodeText);
    AddCheck(tr("Show Node IDs"), d.m_ShowNodeText);
    AddCheck(tr("Show All"), d.m_ShowAllNodes);
    AddCheck(tr("Show Triplet Angles"), d.m_TripletAngles);
    AddCheck(tr("Relative to 120"), d.m_RelativeTo120);

    StartGroup(tr("Cell Colours"));
    AddUnsigned(tr("Seed"), d.m_Seed);
    AddCheck(tr("Selected Only"), d.m_SelectedOnly);
    AddChoice(tr("Colour Model"), d.m_ColourModel, {tr("RGB"), tr("HSL")});
    // The same six limits serve both colour models; the name in brackets is the one that counts
    // when HSL is chosen.
    AddUnsigned(tr("Red (Hue) Low (0)"), d.m_RedLow);
    AddUnsigned(tr("Red (Hue) High (255)"), d.m_RedHigh);
    AddUnsigned(tr("Green (Sat.) Low (0)"), d.m_GreenLow);
    AddUnsigned(tr("Green (Sat.) High (255)"), d.m_GreenHigh);
    AddUnsigned(tr("Blue (Lum.) Low (0)"), d.m_BlueLow);
    AddUnsigned(tr("Blue (Lum.) High (255)"), d.m_BlueHigh);
    AddInt(tr("Blue Lum. Shift"), d.m_LumShift);
    AddUnsigned(tr("Min. Neigh. Dif."), d.m_MinNeighbourDiff);

    StartGroup(tr("Selected Elements"));
    AddCheck(tr("Adjust Color"), d.m_AdjustColor);
    AddCheck(tr("Heavy Line"), d.m_HeavyLine);
    StartGroup(tr("Miscellaneous"));
    AddColour(tr("Background"), d.m_ColorBackground);
    AddCheck(tr("Show Protrusions"), d.m_ShowProtrusions);
    // Some 90 fields: taller than many screens.
    ScrollFieldsWithinScreen();

    auto* row = new QGridLayout;
    MainLayout()->insertLayout(1, row);
    // Each entry pairs a caption with a record method that returns a text to show, empty when
    // there is nothing to say. A new action needs only a new entry here, and its caption is also
    // what Button() looks for.
    const std::pair<const char*, std::string (CMekonDisplayDlg::*)()> actions[] = {
        {"Apply", &CMekonDisplayDlg::Apply},
        {"Apply to All", &CMekonDisplayDlg::ApplyToAll},
        {"Auto Tonus", &CMekonDisplayDlg::AutoEdges},
        {"Auto Special", &CMekonDisplayDlg::AutoElements},
        {"Do It", &CMekonDisplayDlg::DoIt},
        {"Export to File", &CMekonDisplayDlg::Export},
        {"Random Colors", &CMekonDisplayDlg::RandomColorsButton},
        {"Random Seed", &CMekonDisplayDlg::RandomSeedButton},
        {"Gray Cells", &CMekonDisplayDlg::GrayCellsButton},
    };
    int i = 0;
    for (const auto& [text, action] : actions) {
        AddButton(tr(text), action, true);
        // AddButton has just appended the button, so back() is the one to place. Five buttons fill
        // a row: index 4, Do It, lands in row 0 column 4, and index 5, Export to File, starts row
        // 1 at column 0.
        row->addWidget(m_buttons.back(), i / 5, i % 5);
        ++i;
    }
}

// A click reads the fields, runs the action, refreshes the fields and then shows the action's
// text, in that order. Refreshing before the message lets the user see the new values while
// reading it. When a field does not read, the action is not run at all. The method pointer is
// captured by value because clicks come long after this call has returned.
void MekonDisplayForm::AddButton(const QString& text, std::string (CMekonDisplayDlg::*action)(), bool writeBack) {
    auto* button = new QPushButton(text, this);
    m_buttons.push_back(button);
    connect(button, &QPushButton::clicked, this, [this, action, writeBack] {
        const QString complaint = ReadWidgets();
        if (!complaint.isEmpty()) {
            Refuse(complaint);
            return;
        }
        const std::string said = (Edited().*action)();
        // The automatic ranges and the new seed show their values.
        if (writeBack) WriteWidgets();
        if (!said.empty() && m_prompts) m_prompts->Warn(said);
    });
}

// Compares with the text the button shows, so under a translation the caller has to pass the
// translated caption.
QPushButton* MekonDisplayForm::Button(const QString& text) const {
    for (QPushButton* b : m_buttons)
        if (b->text() == text) return b;
    return nullptr;
}
