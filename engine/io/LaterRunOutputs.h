#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/io/ControlParameters.h"

class CMekonData;

// What an earlier run of a model left beside it for the steps after the one a run going on
// starts from: a run going on from a middle snapshot of a whole run, in that run's folder,
// would write its snapshots and per-step tables under those names and add a second series of
// the same times to the step table.
//
// Only a run going on (ActiveStep above 0) is looked at: a run from the start makes the
// model's outputs anew, as it always has. Looked for, in the model's folder: the snapshots
// ("<name up to its first '.'>.<time>.txt", also with the "_<k>" a repeated time takes) and
// the per-step tables ("<name up to its first '.'>.<time><table>") whose time is later than
// the run's start, and the rows of the step table ("<run's base>.xls") whose time is later.
// Times are compared as their names and rows give them (the row's "%g", the name's decimals):
// what cannot be told later than the start is not counted.
//
// Also looked at, for a run from the start as for one going on, when the model writes traction
// grids ("OutputTractionForces"): the traction, velocity and wound tables of the folder
// ("TracX_<time>.csv" and the like, named by their time alone) of times after the run's start
// that no run of this model wrote: another model run in the folder wrote them, and this run's
// tables would replace them. A table counts as this model's when, of the snapshots and per-step tables of any model
// in the folder at the table's time (to the table name's decimals), the newest is this
// model's: the run that wrote the table wrote those too.
//
// The rows of the step table are told apart exactly: rows whose time (as the table gives it, six
// digits) is the start's are the start's own and those of steps before it, as many as the
// model's run controls say (StepTableRowsAtTime), and later steps' after them. A snapshot that
// does not say (written before it was kept) and whose time the table gives to several rows has
// its own row placed by its ActiveStep where the run wrote a row at every step (an OutputEvery
// or OutputEveryData that takes every step, no output within a step): the state of step s has
// row s of its run's rows.
// Where that cannot be told, every row of the start's time is kept, and `notes` says so; so it
// does of a count the table does not bear out (then the larger of the two is kept: no row of an
// earlier step is ever taken for a later one).
//
// The mitosis history and clone files (with "OutputMitosisFiles") hold lines of the divisions
// after the start where the clone file's count lines add up to more cells than the model's clone
// table ("CloneTable") holds: each division adds one cell to one clone, and writes one count
// line and two history lines. A snapshot without a clone table (one written before it was kept,
// or before the run's first division) has its place found by its cells: the count line whose
// counts are the cells of each clone the model holds is its state (the header's counts of one
// cell each, before any division), and the run goes on from its counts (`cloneRows`). Where
// none is, every line is kept, and `notes` says so.
//
// Every file the search reads (the step table, the mitosis files) is read only when it is a
// regular file, in pieces, never whole: a name that is none (a named pipe, which would hold the
// run for ever, a folder, a device) is not opened, and `refused` names it. No name that leads
// to the model file itself is a later output, whatever its time says: but a link to it named as
// a later output, like a folder, a named pipe or a device there, or a later output this user
// may not write (read-only, another user's), is one the run could neither replace nor write
// over: `blocked` names each, and replacing the later outputs is refused while there is any.
struct LaterRunOutputs {
    std::vector<std::string> files;   // in the order of their times, then of their names
    std::vector<std::string> otherTables;   // another model's traction, velocity and wound tables
    std::string table;                // the step table, when it holds later rows
    int tableRows = 0;                // how many
    std::string lastRowTime;          // the time of the latest of them, as the table gives it
    std::vector<bool> laterLines;     // of each line of the table, whether it is a later row
    // The rows of the start's time the step table keeps at the end of its last run (the start's
    // own and those of earlier steps): the count a run going on carries on from. 0 when the
    // table holds none.
    int startRows = 0;
    // The mitosis files, when they hold lines of later divisions: the lines each keeps, and how
    // many later divisions they hold.
    std::string history, clone;
    long long historyKept = 0, cloneKept = 0;
    long long laterDivisions = 0;
    // The clone table of the count line a snapshot without one was placed at (each clone of the
    // clone file's header, its number of sides there and its cells): the counts the run goes on
    // from. Empty when it had one, or was placed before the first division.
    std::vector<ControlParameters::CloneRow> cloneRows;
    // What stands at the name of a later output that the run can neither remove nor write over:
    // the name and what it is ("a folder", "read-only for this user"), in the order of the names.
    std::vector<std::pair<std::string, std::string>> blocked;
    // What the search could not place and keeps, each a sentence for the log and the refusal.
    std::vector<std::string> notes;
    std::string refused;              // why a file the search reads cannot be read, naming it
    bool Empty() const { return files.empty() && tableRows == 0 && otherTables.empty() && laterDivisions == 0; }
};

LaterRunOutputs FindLaterRunOutputs(const CMekonData& model);

// Why a run going on from the model cannot start where it lies without replacing the later
// outputs found (naming the first, how many more, and how to go on), or "" when there are none.
// `replaceOption` names the way the caller lets the user allow it ("" when it has none).
std::string LaterRunOutputsRefusal(const CMekonData& model, const LaterRunOutputs& later,
                                   const std::string& replaceOption);

// Removes the later outputs found, so that the run going on replaces the earlier run from its
// start on (and another model's tables, which this run replaces): the files are deleted, the
// later rows left out of the step table and the later divisions' lines out of the mitosis files
// (each written again, piece by piece, through a temporary file). Everything is looked at before
// anything changes: what is `blocked`, and every file to remove, to write again or that the run
// adds to (the step table, the mitosis files, the restart model) that is no regular file, leads
// to the model file or that this user may not write, or a folder this user may not change,
// refuses it, naming them, with nothing removed. The files written again are then put in place,
// and the files removed last. Each change is logged. "" when done; otherwise why not, naming the
// file and what was changed before (nothing, when nothing was).
std::string RemoveLaterRunOutputs(const LaterRunOutputs& later, const CMekonData& model);
