#pragma once
// The path of the executable that a process runs, in long form, as one search
// needs it: each process's path looked up once, however many of its windows
// the search scores.
//
// A failure to open a process, of a name query or of the long-form conversion
// prints one line on standard output naming the failed call and its last-error
// code, and gives an empty (or unconverted) path; nothing is raised for it.
// (One lookup and its steps: process_path_lookup.h.)

#include <windows.h>

#include <string>
#include <vector>

namespace hookhelper {

// The paths of the processes met during one search. The first pathOf for a
// process id looks the path up and prints that lookup's diagnostic lines;
// every later pathOf for the same id prints the same lines again, byte for
// byte, and gives the same path. Standard output is therefore what a lookup
// per call would print (short of a process that changes meanwhile), while the
// system's process list is read once per process, not once per window.
class ProcessPathMemo {
public:
    // The long path of the executable of `processId`: the main module's file
    // name, or when that gives nothing the process's image name. Empty when
    // the process is not among the first 2048 that the system lists, or
    // nothing was learnt. Raises std::bad_alloc when memory runs out (after
    // the lines are printed). The reference holds until the next pathOf.
    [[nodiscard]] const std::u16string& pathOf(DWORD processId);

private:
    struct KnownProcess {
        DWORD processId = 0;
        std::u16string path;
        std::string printedLines;  // byte for byte, in order; empty when it printed none
    };
    std::vector<KnownProcess> known_;
};

}  // namespace hookhelper
