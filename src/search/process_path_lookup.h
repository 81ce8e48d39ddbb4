#pragma once
// One lookup of the path of the executable a process runs, as ProcessPathMemo
// (process_path.h) makes it the first time it meets a process: the main
// module's file name, else the process's image name, in long form.

#include <windows.h>

#include <string>

namespace hookhelper {

struct ProcessPathLookup {
    std::u16string path;       // empty when nothing was learnt
    std::string printedLines;  // what the lookup printed, byte for byte; empty when it printed none
};
// Looks up the long path of `processId`: empty when the process is not among
// the first 2048 that the system lists. Each diagnostic line is printed on
// standard output at once (and flushed, so that it stands in its place among
// the output of whoever runs the helper) and kept in the result. The
// image-name query, QueryFullProcessImageNameW, is looked up at run time, so
// that the helper also starts where the system does not have it: once for
// the whole process, the first time a module name gives nothing and the
// process could be opened for it; where the system has none, there is no
// image name and no line.
[[nodiscard]] ProcessPathLookup lookUpProcessPath(DWORD processId);

}  // namespace hookhelper
