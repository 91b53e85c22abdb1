// The document's model tool commands.

#include <string>

#include "app/CImageEntry.h"
#include "app/CKorvoDoc.h"
#include "app/Convert2DTo3DDlg.h"
#include "engine/model/CMekonData.h"
#include "platform/Prompts.h"

std::string CKorvoDoc::Extruded3DPath(const std::string& modelFile)
{
    // The first '.' of the file name, not of a folder above it.
    const std::size_t slash = modelFile.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = modelFile.find('.', start);
    return (dot == std::string::npos ? modelFile : modelFile.substr(0, dot)) + "_3D.txt";
}

void CKorvoDoc::OnConvertCell2DToCell3D()
{
    Convert2DTo3DDlg dialog;
    if (!dialog.DoModal(Prompts())) return;
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !entry->m_pModel) return;
    CMekonData& model = *entry->m_pModel;
    std::string refusal;
    if (!model.ExtrudeToCell3D(dialog.m_Thickness, &refusal)) {
        Prompts().Message("The model is not extruded: " + refusal + ".", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Warning);
        return;
    }
    UpdateAllViews();
    const std::string target = Extruded3DPath(model.m_FileName);
    if (model.SaveModel(target) != 3)
        Prompts().Message("The extruded model could not be written to " + target + ": " + model.LastError(),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
}
