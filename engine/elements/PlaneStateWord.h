#pragma once

#include <string>
#include <string_view>

class ModelFileInput;

// The plane state of the word a control record gives it (ElementControl::PlaneStateFromName).
// A word the program never writes (a typo such as "PlainStress") still loads, as no plane
// state; a warning names the file, the line, the word and the control, since the plane
// elements under it then have no stiffness and a save writes "UnknownState" for it.
int ReadPlaneStateWord(ModelFileInput& in, std::string_view word, const std::string& control);
