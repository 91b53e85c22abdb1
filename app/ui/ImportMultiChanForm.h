#pragma once

#include <QDialog>

#include "images/ImportMultiChanOptions.h"

class QLineEdit;
class QSpinBox;

namespace korvo {
class Prompts;
}

// The form of the "Import Multi Channel Image Sequence" dialog: the source folder (typed or
// browsed), the Z slices per time point, the time spacing and the channels per slice. Import
// (the accepting button) checks the choices (a refusal is shown through the prompts and keeps the form open) and
// keeps them in Options().
class ImportMultiChanForm : public QDialog {
    Q_OBJECT
public:
    ImportMultiChanForm(const ImportMultiChanOptions& options, korvo::Prompts& prompts, QWidget* parent = nullptr);

    const ImportMultiChanOptions& Options() const { return m_options; }
    // The choices as the widgets hold them now.
    ImportMultiChanOptions FromWidgets() const;

    QLineEdit* FolderEdit() const { return m_folder; }
    QSpinBox* SlicesBox() const { return m_slices; }
    QSpinBox* TimeSpacingBox() const { return m_timeSpacing; }
    QSpinBox* ChannelsBox() const { return m_channels; }
    // The field of a label the dialog shows (the folder by its line above it); null for another.
    QWidget* Field(const QString& label) const;

    void accept() override;
    // The "Browse" button: the folder picker, starting at the folder typed.
    void Browse();

private:
    ImportMultiChanOptions m_options;
    korvo::Prompts& m_prompts;
    QLineEdit* m_folder = nullptr;
    QSpinBox* m_slices = nullptr;
    QSpinBox* m_timeSpacing = nullptr;
    QSpinBox* m_channels = nullptr;
};
