/*
 * Builds the form that collects three point files and two mesh constraints. Each file gets a text
 * field with a "Load" button beside it, and Load() puts the picked path into that field. The index
 * 0, 1, 2 means boundary, interior and hole throughout, in the picker titles, filters, labels,
 * record fields and widgets alike.
 */
#include "app/ui/TriangleMeshForm.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Prompts.h"

namespace {

const char* const kPickerTitles[3] = {"Boundary Points File", "Interior Points File", "Hole Boundary Points File"};
const char* const kFilters[3] = {"Boundary Points File (*.txt)", "Interior Points File (*.txt)",
                                 "Hole Boundary Points File (*.txt)"};

}  // namespace

// The prompts pointer is kept here as well as passed to the base, because Load() needs it; when
// null, the "Load" buttons do nothing.
TriangleMeshForm::TriangleMeshForm(CGenerateTriangleDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CGenerateTriangleDlg>(record, QObject::tr(CGenerateTriangleDlg::kTitle), prompts, parent),
      m_prompts(prompts) {
    CGenerateTriangleDlg& d = Edited();
    StartGroup(tr("Info"), 1);
    AddNote(tr(CGenerateTriangleDlg::kInfo));
    const char* labels[3] = {CGenerateTriangleDlg::kBoundaryLabel, CGenerateTriangleDlg::kInteriorLabel,
                             CGenerateTriangleDlg::kHoleLabel};
    std::string* fields[3] = {&d.m_BoundaryFile, &d.m_InteriorFile, &d.m_HoleFile};
    for (int k = 0; k < 3; ++k) {
        StartGroup(tr(labels[k]), 1);
        AddText(tr(labels[k]), *fields[k]);
        m_file[k] = qobject_cast<QLineEdit*>(Field(tr(labels[k])));
        m_file[k]->setMinimumWidth(360);
        m_load[k] = new QPushButton(tr("Load"), this);
        // The button sits beside its file field, in the field's row of the group.
        if (auto* form = qobject_cast<QFormLayout*>(m_file[k]->parentWidget()->layout())) {
            int row = -1;
            QFormLayout::ItemRole role{};
            form->getWidgetPosition(m_file[k], &row, &role);
            // The cell must be emptied before it can take the new box. removeItem() hands the
            // layout item to the caller, and deleting it leaves the line edit itself alive.
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole)) {
                form->removeItem(item);
                delete item;
            }
            auto* box = new QWidget(m_file[k]->parentWidget());
            auto* line = new QHBoxLayout(box);
            line->setContentsMargins(0, 0, 0, 0);
            // Stretch 1 gives the edit all the spare width; adding it here also moves it under the
            // box.
            line->addWidget(m_file[k], 1);
            line->addWidget(m_load[k]);
            form->setWidget(row, QFormLayout::FieldRole, box);
        }
        // The index is captured by value, so each button keeps its own.
        connect(m_load[k], &QPushButton::clicked, this, [this, k] { Load(k); });
    }
    StartGroup(tr("Constraints"), 1);
    AddReal(tr(CGenerateTriangleDlg::kAreaLabel), d.m_MaxArea);
    AddReal(tr(CGenerateTriangleDlg::kAngleLabel), d.m_MinAngle);
    AddNote(tr("(0-50)"));
    AddNote(tr(CGenerateTriangleDlg::kHoldNote));
    // Only the text changes; the button keeps its OK role.
    if (QPushButton* ok = Buttons()->button(QDialogButtonBox::Ok)) ok->setText(tr("Generate"));
}

// The picker opens in the folder of the current text: "mesh/outer.txt" gives "mesh", while an
// empty field or a bare file name gives an empty path. Cancelling leaves the field alone.
void TriangleMeshForm::Load(int index) {
    if (!m_prompts || index < 0 || index > 2) return;
    const std::string typed = m_file[index]->text().toStdString();
    const std::filesystem::path folder = typed.empty() ? std::filesystem::path() : std::filesystem::path(typed).parent_path();
    const auto chosen = m_prompts->OpenFile(kPickerTitles[index], folder, kFilters[index]);
    if (!chosen) return;
    std::error_code ec;
    // With an error code, absolute() reports failure instead of throwing, and the path is then
    // shown as chosen.
    const std::filesystem::path whole = std::filesystem::absolute(*chosen, ec);
    m_file[index]->setText(QString::fromStdString(ec ? std::filesystem::path(*chosen).string() : whole.string()));
}
