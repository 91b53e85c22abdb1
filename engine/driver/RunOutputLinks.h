#pragma once

#include <string>

class CMekonData;

// Two outputs of a run in one file, found before the run writes anything. A symbolic link at
// one output's name to another output (the log's name to the clone table, a snapshot's to a
// later snapshot) would put both in one file: the later write replacing the earlier, or two
// tables added to line by line interleaving. The writers refuse such a name when they meet it,
// but only once the first of the two is written (a log opened through a link whose target is
// not there yet makes that target; a snapshot written through a link replaces the user's older
// file the link leads to).
//
// Compared: the names every run of the model writes (its log and step table, and, as the model
// asks, its mitosis files, its tables replaced at every output step and its restart model), and
// every link in the model's folder named as a snapshot or per-step table of the run's times
// (from the time it starts on) or, for a model that writes them, as a traction, velocity or
// wound table. Each name is taken to the file it leads to, a link whose target is not made yet
// to that target (platform FileNameLeadsTo). Two names whose files are one, and a link whose
// file lies in the model's folder under the name of another such output, are refused.
//
// `model` null: the model is not loaded yet (a window opens the run's log before): every output
// a run of it may write is compared, of every time.
//
// "" when no two outputs share a file; else "<link> leads to the file of <other>, another
// output of this run: two outputs would share one file".
std::string RunOutputsSharingAFile(const std::string& modelFileName, const CMekonData* model);
