#pragma once

#include <memory>
#include <optional>
#include <string>

#include "digitizing/objectdata.h"
#include "images/Image.h"

class CMekonData;

// One image of a document with everything attached to it: its file names, the image, its
// digitised mesh, the channel images of a multi-channel set and the engine models. Owned by
// its document; the images and models are owned by the entry.
class CImageEntry {
public:
    CImageEntry();
    ~CImageEntry();
    CImageEntry(const CImageEntry&) = delete;
    CImageEntry& operator=(const CImageEntry&) = delete;

    std::string m_strPath;            // full path of the file
    std::string m_strName;            // the file name (after the last '/' or '\')
    std::string m_strObjectDataPath;  // path of the digitisation (".O") file
    // The image; in multi-channel mode a blank RGB image of the channels' common size.
    std::unique_ptr<Image> m_pImage;
    // The digitised mesh; it reads its display settings from the owning document.
    objectdata m_ObjectData;
    // Multi-channel mode: display copies of channels 1 to 3 after the per-channel brightness
    // and contrast (the first also receives the raw image when raw images are loaded).
    std::unique_ptr<Image> m_pDisplayImage[3];
    // Multi-channel mode: a copy of channel 4, the digitizing tool's label and seed image.
    std::unique_ptr<Image> m_pLabelImage;
    // Multi-channel mode: channels 1 to 4 as read from their files.
    std::unique_ptr<Image> m_pChannelImage[4];
    std::string m_strChannelName[4];  // file names of channels 1 to 4
    std::string m_strChannelPath[5];  // full paths of channels 1 to 5
    // The engine model: the model file of a model document, the image's model file, or a
    // model made by a conversion.
    std::unique_ptr<CMekonData> m_pModel;
    // Model documents: the overlay model matching this model file.
    std::unique_ptr<CMekonData> m_pOverlayModel;

    // The file-set keys read from the file name (ReadFileSetKeys): the view angles T and P of
    // the multi-view naming and the frame's sequence number. A model document sets T and P 0.
    int m_nTValue = 0;
    int m_nPValue = 0;
    int m_nSequenceNumber = 0;
    // The image in memory differs from its file (a filter, a crop, a balance) and was not
    // saved since: a step that drops the entry asks first.
    bool m_bImageChanged = false;
    // The layer file's text (CFileIO::LayerFileText) of the image's layers as they were last
    // read from or written to the image's layer file; none when they hold no file. Layers that
    // differ from it are work not saved (an emptied set too).
    std::optional<std::string> m_layerFileText;

    // Reads the three file-set keys from m_strName (the path's file name when the name is
    // empty): T is the number formed by the (at most) three characters after the first "_T"
    // (after the first character when there is no "_T"), P likewise after "_P", and the
    // sequence number is the number after the last '.' of the name without its extension, or
    // the whole of that name when it holds no '.'. Text that is no number reads as 0, and so
    // does a sequence number beyond an int, which m_strKeyNote then tells (else it is empty).
    void ReadFileSetKeys();
    std::string m_strKeyNote;
};
